// unfilter_bench: CPU time per pixel of undoing each PNG row filter, for
// pixels of 1 to 4 bytes, on a picture of 1200 x 400 whose filtered bytes
// are mostly 0 as in a scan: the rows one at a time (unfilterRow) and the
// picture whole (unfilterRows, which takes two rows of the same kind
// together). Best of 15 runs, in ns of one core's CPU time a pixel.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "normaliser/png_unfilter.h"

namespace {

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr std::size_t kWidth = 1200, kHeight = 400, kRuns = 15;

}  // namespace

int main() {
  const char* names[] = {"none", "sub", "up", "average", "Paeth"};
  std::mt19937 random(1);
  std::printf("filter   bytes a pixel  ns a pixel: rows one at a time  whole picture\n");
  for (int filter = 1; filter <= 4; ++filter) {
    for (std::size_t bpp = 1; bpp <= 4; ++bpp) {
      const std::size_t bytes = kWidth * bpp, stride = bytes + 1;
      std::vector<std::uint8_t> picture(stride * kHeight + normaliser::kUnfilterSlack);
      for (auto& v : picture) v = random() % 7 == 0 ? static_cast<std::uint8_t>(random()) : 0;
      for (std::size_t y = 0; y < kHeight; ++y) picture[y * stride] = static_cast<std::uint8_t>(filter);
      const std::vector<std::uint8_t> zeros(bytes + normaliser::kUnfilterSlack);
      double best[2] = {1e9, 1e9};
      std::vector<std::uint8_t> work;
      for (std::size_t run = 0; run < kRuns; ++run) {
        for (int whole = 0; whole < 2; ++whole) {
          work = picture;
          const double start = cpuSeconds();
          if (whole) {
            normaliser::unfilterRows(work.data(), stride, kHeight, bpp);
          } else {
            const std::uint8_t* prev = zeros.data();
            for (std::size_t y = 0; y < kHeight; ++y) {
              std::uint8_t* row = work.data() + y * stride + 1;
              normaliser::unfilterRow(static_cast<std::uint8_t>(filter), row, prev, bytes, bpp);
              prev = row;
            }
          }
          best[whole] = std::min(best[whole], cpuSeconds() - start);
        }
      }
      const double pixels = static_cast<double>(kWidth * kHeight);
      std::printf("%-8s %13zu %33.2f %14.2f\n", names[filter], bpp, best[0] * 1e9 / pixels, best[1] * 1e9 / pixels);
    }
  }
}
