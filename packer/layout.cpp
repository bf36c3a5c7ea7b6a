#include "packer/layout.h"

#include <algorithm>

namespace packer {

FramePlan planFrame(int w, int h) {
  FramePlan plan;
  const bool wide = w >= kLongSide;
  const bool tall = h >= kLongSide;
  if (!wide && !tall) {
    plan.kind = FrameKind::kSingle;
    plan.layout = 0x11;
    // Centre the frame on the canvas; the division truncates toward zero, so
    // an odd margin puts the extra column on the right or the extra row below.
    plan.strips.push_back({(w - kStripSpan) / 2, (h - kStripSpan) / 2, kStripSpan, kStripSpan, 0, 0});
    return plan;
  }
  if (wide && tall) return plan;

  const int length = wide ? w : h;
  const int n = (length - 1) / kStripSpan + 1;
  if (n > kMaxStrips) return plan;

  plan.kind = wide ? FrameKind::kWide : FrameKind::kTall;
  plan.layout = wide ? static_cast<std::uint8_t>((0x10 | n) & 0xFF)
                     : static_cast<std::uint8_t>(((n << 4) | 1) & 0xFF);
  for (int i = 0; i < n; ++i) {
    const int start = kStripSpan * i;
    const int span = i < length / kStripSpan ? kStripSpan : length % kStripSpan;
    Strip s;
    if (wide) {
      // The view walks from the right end of the frame to its left end.
      s = {start, 0, span, h, static_cast<std::uint16_t>(std::max(0, w - kStripSpan * (i + 1))), 0};
    } else {
      s = {0, start, w, span, 0, static_cast<std::uint16_t>(std::min(start, h - kStripSpan))};
    }
    plan.strips.push_back(s);
  }
  return plan;
}

std::vector<std::uint8_t> encodeFrameHeader(const FramePlan& plan) {
  return {static_cast<std::uint8_t>(plan.layout ^ kLayoutMask),
          static_cast<std::uint8_t>(plan.strips.size() & 0xFF), 0, 0};
}

std::vector<std::uint8_t> encodeStripRecord(const Strip& strip) {
  return {static_cast<std::uint8_t>(strip.viewX & 0xFF), static_cast<std::uint8_t>(strip.viewX >> 8),
          static_cast<std::uint8_t>(strip.viewY & 0xFF), static_cast<std::uint8_t>(strip.viewY >> 8),
          0, 0, 0, 0};
}

}  // namespace packer
