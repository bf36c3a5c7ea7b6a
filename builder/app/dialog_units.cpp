/*
 * Works in integers only, with the product held in 64 bits so that it cannot overflow.
 */
#include "builder/app/dialog_units.h"

#include <cstdint>

namespace builder::app {

int averageCharWidth(int widthOfAlphabet) { return (widthOfAlphabet / 26 + 1) / 2; }

int scaleDialogUnits(int v, int base, int divisor) {
  if (divisor == 0) return 0;
  const std::int64_t num = static_cast<std::int64_t>(v) * base;
  const std::int64_t half = divisor / 2;
  // For 7 * 6 / 4, (42 + 2) / 4 gives 11; -42 gives -11.
  const std::int64_t r = num >= 0 ? (num + half) / divisor : (num - half) / divisor;
  return static_cast<int>(r);
}

}  // namespace builder::app
