#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace swftest {

// Describes a PNG to write with libpng, sample by sample, so that every
// colour type, bit depth and interlace method can be made on purpose.
struct PngSpec {
  int width = 1, height = 1;
  int colourType = 3;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> paletteAlpha;  // tRNS for a palette
  int trnsGrey = -1;                       // tRNS grey level, -1 for none
  std::array<int, 3> trnsRgb = {-1, -1, -1};
  // Samples row by row, channel by channel, each the value at the file's
  // bit depth (0..65535 for 16 bits).
  std::vector<std::uint16_t> samples;
};

std::vector<std::uint8_t> encodePng(const PngSpec& spec);

}  // namespace swftest
