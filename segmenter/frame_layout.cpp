#include "segmenter/frame_layout.h"

#include <cstdint>
#include <fstream>

namespace segmenter {

int getEffectType(int width, int height) {
  if (width > 248 && height > 248) return kTooLarge;
  if (width <= 247 && height <= 247) return kNoEffect;
  if (width > kWindow) return kPushLeft;
  return kPushDown;
}

int getFirstHorizontalPosition(int width) {
  // A narrow picture is centred; a wide one first shows its right-hand end.
  return width <= kWindow - 1 ? (kWindow - width) / 2 : kWindow - width;
}

int getFirstVerticalPosition(int height) { return height <= kWindow - 1 ? (kWindow - height) / 2 : 0; }

int getPngSize(const std::filesystem::path& file, const std::string& name, int* width, int* height,
               std::ostream& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    out << "getPngSize:can not open " << name << "...\n";
    return -1;
  }
  unsigned char head[64];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) {
    out << "can not read png buffer\n";
    return -1;
  }
  auto field = [&head](int at) {
    std::uint32_t v = std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 |
                      std::uint32_t{head[at + 2]} << 8 | head[at + 3];
    return static_cast<std::int32_t>(v);
  };
  *width = field(16);
  *height = field(20);
  out << "file:" << name << " width:" << *width << " height:" << *height << "\n";
  return 0;
}

}  // namespace segmenter
