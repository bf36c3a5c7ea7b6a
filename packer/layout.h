#pragma once

#include <cstdint>
#include <vector>

#include "packer/format.h"

namespace packer {

// The viewer shows 240 pixels across; strips are cut at this pitch.
constexpr int kStripSpan = 240;

// A side of this length or more makes a frame wide or tall; up to 247 a frame
// is cropped or padded into one 240 x 240 picture.
constexpr int kLongSide = 248;

// The count byte of a frame header holds the strip count in full only up to
// this; a longer frame would put the layout table out of step with the GIF
// records, so it is packed as an empty entry instead.
constexpr int kMaxStrips = 255;

constexpr int kFrameHeaderSize = 4;
constexpr int kStripRecordSize = 8;

enum class FrameKind {
  kSingle,
  kWide,
  kTall,
  // Wider and taller than 247 pixels, or more than kMaxStrips strips: the
  // frame keeps its place in the table with no strips and no GIF records.
  kEmpty,
};

// One GIF picture cut from a frame: the source rectangle (which for a single
// frame may reach outside the frame, where libgd reads palette index 0) and
// where the viewer's 240-pixel view stands for this step.
struct Strip {
  int srcX = 0, srcY = 0;
  int width = 0, height = 0;
  std::uint16_t viewX = 0, viewY = 0;
};

struct FramePlan {
  FrameKind kind = FrameKind::kEmpty;
  std::uint8_t layout = 0;  // rows in the high nibble, columns in the low one, unmasked
  std::vector<Strip> strips;
};

// How a frame of w x h pixels (both positive) is cut, in strip order: from
// the left for a wide frame, from the top for a tall one.
FramePlan planFrame(int w, int h);

// The 4-byte frame header: layout byte XOR kLayoutMask, count byte, two zeros.
std::vector<std::uint8_t> encodeFrameHeader(const FramePlan& plan);

// One 8-byte strip record: x and y as little-endian 16-bit, four zeros.
std::vector<std::uint8_t> encodeStripRecord(const Strip& strip);

}  // namespace packer
