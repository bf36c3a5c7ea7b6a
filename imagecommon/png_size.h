#pragma once
// The size a PNG states in its header, as vexmo and the builder read it:
// the fields at bytes 16 to 23 (big-endian) of the first 64 bytes, the
// signature not checked. Header-only, so that every program may use it.

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "fileio/byte_order.h"

namespace imagecommon {

// Reads the first 64 bytes of `f` (the file called `name` in the line it
// prints): 0 with `width` and `height` set after "file:NAME width:W
// height:H", or -1, the sizes untouched, after "can not read png buffer".
inline int readPngSize(std::FILE* f, const std::string& name, int* width, int* height, std::ostream& log) {
  std::uint8_t head[64];
  if (std::fread(head, 1, sizeof head, f) < sizeof head) {
    log << "can not read png buffer\n";
    return -1;
  }
  const int w = static_cast<int>(fileio::loadBe32(head + 16));
  const int h = static_cast<int>(fileio::loadBe32(head + 20));
  log << "file:" << name << " width:" << w << " height:" << h << "\n";
  *width = w;
  *height = h;
  return 0;
}

}  // namespace imagecommon
