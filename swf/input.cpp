/*
 * Reads an image source whole into memory, chunk by chunk, and refuses it as soon as it would pass
 * kMaxBytes; fromPath opens and closes the file itself and leaves the reading to fromFile.
 */
#include "swf/input.h"

#include <memory>

namespace swf {

std::optional<Input> Input::fromFile(std::FILE* file, std::string* error) {
  if (!file) {
    if (error) *error = "no file";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[16384];
  for (;;) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (bytes.size() + got > kMaxBytes) {
      if (error) *error = "file too large";
      return std::nullopt;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
    // A short read means the end of the file or an error; ferror after the loop tells them apart.
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file)) {
    if (error) *error = "read error";
    return std::nullopt;
  }
  return Input(std::move(bytes));
}

std::optional<Input> Input::fromPath(const std::filesystem::path& path, std::string* error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    if (error) *error = "can not open " + path.string();
    return std::nullopt;
  }
  return fromFile(file.get(), error);
}

}  // namespace swf
