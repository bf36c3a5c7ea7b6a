#pragma once
// Turning the path of an HTTP request into a file under one served folder.
// The preview server answers only for files that lie, by their own names,
// inside the folder: no dot segments, no encoded separators, no symbolic
// links on the way, nothing but regular files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/preview/validators.h"

namespace builder::preview {

// Splits a request path as it came in ("/a/b%20c.swf", percent-encoded,
// query already removed) into its decoded names. nullopt for anything that
// is not a plain relative file name: no leading '/', an empty name (also a
// trailing '/'), "." or "..", a bad %-escape, or a decoded '/', '\\' or NUL.
std::optional<std::vector<std::string>> splitRequestPath(std::string_view encodedPath);

// A regular file opened for serving, with its size, inode and time when it
// was opened. What is sent is read from this descriptor, so the file served
// is the one that was checked, and the validators sent name it, whatever is
// renamed or linked into the folder meanwhile.
class ServedFile {
 public:
  ServedFile() = default;
  ServedFile(int descriptor, const FileStamp& stamp) : fd_(descriptor), stamp_(stamp) {}
  ~ServedFile();
  ServedFile(ServedFile&& other) noexcept;
  ServedFile& operator=(ServedFile&& other) noexcept;
  ServedFile(const ServedFile&) = delete;
  ServedFile& operator=(const ServedFile&) = delete;

  explicit operator bool() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  std::uint64_t size() const { return stamp_.size; }
  const FileStamp& stamp() const { return stamp_; }

 private:
  int fd_ = -1;
  FileStamp stamp_;
};

// How the names are resolved under the root: by the kernel in one call
// (openat2, refusing every symbolic link and every step out of the root)
// where it has that call, else by the walk; or by the walk only, one name at
// a time from the root's descriptor, each opened without following a link.
enum class Resolution { Kernel, Walk };

// Opens the regular file that `names` name under `root`. An empty file
// (not open) when it does not exist, is not a regular file, or when `root`
// itself or any step below it is a symbolic link. Nothing on the way is
// opened by a path that could be changed between a check and its use.
ServedFile openServedFile(const std::filesystem::path& root, const std::vector<std::string>& names,
                          Resolution resolution = Resolution::Kernel);

// The whole of `file` from its start, up to the size it was opened with;
// nullopt when it cannot be read (or shrank meanwhile).
std::optional<std::string> readServedFile(const ServedFile& file);

}  // namespace builder::preview
