#pragma once

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "packer/workspace.h"
#include "support/gd_images.h"
#include "support/temp_dir.h"

namespace packertest {

// Writes a normalised frame: a many-coloured picture of w x h reduced to a
// palette of at most 64 entries with pure white, as nubra leaves it. seed
// varies the picture so that neighbouring frames differ.
void writeFrame(const std::filesystem::path& file, int w, int h, int seed = 0);

// A work folder with its diagnostics captured.
struct Work {
  testsupport::TempDir dir{"pelloc"};
  std::ostringstream out;
  packer::Workspace ws{dir.path(), out};
};

// The GIF bytes decoded by libgd; null when libgd refuses them.
testsupport::GdImage decodeGif(const std::vector<std::uint8_t>& bytes);

// Sizes of the "data%d.zpk" files in dir, from 0 up to the first gap.
std::vector<std::uintmax_t> chunkSizes(const std::filesystem::path& dir);

// Whether dir holds a regular file named like a data chunk (folders and
// links put in a run's way do not count).
bool anyChunkFile(const std::filesystem::path& dir);

// The 12-byte frame entry of a single frame, and crafted GIF-sized inputs for
// the merge: eft.bin with one single frame and "0.gif" of gifLength bytes of
// a repeating pattern. Gives the size table entry.
std::int64_t craftSingleFrameInputs(const std::filesystem::path& dir, std::size_t gifLength);

}  // namespace packertest
