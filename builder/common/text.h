#pragma once
// printf-style formatting into a std::string, and text-mode files: the
// builder's pages and default.ini have CR LF line ends on every platform.

#include <filesystem>
#include <optional>
#include <string>

#include "builder/common/status.h"
#include "fileio/atomic_file.h"

namespace builder {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes `text` with every "\n" as CR LF as the whole new content of
// `path`, which is replaced only once the new text is whole. A failure says
// "PATH: REASON" (writeFailure); the file is then as it was. A scratch file
// (a page in the work folder) is not synced to the disk.
Status writeTextFile(const std::filesystem::path& path, const std::string& text,
                     fileio::Sync sync = fileio::Sync::kDurable);

// The first line of a text file with CR LF turned back into "\n"; the line
// end, when there is one, stays part of the line. nullopt when the file
// cannot be read or holds no line at all.
std::optional<std::string> readFirstTextLine(const std::filesystem::path& path);

}  // namespace builder
