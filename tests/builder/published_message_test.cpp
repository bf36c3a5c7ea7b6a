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
  const std::string command = "set -- " + line + "; for w in \"$@\"; do printf '%s\\n' \"$w\"; done";
  std::string quoted;  // the command itself, once more in single quotes for popen's shell
  for (const char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  FILE* pipe = ::popen(("/bin/sh -c '" + quoted + "'").c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  std::vector<std::string> words;
  std::istringstream lines(out);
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
  for (const std::string path :
       {"/home/u/out", "/home/u/公開 先", "/tmp/it's", "/tmp/$HOME `id` \"q\"", "/tmp/a\\b", "/tmp/*?[x]",
        "/tmp/a;b|c&d>e", "/tmp/~u !x #y", "/tmp/'", "/tmp/''"}) {
    EXPECT_EQ(shellWords(builder::shellQuoted(path)), (std::vector<std::string>{path})) << path;
  }
  EXPECT_EQ(shellWords("x " + builder::shellQuoted("") + " y"), (std::vector<std::string>{"x", "", "y"}));
}

TEST(ShellQuoted, APlainPathStaysReadable) {
  EXPECT_EQ(builder::shellQuoted("/home/u/comic-1.2/out_@x+y=z,%"), "/home/u/comic-1.2/out_@x+y=z,%");
  EXPECT_EQ(builder::shellQuoted("/home/u/公開"), "'/home/u/公開'");
}

TEST(PublishedMessage, SaysDoneFirstThenTheFolderAndWhatWasWritten) {
  struct Case {
    bool web;
    std::vector<std::string> folders;
  };
  const std::string folder = "/home/u/公開 'ｺﾐｯｸ'";
  for (const Case& c : {Case{false, {"flash/", "docomo/"}}, Case{true, {"flash/", "docomo/", "web/"}}}) {
    const auto lines = linesOf(builder::publishedMessage(folder, c.web));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "完了");
    EXPECT_NE(lines[1].find(folder), std::string::npos) << lines[1];
    std::vector<std::string> listed;
    for (const auto& line : lines) {
      for (const std::string name : {"flash/", "docomo/", "web/"}) {
        if (line.rfind("  " + name, 0) == 0) listed.push_back(name);
      }
    }
    EXPECT_EQ(listed, c.folders) << "web " << c.web;
    // Only the web edition is checked with the server.
    const std::string command = "brixola-cli serve ";
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.find(command) != std::string::npos; });
    ASSERT_EQ(line != lines.end(), c.web);
    if (!c.web) continue;
    EXPECT_EQ(line, lines.end() - 1);
    EXPECT_EQ(shellWords(line->substr(line->find(command))),
              (std::vector<std::string>{"brixola-cli", "serve", folder, "--open"}));
  }
}

}  // namespace
}  // namespace buildertest
