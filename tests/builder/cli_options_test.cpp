/*
 * Checks the command line parser in process, without starting the program. A small helper turns
 * each parse into an error text, empty when the parse succeeds, and the tests compare that text or
 * read the options it filled. The last test and the one on the usage text take the option table as
 * the reference, so an option added to the table alone fails until the usage text and the man page
 * name it too. No state is shared between tests.
 */
#include "builder/cli/cli_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

namespace {

using builder::BuildKind;
using builder::cli::CliOptions;

// Parses `args` into `o`: the failure's message, or "" when parsed.
std::string parse(const std::vector<std::string>& args, CliOptions& o) {
  const builder::Result<CliOptions> parsed = builder::cli::parseCliOptions(args);
  if (!parsed) return parsed.status().message();
  // The whole object is replaced, so nothing of an earlier parse survives when a test uses `o`
  // again. After a failure `o` keeps what it held before, so the tests assert "" before they read
  // it.
  o = *parsed;
  return "";
}

TEST(CliOptions, DefaultsAreTheWindowsStartValues) {
  CliOptions o;
  ASSERT_EQ(parse({"preview", "a.png", "b.png"}, o), "");
  EXPECT_EQ(o.kind, BuildKind::Preview);
  EXPECT_EQ(o.colors, 16);
  EXPECT_EQ(o.size, 240);
  EXPECT_TRUE(o.gray);
  EXPECT_FALSE(o.open);
  EXPECT_FALSE(o.serve);  // decided by where standard output goes
  EXPECT_EQ(o.jobs, 0);  // as many as there are processors
  EXPECT_EQ(o.frames, (std::vector<std::string>{"a.png", "b.png"}));
}

// Each value differs from its default (8 for 16, 190 for 240, 3 for 0), so an option that is read
// but dropped shows. The "--" ends the options: the name after it starts with dashes and still
// counts as a frame.
TEST(CliOptions, ReadsEveryOption) {
  CliOptions o;
  ASSERT_EQ(parse({"publish", "--colors", "8", "--size", "190", "--color", "--out", "/srv/comic", "--open", "--jobs",
                   "3", "x.png", "--", "--odd name.png"},
                  o),
            "");
  EXPECT_EQ(o.kind, BuildKind::Publish);
  EXPECT_EQ(o.colors, 8);
  EXPECT_EQ(o.size, 190);
  EXPECT_FALSE(o.gray);
  EXPECT_EQ(o.out, "/srv/comic");
  EXPECT_TRUE(o.open);
  EXPECT_EQ(o.jobs, 3);
  EXPECT_EQ(o.frames, (std::vector<std::string>{"x.png", "--odd name.png"}));
}

TEST(CliOptions, PublishWithTheReaderAndServe) {
  CliOptions o;
  ASSERT_EQ(parse({"publish", "--web", "--out", "o", "a.png"}, o), "");
  EXPECT_TRUE(o.web);
  // An optional string: no folder at all is different from a folder with an empty name.
  EXPECT_FALSE(o.serveFolder);
  ASSERT_EQ(parse({"publish", "--out", "o", "a.png"}, o), "");
  // The same object held true a moment ago, so this also shows that a new parse starts from the
  // defaults.
  EXPECT_FALSE(o.web);
  ASSERT_EQ(parse({"serve", "--open", "/srv/comic"}, o), "");
  EXPECT_EQ(o.serveFolder, "/srv/comic");
  EXPECT_TRUE(o.open);
  // The argument after serve is its folder and must not be taken for a frame.
  EXPECT_TRUE(o.frames.empty());
}

TEST(CliOptions, ServingAPreviewIsChosenEitherWay) {
  CliOptions o;
  ASSERT_EQ(parse({"preview", "--serve", "a.png"}, o), "");
  EXPECT_EQ(o.serve, true);
  ASSERT_EQ(parse({"preview", "--serve", "--no-serve", "a.png"}, o), "");
  EXPECT_EQ(o.serve, false);  // the last one counts
}

// Some cases hold two mistakes and so fix which one is reported: "preview --size" has neither a
// value nor a frame, and the missing value wins. "16x" guards against a number reader that stops
// at the first letter and would accept 16. The word help is a command only when it stands alone,
// so "help preview" is an unknown command.
TEST(CliOptions, RefusesWhatTheWindowWouldNotOffer) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{}, "no command given"},
      {{"show", "a.png"}, "unknown command: show"},
      {{"preview", "--colors", "7", "a.png"}, "--colors must be one of 4 6 8 10 12 14 16 32 64 128 256"},
      {{"preview", "--colors", "16x", "a.png"}, "--colors must be one of 4 6 8 10 12 14 16 32 64 128 256"},
      {{"preview", "--size", "241", "a.png"}, "--size must be one of 240 235 230 225 220 215 210 205 200 195 190"},
      {{"preview", "--size"}, "--size needs a value"},
      {{"preview", "--jobs", "0", "a.png"}, "--jobs must be a number from 1 to 64"},
      {{"preview", "--jobs", "two", "a.png"}, "--jobs must be a number from 1 to 64"},
      {{"preview", "--fast", "a.png"}, "unknown option: --fast"},
      {{"publish", "a.png"}, "publish needs --out DIR"},
      {{"preview"}, "no frames given"},
      {{"preview", "--web", "a.png"}, "--web belongs to publish"},
      {{"publish", "--serve", "--out", "o", "a.png"}, "--serve belongs to preview"},
      {{"publish", "--no-serve", "--out", "o", "a.png"}, "--no-serve belongs to preview"},
      {{"serve", "a", "--serve"}, "--serve belongs to preview"},
      {{"serve"}, "serve needs the publish folder"},
      {{"serve", "a", "b"}, "serve takes one folder"},
      {{"serve", "a", "--web"}, "--web belongs to publish"},
      {{"serve", "a", "--colors", "8"}, "--colors belongs to preview and publish"},
      {{"preview", "--title", "T", "a.png"}, "--title belongs to publish"},
      {{"publish", "--out", "o", "--direction", "up", "a.png"}, "--direction must be one of rtl ltr vertical"},
      {{"publish", "--out", "o", "--title"}, "--title needs a value"},
      {{"preview", "--url", "https://example.org/", "a.png"}, "--url belongs to publish"},
      {{"publish", "--out", "o", "--url"}, "--url needs a value"},
      {{"publish", "--out", "o", "--url", "example.org/comic", "a.png"},
       "--url must be an absolute http or https address: example.org/comic"},
      {{"publish", "--out", "o", "--url", "ftp://example.org/", "a.png"},
       "--url must be an absolute http or https address: ftp://example.org/"},
      {{"publish", "--out", "o", "--url", "https://", "a.png"}, "--url must be an absolute http or https address: https://"},
      {{"publish", "--out", "o", "--url", "https://x.org/\"><script>", "a.png"},
       "--url must be an absolute http or https address: https://x.org/\"><script>"},
      {{"preview", "--version", "a.png"}, "--version stands alone"},
      {{"--version", "extra"}, "--version takes no command"},
      {{"help", "preview"}, "unknown command: help"},
  };
  for (const auto& c : cases) {
    CliOptions o;
    // The whole message is compared. A line that is wrongly accepted gives "" and fails here as
    // well.
    EXPECT_EQ(parse(c.args, o), c.error);
  }
}

