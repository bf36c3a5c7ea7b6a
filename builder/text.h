#pragma once
// printf-style formatting into a std::string, and text-mode files: the
// builder's pages and default.ini have CR LF line ends on every platform.

#include <filesystem>
#include <optional>
#include <string>

namespace builder {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Creates or truncates `path` and writes `text` with every "\n" as CR LF.
// -1 when the file cannot be created; write errors after that are not
// reported (callers of the pages never look).
int writeTextFile(const std::filesystem::path& path, const std::string& text);

// The first line of a text file with CR LF turned back into "\n"; the line
// end, when there is one, stays part of the line. nullopt when the file
// cannot be opened for reading and update or holds no line at all.
std::optional<std::string> readFirstTextLine(const std::filesystem::path& path);

}  // namespace builder
