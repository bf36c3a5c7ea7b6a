/*
 * Makes input for the packer tests and inspects what a run leaves in the work folder. Frames are
 * drawn in true colour, reduced to a palette and saved, while crafted files let the merge run
 * without cutting any frame. The remaining helpers decode GIF bytes and look for chunks on disk.
 */
#include "fixtures.h"

#include <stdexcept>

#include "normaliser/normaliser.h"
#include "packer/layout.h"

namespace packertest {

void writeFrame(const std::filesystem::path& file, int w, int h, int seed) {
  auto im = testsupport::makeTrueColor(w, h, [seed](int x, int y) {
    // Bands of colour with a diagonal, so every strip and every margin has
    // something to tell it apart from its neighbours.
    int r = ((x / 7 + seed * 40) * 37) & 0xff;
    int g = ((y / 5 + seed * 13) * 53) & 0xff;
    int b = ((x + y) / 11 * 29 + seed * 71) & 0xff;
    return (r << 16) | (g << 8) | b;
  });
  if (!normaliser::decColorDepth(im.get(), 64)) throw std::runtime_error("palette reduction failed");
  testsupport::saveImage(im.get(), file);
}

testsupport::GdImage decodeGif(const std::vector<std::uint8_t>& bytes) {
  return testsupport::GdImage(gdImageCreateFromGifPtr(static_cast<int>(bytes.size()),
                                                      const_cast<std::uint8_t*>(bytes.data())));
}

std::vector<std::uintmax_t> chunkSizes(const std::filesystem::path& dir) {
  std::vector<std::uintmax_t> sizes;
  for (int i = 0;; ++i) {
    auto p = dir / packer::chunkName(i);
    // A folder in a chunk's place ends the list too, but a link to a regular file counts here,
    // unlike in anyChunkFile.
    if (!std::filesystem::is_regular_file(p)) return sizes;
    sizes.push_back(std::filesystem::file_size(p));
  }
}

bool anyChunkFile(const std::filesystem::path& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("data") && name.ends_with(".zpk") &&
        std::filesystem::is_regular_file(e.symlink_status())) {
      return true;
    }
  }
  return false;
}

std::int64_t craftSingleFrameInputs(const std::filesystem::path& dir, std::size_t gifLength) {
  // Masked layout 0x11, count 1 and two zero bytes, then an 8-byte strip record at view position
  // 0, 0.
  testsupport::writeBytes(dir / "eft.bin", {0x11 ^ packer::kLayoutMask, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  std::vector<std::uint8_t> gif(gifLength);
  // i * 7 alone repeats every 256 bytes, which divides the 153600-byte chunk, so swapped chunks
  // would look alike; i / 251 shifts the pattern.
  for (std::size_t i = 0; i < gifLength; ++i) gif[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  testsupport::writeBytes(dir / "0.gif", gif);
  return static_cast<std::int64_t>(gifLength) + 4;
}

}  // namespace packertest
