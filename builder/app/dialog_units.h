#pragma once
// Dialog units: the template's positions and sizes scale with the dialog
// font, a quarter of its average character width across and an eighth of its
// height down.

#include <string_view>

namespace builder::app {

struct DialogBaseUnits {
  int x = 0;  // average character width in pixels
  int y = 0;  // character height in pixels
};

// The average width as the classic dialog manager takes it: the width of the
// 52 letters A-Z a-z, halved per letter pair and rounded.
int averageCharWidth(int widthOfAlphabet);
inline constexpr std::string_view kAverageWidthSample =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// v * base / divisor, rounded to the nearest pixel (halves away from zero).
int scaleDialogUnits(int v, int base, int divisor);
inline int dialogUnitsToPixelsX(int v, DialogBaseUnits base) { return scaleDialogUnits(v, base.x, 4); }
inline int dialogUnitsToPixelsY(int v, DialogBaseUnits base) { return scaleDialogUnits(v, base.y, 8); }

}  // namespace builder::app
