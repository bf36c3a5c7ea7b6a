/*
 * Decides from a picture's size whether it stands still or scrolls and where it first appears, and
 * reads that size from a PNG file.
 */
#include "segmenter/frame_layout.h"

#include <cstdio>
#include <memory>

#include "imagecommon/png_size.h"

namespace segmenter {

// 300 x 200 gives kPushLeft, 200 x 300 kPushDown and 300 x 300 kTooLarge.
int getEffectType(int width, int height) {
  if (width > 248 && height > 248) return kTooLarge;
  if (width <= 247 && height <= 247) return kNoEffect;
  if (width > kWindow) return kPushLeft;
  return kPushDown;
}

// A width of 200 gives 20; a width of 300 gives -60.
int getFirstHorizontalPosition(int width) {
  // A narrow picture is centred; a wide one first shows its right-hand end.
  return width <= kWindow - 1 ? (kWindow - width) / 2 : kWindow - width;
}

// A height of 180 gives 30; a tall picture starts with its top edge at 0.
int getFirstVerticalPosition(int height) { return height <= kWindow - 1 ? (kWindow - height) / 2 : 0; }

int getPngSize(const std::filesystem::path& file, const std::string& name, int* width, int* height,
               std::ostream& out) {
  // The pointer closes the file on return, and does not call fclose when the open failed.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) {
    out << "getPngSize:can not open " << name << "...\n";
    return -1;
  }
  return imagecommon::readPngSize(in.get(), name, width, height, out);
}

}  // namespace segmenter
