/*
 * Turns the arguments of brixola-cli into CliOptions, or into a failure that says what is wrong,
 * and prints the usage. Both work from the table built by makeTable(): the parser finds an
 * option's row, checks its command bits, fetches a value if the row names one and calls the row's
 * apply; the usage lists the same rows. Checks of a single value sit in the rows, while checks
 * that need the whole line, such as a missing --out, come at the end of parseCliOptions().
 */
#include "builder/cli/cli_options.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "builder/build/options.h"
#include "builder/common/base_url.h"
#include "builder/common/text.h"
#include "builder/common/utf8.h"
#include "builder/publish/panel_corrections.h"

namespace builder::cli {
namespace {

// True when the whole text is one decimal int. The end check refuses trailing characters: "16x"
// stops after 16 and fails. Empty text, "+16" and " 16" fail too. value may already be changed on
// failure, as with "16x", so callers must not use it then.
bool parseInt(const std::string& text, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// "4 6 8 ...": the choices of one of the window's menus.
template <typename T, std::size_t N>
std::string listOf(const std::array<T, N>& choices) {
  std::string text;
  for (const auto& value : choices) {
    if (!text.empty()) text += ' ';
    // std::to_string has no overload for string_view, so the choice has to be made at compile time
    // for both kinds of list to build.
    if constexpr (std::is_same_v<T, int>) {
      text += std::to_string(value);
    } else {
      text += value;
    }
  }
  return text;
}

constexpr unsigned kBuilds = kCliPreview | kCliPublish;

// The order of the rows is the order of the usage. The handlers capture nothing, which lets them
// convert to the plain function pointer in CliOption. Some store a number before checking it; that
// does no harm, because parseCliOptions() returns a refusal in place of the options.
std::vector<CliOption> makeTable() {
  return {
      {"--colors", "", "N", kBuilds,
       "colour count: " + listOf(kColorCounts) + " (" + std::to_string(kStartColorCount) + ")",
       [](CliOptions& o, const std::string& v) -> Status {
         if (parseInt(v, o.colors) && isOneOf(kColorCounts, o.colors)) return {};
         return Status::failure("--colors must be one of " + listOf(kColorCounts));
       }},
      {"--size", "", "S", kBuilds,
       "target size: " + listOf(kTargetSizes) + " (" + std::to_string(kStartTargetSize) + ")",
       [](CliOptions& o, const std::string& v) -> Status {
         if (parseInt(v, o.size) && isOneOf(kTargetSizes, o.size)) return {};
         return Status::failure("--size must be one of " + listOf(kTargetSizes));
       }},
      {"--gray", "", "", kBuilds, "grey-scale frames (the default)",
       [](CliOptions& o, const std::string&) -> Status {
         o.gray = true;
         return {};
       }},
      {"--color", "", "", kBuilds, "keep the frames' colours",
       [](CliOptions& o, const std::string&) -> Status {
         // --gray and --color set the same field, so the later one on the line wins.
         o.gray = false;
         return {};
       }},
      {"--out", "", "DIR", kCliPublish, "publish folder (required for publish), created when missing",
       [](CliOptions& o, const std::string& v) -> Status {
         o.out = v;
         return {};
       }},
      {"--web", "", "", kCliPublish, "publish: also write the web reader into DIR/web",
       [](CliOptions& o, const std::string&) -> Status {
         o.web = true;
         return {};
       }},
      {"--title", "", "TEXT", kCliPublish, "publish: the web edition's title (the publish folder's name)",
       [](CliOptions& o, const std::string& v) -> Status {
         // Bytes in another encoding would reach the page as replacement
         // marks; only the author can say what they were meant to read.
         if (const auto bad = firstInvalidUtf8(v)) {
           // The position is told counting from 1: a bad byte at index 1 is reported as byte 2.
           // The cast keeps a byte such as 0xff from being sign-extended and printed as 0xffffffff
           // where char is signed.
           return Status::failure(format("--title must be UTF-8 text: byte %zu (0x%02x) is not part of a character",
                                         *bad + 1, static_cast<unsigned char>(v[*bad])));
         }
         o.title = v;
         return {};
       }},
      {"--url", "", "BASE", kCliPublish,
       "publish: the address the publish folder is served at (http or https),\n"
       "for the tags of a link to the comic shared on a social network",
       [](CliOptions& o, const std::string& v) -> Status {
         if (!isBaseUrl(v)) return Status::failure("--url must be an absolute http or https address: " + v);
         o.url = v;
         return {};
       }},
      {"--panels", "", "FILE", kCliPublish,
       "publish: the author's corrections to the panels found on the pages,\n"
       "for the web edition's guided view (see docs/web-edition.md)",
       [](CliOptions& o, const std::string& v) -> Status {
         // Read now, so that a mistake in it is told before the build;
         // whether its pages exist is known once the pictures are made.
         if (const auto read = readPanelCorrections(v); !read) return read.status();
         // Just the path is kept; the corrections read for the check are dropped here.
         o.panels = v;
         return {};
       }},
      {"--direction", "", "D", kCliPublish,
       "publish: the web edition's reading direction: " + listOf(kWebDirections) + " (" +
           std::string(kWebDirections[0]) + ")",
       [](CliOptions& o, const std::string& v) -> Status {
         if (std::find(kWebDirections.begin(), kWebDirections.end(), v) == kWebDirections.end()) {
           return Status::failure("--direction must be one of " + listOf(kWebDirections));
         }
         o.direction = v;
         return {};
       }},
      {"--open", "", "", kBuilds | kCliServe,
       "preview: serve the comic and open its first page in the browser;\n"
       "serve: open the served publication in the browser",
       [](CliOptions& o, const std::string&) -> Status {
         o.open = true;
         return {};
       }},
      {"--serve", "", "", kCliPreview,
       "preview: serve the pages on 127.0.0.1 and print the first one's address\n"
       "until interrupted (the default when standard output is a terminal)",
       [](CliOptions& o, const std::string&) -> Status {
         o.serve = true;
         return {};
       }},
      {"--no-serve", "", "", kCliPreview, "preview: print the first page's path and exit (the default otherwise)",
       [](CliOptions& o, const std::string&) -> Status {
         // Not the same as leaving serve unset: unset lets the default depend on the terminal,
         // while false settles it.
         o.serve = false;
         return {};
       }},
      {"--jobs", "", "N", kBuilds, "frames normalised at once (the number of processors)",
       [](CliOptions& o, const std::string& v) -> Status {
         // 0 is refused although it is the field's default: it stands for the number of processors
         // and is had by leaving --jobs out.
         if (parseInt(v, o.jobs) && o.jobs >= 1 && o.jobs <= kMaxJobs) return {};
         return Status::failure("--jobs must be a number from 1 to " + std::to_string(kMaxJobs));
       }},
      {"--no-wait", "", "", kBuilds, "exit at once when another brixola is using the work folder",
       [](CliOptions& o, const std::string&) -> Status {
         o.noWait = true;
         return {};
       }},
      {"--verbose", "", "", kBuilds, "show the tools' measurements",
       [](CliOptions& o, const std::string&) -> Status {
         o.verbose = true;
         return {};
       }},
      {"--help", "-h", "", kCliAlone, "print this usage and exit (also: brixola-cli help)",
       [](CliOptions& o, const std::string&) -> Status {
         o.help = true;
         return {};
       }},
      {"--version", "", "", kCliAlone, "print the version and exit",
       [](CliOptions& o, const std::string&) -> Status {
         o.version = true;
         return {};
       }},
  };
}

// Finds the row for an exact spelling, so "--colors=8" is not found. The test for an empty alias
// keeps an empty argument from matching a row without one. The pointer stays good, as the table
// lives until the program ends.
const CliOption* findOption(const std::string& arg) {
  for (const CliOption& option : cliOptionTable())
    if (arg == option.name || (!option.alias.empty() && arg == option.alias)) return &option;
  return nullptr;
}

// "preview and publish": the commands of an option, for its refusal.
std::string commandsOf(unsigned commands) {
  // Joins with commas and a last "and": three names give "preview, publish and serve", two give
  // "preview and publish". kCliAlone has no name here; the parser words that refusal itself.
  std::vector<std::string> names;
  if (commands & kCliPreview) names.push_back("preview");
  if (commands & kCliPublish) names.push_back("publish");
  if (commands & kCliServe) names.push_back("serve");
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

std::string synopsisOptions(unsigned command) {
  std::string text;
  for (const CliOption& option : cliOptionTable()) {
    // --out is skipped because usage() writes it without brackets, as publish cannot do without
    // it.
    if (!(option.commands & command) || option.name == "--out") continue;
    text += " [" + option.name + (option.value.empty() ? "" : " " + option.value) + "]";
  }
  return text;
}

}  // namespace

// Built on the first call and shared from then on, so pointers to its rows may be kept.
const std::vector<CliOption>& cliOptionTable() {
  static const std::vector<CliOption> table = makeTable();
  return table;
}

std::string usage() {
  std::string text = "usage: brixola-cli preview" + synopsisOptions(kCliPreview) + " FRAME...\n" +
                     "       brixola-cli publish --out DIR" + synopsisOptions(kCliPublish) + " FRAME...\n" +
                     "       brixola-cli serve DIR" + synopsisOptions(kCliServe) + "\n" +
                     "       brixola-cli --help | -h | help | --version\n";
  // The width of the left column is that of the longest name with its value and the space between
  // them, such as 13 for "--direction D". Aliases are not counted.
  std::size_t width = 0;
  for (const CliOption& option : cliOptionTable())
    width = std::max(width, option.name.size() + (option.value.empty() ? 0 : option.value.size() + 1));
  for (const CliOption& option : cliOptionTable()) {
    std::string head = option.name + (option.value.empty() ? "" : " " + option.value);
    if (!option.alias.empty()) head = option.alias + ", " + head;
    // Pads to the column but never shortens: a head that its alias makes longer than width would
    // lose its end in a plain resize(width).
    head.resize(std::max(head.size(), width), ' ');
    std::string help = option.help;
    // Later lines of a text start under its first.
    for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
      help.insert(at + 1, std::string(width + 5, ' '));
    text += "  " + head + "   " + help + "\n";
  }
  return text;
}

// Handles the lines that are answered alone first, then the command, then options and operands in
// any mixture, and last what the command demands. The first mistake found ends the parse, and its
// message is the one returned. Whether the frames exist is not looked at here.
Result<CliOptions> parseCliOptions(const std::vector<std::string>& args) {
  CliOptions options;
  if (args.empty()) {
    return Status::failure("no command given");
  }
  // --help anywhere before "--" answers alone, as every command does.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      options.help = true;
      return options;
    }
  }
  // Taken as a request for the usage only when it is the sole argument; "help preview" ends below
  // as an unknown command.
  if (args[0] == "help" && args.size() == 1) {
    options.help = true;
    return options;
  }
  if (args[0] == "--version" && args.size() == 1) {
    options.version = true;
    return options;
  }

