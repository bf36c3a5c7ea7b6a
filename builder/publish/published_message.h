#pragma once
// The message that ends a publication: "完了" on the first line, then what
// was written where, and how to look at the web edition in a browser.

#include <filesystem>
#include <string>

namespace builder {

// A word for a POSIX shell: `text` as it stands when it holds only
// characters no shell gives a meaning to, else in single quotes.
std::string shellQuoted(const std::string& text);

// What the message says besides the folder.
struct PublishedSummary {
  bool webEdition = false;
  std::string direction;  // the web edition's reading direction: "rtl", "ltr" or "vertical"
  bool greyData = false;  // the movies and chunks are grey
};

// The name of a reading direction as the window's menu gives it
// ("右から左"); the direction itself when it is none of the three.
std::string directionName(const std::string& direction);

// "完了", then the publish folder and the subfolders written ("flash/",
// "docomo/" and, with the web edition, "web/"), each on a line of its own;
// a line saying the phone data are grey when they are; with the web
// edition, its reading direction, then the command that serves the folder
// to a browser.
std::string publishedMessage(const std::filesystem::path& publishFolder, const PublishedSummary& summary);

}  // namespace builder