TEST(CliOptions, UsageListsTheMenusChoicesAndStartValues) {
  const std::string text = builder::cli::usage();
  // The newlines at both ends tie the pattern to one whole line, so a choice added to or missing
  // from the list fails. The number in brackets is the start value.
  EXPECT_TRUE(std::regex_search(text, std::regex("\n  --colors N +colour count: 4 6 8 10 12 14 16 32 64 128 256 \\(16\\)\n")))
      << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex("\n  --size S +target size: 240 235 230 225 220 215 210 205 200 195 190 \\(240\\)\n")))
      << text;
  // The wording before the list is left free, but "." does not match a newline, so the list must
  // stand on the same line as the option.
  EXPECT_TRUE(std::regex_search(text, std::regex("\n  --direction D +publish: .*: rtl ltr vertical \\(rtl\\)\n")))
      << text;
  // Every option of the table has its line, under the same column.
  std::size_t column = std::string::npos;
  for (const auto& option : builder::cli::cliOptionTable()) {
    // Builds the start of the option's line: name --colors with value N gives a newline, two
    // spaces and "--colors N ". The leading newline keeps a mention inside another option's help
    // from matching.
    const std::size_t at = text.find("\n  " + (option.alias.empty() ? "" : option.alias + ", ") + option.name +
                                     (option.value.empty() ? "" : " " + option.value) + " ");
    ASSERT_NE(at, std::string::npos) << option.name;
    // Only the first line of the help is searched for, as a help text may run over several.
    // Subtracting `at` makes the position relative to the start of the line, so that lines at
    // different places in the text can be compared.
    const std::size_t helpAt = text.find(option.help.substr(0, option.help.find('\n')), at) - at;
    // The first option sets the column that the others must share.
    if (column == std::string::npos) column = helpAt;
    EXPECT_EQ(helpAt, column) << option.name;
  }
}

