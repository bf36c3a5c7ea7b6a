#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "packer/layout.h"

namespace packer {

// A reader of what pelloc publishes, written from FORMAT.md as a viewer would
// read it. It trusts nothing: every length, count and position is checked.

struct PackedStrip {
  std::uint16_t x = 0, y = 0;     // view position for this step
  std::vector<std::uint8_t> gif;  // the GIF file, unchanged
};

struct PackedFrame {
  FrameKind kind = FrameKind::kEmpty;
  std::uint8_t layout = 0;  // rows and columns nibbles, the mask removed
  int count = 0;            // the count byte
  std::int32_t size = 0;    // size table entry: bytes of this frame's GIF records
  std::vector<PackedStrip> strips;
};

struct PackedComic {
  std::int32_t chunkCount = 0;    // K from the header
  std::int32_t layoutLength = 0;  // E from the header
  std::vector<PackedFrame> frames;
};

// Joins "data0.zpk", "data1.zpk", ... of dir back into the merged file, in
// number order, taking the chunk count from the header in chunk 0. Every
// chunk but the last must hold exactly kChunkSize bytes; the last, empty one
// of a merged file whose length is a multiple of kChunkSize may be missing, as
// it is never published. false with a reason when the set is not whole.
bool joinChunks(const std::filesystem::path& dir, std::vector<std::uint8_t>* merged,
                std::string* error);

// Parses a whole merged file. false with a reason on the first field that is
// out of range or out of step with the others.
bool parseMerged(std::span<const std::uint8_t> bytes, PackedComic* comic, std::string* error);

}  // namespace packer
