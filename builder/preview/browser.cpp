/*
 * Turns the value of $BROWSER into ready argument lists and starts them one after another until
 * one launches. The text is cut at colons into commands and at blanks into words, and each word
 * then has its percent marks filled. No shell takes part, so quotes in the variable have no effect
 * and the address stays within one argument.
 */
#include "builder/preview/browser.h"

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdlib>
#include <string_view>

namespace preview {
namespace {

std::vector<std::string> splitOn(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find(separator, start);
    const std::string_view part =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Empty pieces are dropped, so "a::b" gives two commands and doubled blanks add no empty
    // arguments.
    if (!part.empty()) parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// Fills "%s" and "%%" in one word; true when the word held "%s".
bool fillWord(std::string& word, const std::string& url) {
  std::string out;
  bool used = false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // The filled-in address is never scanned again, so its own percent signs survive; "%%s"
    // becomes a literal "%s".
    if (word[i] == '%' && i + 1 < word.size() && (word[i + 1] == 's' || word[i + 1] == '%')) {
      if (word[i + 1] == 's') {
        out += url;
        used = true;
      } else {
        out += '%';
      }
      ++i;
    } else {
      out += word[i];
    }
  }
  word = std::move(out);
  return used;
}

}  // namespace

std::vector<std::vector<std::string>> browserCommands(const char* browserVariable,
                                                      const std::string& url) {
  std::vector<std::vector<std::string>> commands;
  if (browserVariable) {
    for (const std::string& command : splitOn(browserVariable, ':')) {
      std::vector<std::string> words = splitOn(command, ' ');
      if (words.empty()) continue;
      bool hasUrl = false;
      // fillWord stands before the || so that it still runs on the words after the first "%s".
      for (std::string& word : words) hasUrl = fillWord(word, url) || hasUrl;
      if (!hasUrl) words.push_back(url);
      commands.push_back(std::move(words));
    }
  }
  if (commands.empty()) commands.push_back({"xdg-open", url});
  return commands;
}

int openInBrowser(const std::string& url) {
  for (const auto& command : browserCommands(std::getenv("BROWSER"), url)) {
    QStringList args;
    for (std::size_t i = 1; i < command.size(); ++i) args << QString::fromStdString(command[i]);
    if (QProcess::startDetached(QString::fromStdString(command.front()), args)) return 0;
  }
  return -1;
}

}  // namespace preview
