#pragma once
// The message that ends a publication: "完了" on the first line, then what
// was written where, and how to look at the web edition in a browser.

#include <filesystem>
#include <string>

namespace builder {

// A word for a POSIX shell: `text` as it stands when it holds only
// characters no shell gives a meaning to, else in single quotes.
std::string shellQuoted(const std::string& text);

// "完了", then the publish folder and the subfolders written ("flash/",
// "docomo/" and, when `webEdition`, "web/"), each on a line of its own;
// with the web edition, the command that serves the folder to a browser.
std::string publishedMessage(const std::filesystem::path& publishFolder, bool webEdition);

}  // namespace builder
