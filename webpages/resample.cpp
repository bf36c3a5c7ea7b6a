// The separable Lanczos-3 resampler of picture.h. Each output row is made
// in two passes: down, over whole input rows, into one row of floats that
// stays in the cache; then across that row. The sums are the same in the
// same order whatever the processor, so the pixels are too.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "webpages/picture.h"
#include "webpages/vector_clones.h"

// The vector helpers below are inlined within this file, so the calling
// convention GCC warns of for eight-float vectors is never crossed.
#pragma GCC diagnostic ignored "-Wpsabi"

// What scaleRows calls is built into each of its copies.
#define INTO_CALLER inline __attribute__((always_inline))

namespace webpages {
namespace {

typedef float Lanes __attribute__((vector_size(16)));
typedef float Lanes8 __attribute__((vector_size(32)));
typedef int Ints8 __attribute__((vector_size(32)));
typedef std::uint8_t Bytes32 __attribute__((vector_size(32)));

double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The taps of one dimension: for output i, `count[i]` weights starting at
// input `first[i]`, stored at weights[i * stride].
struct Taps {
  std::vector<int> first, count;
  std::vector<float> weights;
  int stride = 0;
};

Taps tapsFor(int in, int out) {
  const double scale = static_cast<double>(out) / in;
  const double widen = scale < 1.0 ? 1.0 / scale : 1.0;
  const double support = 3.0 * widen;
  Taps taps;
  // A whole number of eight-float vectors, the weights past `count` zero:
  // one channel is summed eight taps at a time.
  taps.stride = (static_cast<int>(std::ceil(support)) * 2 + 2 + 7) / 8 * 8;
  taps.first.resize(out);
  taps.count.resize(out);
  taps.weights.assign(static_cast<std::size_t>(out) * taps.stride, 0.0f);
  std::vector<double> w(taps.stride);
  for (int i = 0; i < out; ++i) {
    const double centre = (i + 0.5) / scale;
    int lo = static_cast<int>(std::floor(centre - support + 0.5));
    int hi = static_cast<int>(std::floor(centre + support + 0.5));
    lo = std::max(lo, 0);
    hi = std::min(hi, in);
    hi = std::min(hi, lo + taps.stride);
    double sum = 0;
    for (int j = lo; j < hi; ++j) {
      w[j - lo] = lanczos3((j + 0.5 - centre) / widen);
      sum += w[j - lo];
    }
    taps.first[i] = lo;
    taps.count[i] = hi - lo;
    // The weights sum to one, so a flat area stays exactly flat up to the
    // edges, where the taps beyond the picture are left out.
    for (int j = 0; j < hi - lo; ++j) taps.weights[static_cast<std::size_t>(i) * taps.stride + j] =
        static_cast<float>(w[j] / sum);
  }
  return taps;
}

INTO_CALLER std::uint8_t toByte(float v) {
  if (v <= 0.0f) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v + 0.5f);
}

// toByte of eight sums at once, into out[0 .. 8).
INTO_CALLER void storeBytes(Lanes8 v, std::uint8_t* out) {
  const Lanes8 zero = {}, top = zero + 255.0f;
  v = v > zero ? v : zero;
  v = v < top ? v : top;
  // The low byte of each 32-bit lane, which GCC does in a few shuffles
  // where a conversion to a vector of bytes takes one lane at a time.
  const Bytes32 lanes = reinterpret_cast<Bytes32>(__builtin_convertvector(v + 0.5f, Ints8));
  const Bytes32 low = __builtin_shuffle(lanes, Bytes32{0, 4, 8, 12, 16, 20, 24, 28});
  std::memcpy(out, &low, 8);
}

INTO_CALLER Lanes8 load8(const float* p) {
  Lanes8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The pass down: sum[i] = the rows' samples weighted by w, summed in the
// order of the rows, over the whole row at once (which the compiler
// vectorises).
INTO_CALLER void sumDown(const Image& source, const float* w, int first, int count, std::size_t inRow, float* sum) {
  {
    const std::uint8_t* in = source.row(first);
    const float w0 = w[0];
    for (std::size_t i = 0; i < inRow; ++i) sum[i] = w0 * static_cast<float>(in[i]);
  }
  for (int j = 1; j < count; ++j) {
    const std::uint8_t* in = source.row(first + j);
    const float wj = w[j];
    for (std::size_t i = 0; i < inRow; ++i) sum[i] += wj * static_cast<float>(in[i]);
  }
}

// The eight lanes of one output sample's sum across: lane k holds taps k,
// k + 8, ... added in order; taps past `count` weigh nothing and are left
// out, which changes no sum (adding a zero product can only turn -0 to 0).
INTO_CALLER Lanes8 lanesAcross(const float* w, const float* p, int count) {
  Lanes8 total = load8(w) * load8(p);
  if (count > 8) {
    total += load8(w + 8) * load8(p + 8);
    for (int j = 16; j < count; j += 8) total += load8(w + j) * load8(p + j);
  }
  return total;
}

// The lanes of one sample added as ((t0 + t4) + (t1 + t5)) + ((t2 + t6) +
// (t3 + t7)), for eight samples at once: the lanes are paired across the
// eight vectors by shuffles, the additions stay those of one sample.
INTO_CALLER Lanes8 addLanes(const Lanes8 (&t)[8]) {
  const Ints8 low = {0, 1, 2, 3, 8, 9, 10, 11}, high = {4, 5, 6, 7, 12, 13, 14, 15};
  const Ints8 even = {0, 2, 4, 6, 8, 10, 12, 14}, odd = {1, 3, 5, 7, 9, 11, 13, 15};
  Lanes8 a[4];
  // a[k]: (t0 + t4), (t1 + t5), (t2 + t6), (t3 + t7) of samples 2k, 2k + 1.
  for (int k = 0; k < 4; ++k) {
    a[k] = __builtin_shuffle(t[2 * k], t[2 * k + 1], low) + __builtin_shuffle(t[2 * k], t[2 * k + 1], high);
  }
  // b[k]: the first and second halves' sums of samples 4k .. 4k + 3.
  Lanes8 b[2];
  for (int k = 0; k < 2; ++k) {
    b[k] = __builtin_shuffle(a[2 * k], a[2 * k + 1], even) + __builtin_shuffle(a[2 * k], a[2 * k + 1], odd);
  }
  return __builtin_shuffle(b[0], b[1], even) + __builtin_shuffle(b[0], b[1], odd);
}

// The pass across the row of sums into one output row of one channel.
INTO_CALLER void sumAcrossGrey(const Taps& across, const float* sum, int width, std::uint8_t* row) {
  const float* weights = across.weights.data();
  const std::size_t stride = static_cast<std::size_t>(across.stride);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    Lanes8 t[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      t[k] = lanesAcross(weights + (x + k) * stride, sum + across.first[x + k], across.count[x + k]);
    }
    storeBytes(addLanes(t), row + x);
  }
  for (; x < width; ++x) {
    const Lanes8 t = lanesAcross(weights + x * stride, sum + across.first[x], across.count[x]);
    row[x] = toByte(((t[0] + t[4]) + (t[1] + t[5])) + ((t[2] + t[6]) + (t[3] + t[7])));
  }
}

// The same for RGB: four lanes at once, the fourth (the next pixel's red)
// unused.
INTO_CALLER void sumAcrossRgb(const Taps& across, const float* sum, int width, std::uint8_t* row) {
  for (int x = 0; x < width; ++x) {
    const float* wx = across.weights.data() + static_cast<std::size_t>(x) * across.stride;
    const float* p = sum + static_cast<std::size_t>(across.first[x]) * 3;
    const int n = across.count[x];
    Lanes total = {0, 0, 0, 0};
    for (int j = 0; j < n; ++j) {
      Lanes v;
      std::memcpy(&v, p + j * 3, sizeof v);
      total += wx[j] * v;
    }
    row[x * 3] = toByte(total[0]);
    row[x * 3 + 1] = toByte(total[1]);
    row[x * 3 + 2] = toByte(total[2]);
  }
}

// The two passes over every output row, built also for the processors of
// the last ten years (eight floats a vector instead of four).
WEBPAGES_VECTOR_CLONES bool scaleRows(const Image& source, const Taps& across, const Taps& down, float* sum,
                                       Image& result, const Cancel& cancel) {
  const std::size_t inRow = static_cast<std::size_t>(source.width) * source.channels;
  for (int y = 0; y < result.height; ++y) {
    // Each output row sums the input rows of its taps: a shrinking frame's
    // rows cost several of its own, so they are counted at a finer step.
    if (y % (kRowsBetweenChecks / 8) == 0 && cancel()) return false;
    sumDown(source, down.weights.data() + static_cast<std::size_t>(y) * down.stride, down.first[y], down.count[y],
            inRow, sum);
    if (source.channels == 1) {
      sumAcrossGrey(across, sum, result.width, result.row(y));
    } else {
      sumAcrossRgb(across, sum, result.width, result.row(y));
    }
  }
  return true;
}

}  // namespace

Image resample(const Image& source, int width, int height) {
  Image result;
  std::vector<float> middle;
  resampleInto(source, width, height, &result, &middle);
  return result;
}

bool resampleInto(const Image& source, int width, int height, Image* out, std::vector<float>* scratch,
                  const Cancel& cancel) {
  if (width == source.width && height == source.height) {
    *out = source;
    return true;
  }
  const int c = source.channels;
  const Taps across = tapsFor(source.width, width);
  const Taps down = tapsFor(source.height, height);
  const std::size_t inRow = static_cast<std::size_t>(source.width) * c;
  // Zeros after the row: read (and unused, or weighted 0) by the last
  // pixel's four lanes or by the last taps of one channel.
  std::vector<float>& middle = *scratch;
  middle.resize(inRow + static_cast<std::size_t>(across.stride));
  std::fill(middle.begin() + static_cast<std::ptrdiff_t>(inRow), middle.end(), 0.0f);
  Image& result = *out;
  result.width = width;
  result.height = height;
  result.channels = c;
  result.pixels.resize(static_cast<std::size_t>(width) * height * c);
  return scaleRows(source, across, down, middle.data(), result, cancel);
}

}  // namespace webpages
