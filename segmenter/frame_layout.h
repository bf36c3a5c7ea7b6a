#pragma once

#include <filesystem>
#include <ostream>

namespace segmenter {

// The stage: a 240 x 240 viewing window above a 13-pixel control strip.
inline constexpr int kWindow = 240;
inline constexpr int kStageWidth = 240;
inline constexpr int kStageHeight = 253;
// Far outside the stage: items wait here on the display list, out of sight.
inline constexpr int kParkingX = 4096;
inline constexpr int kParkingY = 4096;

enum EffectType {
  kTooLarge = -1,
  kNoEffect = 0,
  kPushLeft = 1,  // wider than the window: scrolls sideways
  kPushDown = 2,  // taller than the window: scrolls upwards
};

int getEffectType(int width, int height);
int getFirstHorizontalPosition(int width);
int getFirstVerticalPosition(int height);

// Width and height from bytes 16 to 23 of the file (the fields of a PNG
// header chunk, big-endian), printing what it finds. 0, or -1 after a line
// saying why.
int getPngSize(const std::filesystem::path& file, const std::string& name, int* width, int* height,
               std::ostream& out);

}  // namespace segmenter
