#include "builder/cli/cli_options.h"

#include <array>
#include <charconv>

#include "builder/build/options.h"

namespace builder::cli {
namespace {

bool parseInt(const std::string& text, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// "4 6 8 ...": the choices of one of the window's menus.
template <std::size_t N>
std::string listOf(const std::array<int, N>& choices) {
  std::string text;
  for (int value : choices) text += (text.empty() ? "" : " ") + std::to_string(value);
  return text;
}

// serve DIR [--open]
int parseServeOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--open") {
      options.open = true;
    } else if (!args[i].empty() && args[i][0] == '-') {
      error = "unknown option: " + args[i];
      return -1;
    } else if (options.serveFolder) {
      error = "serve takes one folder";
      return -1;
    } else {
      options.serveFolder = args[i];
    }
  }
  if (!options.serveFolder || options.serveFolder->empty()) {
    error = "serve needs the publish folder";
    return -1;
  }
  return 0;
}

}  // namespace

std::string usage() {
  return "usage: brixola-cli preview|publish [--colors N] [--size S] [--gray|--color] [--out DIR] [--web] "
         "[--open] [--serve|--no-serve] [--jobs N] [--no-wait] [--verbose] FRAME...\n"
         "       brixola-cli serve DIR [--open]\n"
         "  --colors N   colour count: " + listOf(kColorCounts) + " (" + std::to_string(kStartColorCount) + ")\n"
         "  --size S     target size: " + listOf(kTargetSizes) + " (" + std::to_string(kStartTargetSize) + ")\n"
         "  --gray       grey-scale frames (the default); --color keeps their colours\n"
         "  --out DIR    publish folder (required for publish), created when missing\n"
         "  --web        publish: also write the web reader into DIR/web\n"
         "  --open       preview: serve the preview and open its first page in the browser;\n"
         "               serve: open the served publication in the browser\n"
         "  --serve      preview: serve the pages on 127.0.0.1 and print the first one's address\n"
         "               until interrupted (the default when standard output is a terminal)\n"
         "  --no-serve   preview: print the first page's path and exit (the default otherwise)\n"
         "  --jobs N     frames normalised at once (the number of processors)\n"
         "  --no-wait    exit at once when another brixola is using the work folder\n"
         "  --verbose    show the tools' measurements\n";
}

int parseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error) {
  options = CliOptions{};
  if (args.empty()) {
    error = "no command given";
    return -1;
  }
  if (args[0] == "serve") return parseServeOptions(args, options, error);
  if (args[0] == "preview") {
    options.kind = BuildKind::Preview;
  } else if (args[0] == "publish") {
    options.kind = BuildKind::Publish;
  } else {
    error = "unknown command: " + args[0];
    return -1;
  }
  bool onlyFrames = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (onlyFrames || a.empty() || a[0] != '-') {
      options.frames.push_back(a);
    } else if (a == "--") {
      onlyFrames = true;
    } else if (a == "--colors") {
      if (!value(v)) return -1;
      if (!parseInt(v, options.colors) || !isOneOf(kColorCounts, options.colors)) {
        error = "--colors must be one of " + listOf(kColorCounts);
        return -1;
      }
    } else if (a == "--size") {
      if (!value(v)) return -1;
      if (!parseInt(v, options.size) || !isOneOf(kTargetSizes, options.size)) {
        error = "--size must be one of " + listOf(kTargetSizes);
        return -1;
      }
    } else if (a == "--gray") {
      options.gray = true;
    } else if (a == "--color") {
      options.gray = false;
    } else if (a == "--out") {
      if (!value(v)) return -1;
      options.out = v;
    } else if (a == "--open") {
      options.open = true;
    } else if (a == "--serve" || a == "--no-serve") {
      options.serve = a == "--serve";
    } else if (a == "--jobs") {
      if (!value(v)) return -1;
      if (!parseInt(v, options.jobs) || options.jobs < 1 || options.jobs > kMaxJobs) {
        error = "--jobs must be a number from 1 to " + std::to_string(kMaxJobs);
        return -1;
      }
    } else if (a == "--no-wait") {
      options.noWait = true;
    } else if (a == "--verbose") {
      options.verbose = true;
    } else if (a == "--web") {
      options.web = true;
    } else {
      error = "unknown option: " + a;
      return -1;
    }
  }
  if (options.serve && options.kind != BuildKind::Preview) {
    error = std::string(*options.serve ? "--serve" : "--no-serve") + " belongs to preview";
    return -1;
  }
  if (options.web && options.kind != BuildKind::Publish) {
    error = "--web belongs to publish";
    return -1;
  }
  if (options.kind == BuildKind::Publish && (!options.out || options.out->empty())) {
    error = "publish needs --out DIR";
    return -1;
  }
  if (options.frames.empty()) {
    error = "no frames given";
    return -1;
  }
  return 0;
}

}  // namespace builder::cli