TEST(CliOptions, HelpAndVersionAnswerAlone) {
  struct Case {
    std::vector<std::string> args;
    bool help;
    bool version;
  } cases[] = {
      {{"--help"}, true, false},
      {{"-h"}, true, false},
      {{"help"}, true, false},
      {{"preview", "--colors", "7", "--help"}, true, false},  // asked for help, not for a check
      {{"serve", "-h"}, true, false},
      {{"--version"}, false, true},
  };
  for (const auto& c : cases) {
    CliOptions o;
    // Parsing must succeed even with "--colors 7", which is refused when --help is not there.
    ASSERT_EQ(parse(c.args, o), "") << c.args[0];
    EXPECT_EQ(o.help, c.help) << c.args[0];
    EXPECT_EQ(o.version, c.version) << c.args[0];
  }
  // After "--" it is a frame's name.
  CliOptions o;
  ASSERT_EQ(parse({"preview", "--", "--help"}, o), "");
  EXPECT_FALSE(o.help);
  EXPECT_EQ(o.frames, (std::vector<std::string>{"--help"}));
}

TEST(CliOptions, TitleAndDirectionOfTheWebEdition) {
  CliOptions o;
  ASSERT_EQ(parse({"publish", "--out", "o", "a.png"}, o), "");
  EXPECT_EQ(o.title, "");
  EXPECT_EQ(o.direction, "rtl");
  // The title has " -- " inside a single argument, which must not be taken for the marker that
  // ends the options.
  for (const char* direction : {"rtl", "ltr", "vertical"}) {
    ASSERT_EQ(parse({"publish", "--web", "--title", "月の庭 -- 第1話", "--direction", direction, "--out", "o",
                     "a.png"},
                    o),
              "");
    EXPECT_EQ(o.title, "月の庭 -- 第1話");
    EXPECT_EQ(o.direction, direction);
  }
  EXPECT_EQ(o.url, "");
  // The scheme is accepted in capitals, and the address is kept as typed, with its port and its
  // Japanese path.
  ASSERT_EQ(parse({"publish", "--url", "HTTPS://example.org:8080/漫画/c", "--out", "o", "a.png"}, o), "");
  EXPECT_EQ(o.url, "HTTPS://example.org:8080/漫画/c");
}

