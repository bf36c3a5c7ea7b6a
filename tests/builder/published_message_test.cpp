/*
 * Tests the text shown after publishing and the quoting of the folder path inside it. Quoting is
 * judged by the real /bin/sh: a quoted path is passed through it and must come back as the same
 * single word. The message test then uses that helper on the serve command in the message, so the
 * command is checked as a user would paste it.
 */
#include "builder/publish/published_message.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace buildertest {
namespace {

// The words /bin/sh makes of `line`, one per output line (words hold no
// line end here).
std::vector<std::string> shellWords(const std::string& line) {
  // "set --" turns the words of the line into positional parameters, even those that start with a
  // dash, and the loop prints each on a line of its own.
  const std::string command = "set -- " + line + "; for w in \"$@\"; do printf '%s\\n' \"$w\"; done";
  std::string quoted;  // the command itself, once more in single quotes for popen's shell
  // popen runs its command through a shell as well, so the text passes two shells and needs a
  // layer of quotes for the outer one. Each ' closes the quotes, adds an escaped quote and opens
  // them again: it's becomes it'\''s.
  for (const char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  FILE* pipe = ::popen(("/bin/sh -c '" + quoted + "'").c_str(), "r");
  // An empty result makes the callers' comparisons fail.
  if (!pipe) return {};
  std::string out;
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  std::vector<std::string> words;
  std::istringstream lines(out);
  // An empty line stays an empty word, while the line end after the last word adds none.
  for (std::string word; std::getline(lines, word);) words.push_back(word);
  return words;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ShellQuoted, EveryPathComesBackFromTheShellAsItWas) {
  // Unquoted, these would be split, expanded, matched against file names or taken as operators,
  // comments or open quotes.
  for (const std::string path :
       {"/home/u/out", "/home/u/公開 先", "/tmp/it's", "/tmp/$HOME `id` \"q\"", "/tmp/a\\b", "/tmp/*?[x]",
        "/tmp/a;b|c&d>e", "/tmp/~u !x #y", "/tmp/'", "/tmp/''"}) {
    EXPECT_EQ(shellWords(builder::shellQuoted(path)), (std::vector<std::string>{path})) << path;
  }
  // An empty path needs quotes to remain a word at all; the neighbours show that it keeps its
  // place.
  EXPECT_EQ(shellWords("x " + builder::shellQuoted("") + " y"), (std::vector<std::string>{"x", "", "y"}));
}

TEST(ShellQuoted, APlainPathStaysReadable) {
  EXPECT_EQ(builder::shellQuoted("/home/u/comic-1.2/out_@x+y=z,%"), "/home/u/comic-1.2/out_@x+y=z,%");
  // Characters outside ASCII bring quotes, even though the name has no blank.
  EXPECT_EQ(builder::shellQuoted("/home/u/公開"), "'/home/u/公開'");
}

TEST(PublishedMessage, SaysDoneFirstThenTheFolderAndWhatWasWritten) {
  struct Case {
    builder::PublishedSummary summary;
    std::vector<std::string> folders;
    const char* directionLine;  // nullptr: none
    const char* greyLine;       // nullptr: none
  };
  // Holds a blank and single quotes, so the serve command at the end is correct only if the folder
  // is quoted.
  const std::string folder = "/home/u/公開 'ｺﾐｯｸ'";
  // The summary fields are web edition, direction and grey data. The grey line depends on two of
  // them: with a web edition it also says that the reader's pictures keep their colours.
  const Case cases[] = {
      {{false, "", false}, {"flash/", "docomo/"}, nullptr, nullptr},
      {{false, "", true}, {"flash/", "docomo/"}, nullptr, "Flash版とiアプリ用データはグレースケールです。"},
      {{true, "rtl", true},
       {"flash/", "docomo/", "web/"},
       "読む方向: 右から左",
       "Flash版とiアプリ用データはグレースケールです（Webリーダーの画像は元の色のまま）。"},
      {{true, "ltr", false}, {"flash/", "docomo/", "web/"}, "読む方向: 左から右", nullptr},
      {{true, "vertical", false}, {"flash/", "docomo/", "web/"}, "読む方向: 縦スクロール", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary.direction + (c.summary.webEdition ? " web" : "") + (c.summary.greyData ? " grey" : ""));
    const auto lines = linesOf(builder::publishedMessage(folder, c.summary));
    // Must stop the test here, since the first two lines are indexed below.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "完了");
    EXPECT_NE(lines[1].find(folder), std::string::npos) << lines[1];
    std::vector<std::string> listed;
    for (const auto& line : lines) {
      for (const std::string name : {"flash/", "docomo/", "web/"}) {
        // rfind from position 0 matches only at the start of the line. Names are gathered in
        // message order, so the comparison covers the order of folders too.
        if (line.rfind("  " + name, 0) == 0) listed.push_back(name);
      }
    }
    EXPECT_EQ(listed, c.folders);
    const auto has = [&](const char* wanted) {
      return wanted && std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    EXPECT_TRUE(!c.directionLine || has(c.directionLine));
    EXPECT_TRUE(!c.greyLine || has(c.greyLine));
    const auto mentions = [&](const char* word) {
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(word) != std::string::npos; });
    };
    // Searching for the bare word also catches a line with different wording in cases that expect
    // none.
    EXPECT_EQ(mentions("読む方向"), c.directionLine != nullptr);
    EXPECT_EQ(mentions("グレースケール"), c.greyLine != nullptr);
    // Only the web edition is checked with the server.
    const std::string command = "brixola-cli serve ";
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.find(command) != std::string::npos; });
    // Stops the test on a mismatch, so `line` is not read below when it is the end iterator.
    ASSERT_EQ(line != lines.end(), c.summary.webEdition);
    if (!c.summary.webEdition) continue;
    EXPECT_EQ(line, lines.end() - 1);
    // Everything from the command to the end of the line goes through the shell, and the folder
    // has to come back as one word.
    EXPECT_EQ(shellWords(line->substr(line->find(command))),
              (std::vector<std::string>{"brixola-cli", "serve", folder, "--open"}));
  }
}

}  // namespace
}  // namespace buildertest
