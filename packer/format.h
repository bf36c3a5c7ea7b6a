#pragma once
// The files pelloc reads and writes in its work folder, and the constants of
// their formats. packer/FORMAT.md describes the formats in full, for viewer
// authors; this header is where the code takes them from. The comic builder
// uses it too: it scrambles and publishes the chunks.

#include <cstdint>
#include <string>
#include <string_view>

#include "imagecommon/work_folder_names.h"

namespace packer {

inline std::string frameName(int n) { return imagecommon::stagedFrameName(n); }  // the normalised frames
inline std::string gifName(int n) { return std::to_string(n) + ".gif"; }    // the strips
inline constexpr const char* kLayoutFile = "eft.bin";
inline constexpr const char* kMergeFile = "merge";
// The data chunks, "data%d.zpk", the only files that are published.
inline constexpr const char* kChunkExtension = ".zpk";
inline std::string chunkName(int n) { return "data" + std::to_string(n) + kChunkExtension; }
// True for the names chunkName gives, and only those ("data01.zpk" is not one).
inline bool isChunkName(std::string_view name) {
  if (!name.starts_with("data") || !name.ends_with(kChunkExtension)) return false;
  const std::string_view digits = name.substr(4, name.size() - 4 - std::string_view(kChunkExtension).size());
  if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == '0')) return false;
  for (const char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

// Every data chunk but the last holds exactly this many bytes of the merged file.
inline constexpr int kChunkSize = 153600;

// The merged file's fields are signed 32-bit; it can be no longer than this.
inline constexpr std::int64_t kMaxMergedSize = 0x7FFFFFFF;

// The first bytes of the merged file.
inline constexpr char kMagic[4] = {'B', 'E', 'E', 'F'};

// The layout byte of every frame header is stored XOR this byte. It keeps the
// geometry of the published frames from reading as plain row and column
// nibbles; the viewer holds the same value. It hides, it does not secure:
// anyone with the viewer has the mask.
inline constexpr std::uint8_t kLayoutMask = 0x5A;

}  // namespace packer
