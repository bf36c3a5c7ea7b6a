#pragma once
// The three options of a build and the values each may take: the colour
// count and the target size, each one of a fixed list, and grey-scale. The
// window's menus offer these lists in this order (builder/app/commands.h
// gives each entry its command number) and brixola-cli accepts exactly these
// values; both start from the same values.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace builder {

// Colours of the palette the frames are reduced to.
inline constexpr std::array kColorCounts{4, 6, 8, 10, 12, 14, 16, 32, 64, 128, 256};
// Width, in pixels, the frames are fitted to: 240 down to 190.
inline constexpr std::array kTargetSizes{240, 235, 230, 225, 220, 215, 210, 205, 200, 195, 190};

inline constexpr int kStartColorCount = 16;
inline constexpr int kStartTargetSize = 240;
// The window gets there by switching its unmarked grey-scale item once at start.
inline constexpr bool kStartGray = true;

template <std::size_t N>
constexpr bool isOneOf(const std::array<int, N>& choices, int value) {
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// Reading directions of the web edition, the first one the start value:
// right to left (manga), left to right, one long vertical scroll.
inline constexpr std::array<std::string_view, 3> kWebDirections{"rtl", "ltr", "vertical"};

static_assert(isOneOf(kColorCounts, kStartColorCount));
static_assert(isOneOf(kTargetSizes, kStartTargetSize));

}  // namespace builder
