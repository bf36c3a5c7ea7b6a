#pragma once
// Turning the path of an HTTP request into a file under one served folder.
// The preview server answers only for files that lie, by their own names,
// inside the folder: no dot segments, no encoded separators, no symbolic
// links on the way, nothing but regular files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace builder::preview {

// Splits a request path as it came in ("/a/b%20c.swf", percent-encoded,
// query already removed) into its decoded names. nullopt for anything that
// is not a plain relative file name: no leading '/', an empty name (also a
// trailing '/'), "." or "..", a bad %-escape, or a decoded '/', '\\' or NUL.
std::optional<std::vector<std::string>> splitRequestPath(std::string_view encodedPath);

// The regular file that `names` name under `root`, or nullopt when it does
// not exist, is not a regular file, or when `root` itself or any step below
// it is a symbolic link.
std::optional<std::filesystem::path> locateServedFile(const std::filesystem::path& root,
                                                      const std::vector<std::string>& names);

}  // namespace builder::preview