  unsigned command = 0;
  if (args[0] == "preview") {
    command = kCliPreview;
    options.kind = BuildKind::Preview;
  } else if (args[0] == "publish") {
    command = kCliPublish;
    options.kind = BuildKind::Publish;
  } else if (args[0] == "serve") {
    // kind stays at its default, Preview, for serve; a set serveFolder is what tells a caller to
    // serve.
    command = kCliServe;
  } else if (findOption(args[0])) {
    // Reached by "--version preview", for example, which is told that --version takes no command.
    return Status::failure(args[0] + " takes no command");
  } else {
    return Status::failure("unknown command: " + args[0]);
  }

  std::vector<std::string> operands;
  bool onlyOperands = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty argument counts as an operand, and testing for it first keeps a[0] meaningful. A
    // frame whose name starts with a dash has to come after "--".
    if (onlyOperands || a.empty() || a[0] != '-') {
      operands.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyOperands = true;
      continue;
    }
    const CliOption* option = findOption(a);
    if (!option) {
      return Status::failure("unknown option: " + a);
    }
    if (!(option->commands & command)) {
      // --version after a command gets "stands alone"; --jobs after serve gets "belongs to preview
      // and publish".
      return Status::failure(option->commands & kCliAlone ? a + " stands alone" : a + " belongs to " + commandsOf(option->commands));
    }
    std::string value;
    if (!option->value.empty()) {
      if (i + 1 >= args.size()) {
        return Status::failure(a + " needs a value");
      }
      // Takes the next argument whatever it looks like, even with a leading dash, and steps past
      // it so the loop does not read it as an option or operand.
      value = args[++i];
    }
    // Options are applied in the order given, so a repeated one overwrites its earlier value.
    if (Status applied = option->apply(options, value); !applied) return applied;
  }

  // serve returns from here, before the checks for --out and frames, which concern builds.
  if (command == kCliServe) {
    if (operands.size() > 1) {
      return Status::failure("serve takes one folder");
    }
    if (operands.empty() || operands[0].empty()) {
      return Status::failure("serve needs the publish folder");
    }
    options.serveFolder = operands[0];
    return options;
  }
  // An empty folder name, as from --out "", is refused just like a missing --out.
  if (options.kind == BuildKind::Publish && (!options.out || options.out->empty())) {
    return Status::failure("publish needs --out DIR");
  }
  options.frames = std::move(operands);
  if (options.frames.empty()) {
    return Status::failure("no frames given");
  }
  return options;
}

}  // namespace builder::cli