// A title in another encoding (Shift_JIS typed into a terminal that is not
// in UTF-8, a name cut in the middle of a character) is refused, naming the
// first byte that is not part of a character, rather than published as
// replacement marks.
TEST(CliOptions, TitleMustBeUtf8) {
  // Bytes are counted from 1, and the byte named is the one where the bad character starts, not
  // the one that spoils it: 月 takes three bytes, so the cut character after it is reported at byte
  // 4. One literal is written in two pieces because a hex escape would otherwise take the "a"
  // after it as another digit.
  struct Case {
    const char* what;
    std::string title;
    const char* error;  // "" when taken as it is
  } cases[] = {
      {"Japanese and a four-byte character", "月の庭 \xF0\x9F\x8C\x99", ""},
      {"the highest code point", "\xF4\x8F\xBF\xBF", ""},
      {"Shift_JIS", "\x8C\x8E\x82\xCC\x92\xEB", "byte 1 (0x8c)"},
      {"a lone continuation byte", "ab\x80", "byte 3 (0x80)"},
      {"an overlong slash", "a\xC0\xAF", "byte 2 (0xc0)"},
      {"an overlong three-byte form", "\xE0\x80\xAF", "byte 1 (0xe0)"},
      {"an overlong four-byte form", "\xF0\x80\x80\xAF", "byte 1 (0xf0)"},
      {"a surrogate", "x\xED\xA0\x80", "byte 2 (0xed)"},
      {"a code point past U+10FFFF", "\xF4\x90\x80\x80", "byte 1 (0xf4)"},
      {"a character cut off at the end", "月\xE3\x81", "byte 4 (0xe3)"},
      {"a character cut off by another", "\xE3\x81" "a", "byte 1 (0xe3)"},
      {"a byte that is never UTF-8", "\xFF", "byte 1 (0xff)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CliOptions o;
    const std::string error = parse({"publish", "--web", "--title", c.title, "--out", "o", "a.png"}, o);
    if (*c.error == 0) {
      EXPECT_EQ(error, "");
      // An accepted title must come through unchanged, byte for byte.
      EXPECT_EQ(o.title, c.title);
    } else {
      EXPECT_EQ(error, std::string("--title must be UTF-8 text: ") + c.error + " is not part of a character");
    }
  }
}

// The option names of the man page's OPTIONS section: the words that start
// with "\-" in the line after each ".TP".
std::set<std::string> manPageOptions(const std::string& page) {
  std::set<std::string> names;
  const std::size_t from = page.find("\n.SH OPTIONS\n");
  // The search starts one past the heading found, or it would find that same heading again. When
  // OPTIONS is the last section, `to` is npos and substr takes the rest of the page.
  const std::size_t to = page.find("\n.SH ", from + 1);
  std::istringstream section(page.substr(from, to - from));
  std::string line;
  bool head = false;
  // The second group is the name as the page writes it. The first group asks for a line start, a
  // space or a quote before it, so that a hyphen inside a word does not begin a name.
  const std::regex word("(^|[ \"])(\\\\-(\\\\-)?[a-z][a-z\\\\-]*)");
  while (std::getline(section, line)) {
    if (head) {
      for (std::sregex_iterator it(line.begin(), line.end(), word), end; it != end; ++it) {
        std::string name = (*it)[2];
        // Turns the page's "\-" into a plain hyphen, so \-\-colors becomes --colors as in the
        // table.
        name = std::regex_replace(name, std::regex("\\\\-"), "-");
        names.insert(name);
      }
    }
    // Set after the line has been looked at, so the flag speaks of the line before: just the one
    // line after .TP is searched.
    head = line == ".TP";
  }
  return names;
}

TEST(CliOptions, ManPageNamesEveryOptionOfTheTable) {
  std::ifstream in(BRIXOLA_CLI_MAN_PAGE);
  ASSERT_TRUE(in) << BRIXOLA_CLI_MAN_PAGE;
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> table;
  for (const auto& option : builder::cli::cliOptionTable()) {
    table.insert(option.name);
    // An alias counts as a name of its own, because manPageOptions collects each name on the line
    // separately.
    if (!option.alias.empty()) table.insert(option.alias);
  }
  const std::set<std::string> man = manPageOptions(page);
  // An empty set means that the page's layout no longer suits manPageOptions, which is clearer
  // than a comparison where every option is missing.
  ASSERT_FALSE(man.empty());
  // Equal sets work both ways: an option that the page lacks fails, and so does one that the table
  // no longer has.
  EXPECT_EQ(man, table);
  // And each option that takes a value names it as the usage does.
  for (const auto& option : builder::cli::cliOptionTable()) {
    if (option.value.empty()) continue;
    std::string escaped;
    // Writes the name as the page does: for --colors with value N the line looked for is .BI
    // \-\-colors " N".
    for (char c : option.name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(".BI " + escaped + " \" " + option.value + "\""), std::string::npos) << option.name;
  }
}

}  // namespace
