#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace swf {

// The bytes of one image source. Made over a file that the caller has opened
// (read from its current position to its end; the caller keeps and closes
// the file), over a path, or over bytes already in memory.
class Input {
 public:
  // Inputs larger than this are refused: no picture of a movie comes near it.
  static constexpr std::size_t kMaxBytes = 256u << 20;

  explicit Input(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  static std::optional<Input> fromFile(std::FILE* file, std::string* error);
  static std::optional<Input> fromPath(const std::filesystem::path& path, std::string* error);

  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace swf
