#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace swf {

// A decoded PNG, reduced to the three shapes a lossless SWF bitmap needs.
struct PngPixels {
  enum class Kind {
    Palette,     // indices: one byte per pixel, into `palette`; `paletteAlpha` from tRNS
    Grey,        // indices: one byte per pixel, the grey level in `greyBits` bits
    TrueColour,  // rgba: four bytes per pixel, R G B A
  };
  Kind kind = Kind::TrueColour;
  std::uint32_t width = 0, height = 0;
  bool hasAlpha = false;  // an alpha channel or a tRNS chunk
  int greyBits = 8;       // 1, 2, 4 or 8 (16-bit grey is cut to its high byte)
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> paletteAlpha;  // tRNS entries; missing ones are opaque
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> rgba;
};

// Largest picture we decode; SWF bitmaps store width and height in 16 bits.
inline constexpr std::uint32_t kMaxPngSide = 65535;
inline constexpr std::uint64_t kMaxPngPixels = 1ull << 25;

// Decodes any PNG (palette, grey, true colour, with or without alpha or tRNS,
// bit depths 1 to 16, interlaced or not). A damaged, truncated or oversized
// file gives false and a one-line reason in *error; it never aborts.
bool readPng(std::span<const std::uint8_t> data, PngPixels* out, std::string* error);

}  // namespace swf
