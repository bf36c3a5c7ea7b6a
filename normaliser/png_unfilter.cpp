#include "normaliser/png_unfilter.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

// The vector kernels use GCC's vector extensions besides SSE2.
#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#define NORMALISER_UNFILTER_SSE2 1
#endif

// The Paeth filter picks between three candidates with two masks: built a
// second time for processors with a blend instruction (SSE4.1, every x86-64
// of the last fifteen years), which makes each choice one step instead of
// three. GCC's vector conditional lets the compiler pick the instructions.
#if defined(NORMALISER_UNFILTER_SSE2) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define NORMALISER_BLEND_CLONES __attribute__((target_clones("sse4.1", "default")))
#else
#define NORMALISER_BLEND_CLONES
#endif

namespace normaliser {

namespace {

// cur[i] += prev[i]: the "up" filter, the one most rows of a scan use.
void upRow(std::uint8_t* cur, const std::uint8_t* prev, std::size_t n) {
  std::size_t i = 0;
#ifdef NORMALISER_UNFILTER_SSE2
  for (; i + 16 <= n; i += 16) {
    const __m128i sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cur + i), sum);
  }
#endif
  for (; i < n; ++i) cur[i] = static_cast<std::uint8_t>(cur[i] + prev[i]);
}

// The filters byte by byte, as they are defined, for pixels of any size.
void subRowPlain(std::uint8_t* cur, std::size_t bytes, std::size_t bpp) {
  for (std::size_t i = bpp; i < bytes; ++i) cur[i] = static_cast<std::uint8_t>(cur[i] + cur[i - bpp]);
}

void averageRowPlain(std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes, std::size_t bpp) {
  for (std::size_t i = 0; i < bpp && i < bytes; ++i) cur[i] = static_cast<std::uint8_t>(cur[i] + (prev[i] >> 1));
  for (std::size_t i = bpp; i < bytes; ++i) {
    cur[i] = static_cast<std::uint8_t>(cur[i] + ((cur[i - bpp] + prev[i]) >> 1));
  }
}

void paethRowPlain(std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes, std::size_t bpp) {
  for (std::size_t i = 0; i < bpp && i < bytes; ++i) cur[i] = static_cast<std::uint8_t>(cur[i] + prev[i]);
  for (std::size_t i = bpp; i < bytes; ++i) {
    const int a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    cur[i] = static_cast<std::uint8_t>(cur[i] + predicted);
  }
}

#ifdef NORMALISER_UNFILTER_SSE2
// A pixel at a time: each pixel depends on the one before, so the time a
// row takes is the length of the chain of steps from one pixel's value to
// the next one's, and the loops keep that chain short. A pixel's bytes
// never depend on each other, so they go through side by side; pixels of
// fewer than four bytes are read as four, and the bytes past the pixel are
// carried along and never stored.

std::uint32_t load4(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The pixel's bytes in the low four 16-bit lanes.
__m128i loadWide(const std::uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(load4(p))), _mm_setzero_si128());
}

template <std::size_t bpp>
void storeBytes(std::uint8_t* p, __m128i bytes) {
  const auto v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
  std::memcpy(p, &v, bpp);
}

template <std::size_t bpp>
void storeWide(std::uint8_t* p, __m128i lanes) {
  storeBytes<bpp>(p, _mm_packus_epi16(lanes, lanes));
}

// In 16-bit lanes of bytes (high bytes zero) _mm_add_epi8 is the sum
// modulo 256, with no mask to apply afterwards.

template <std::size_t bpp>
void subRow(std::uint8_t* cur, std::size_t bytes) {
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i < bytes; i += bpp) {
    a = _mm_add_epi8(a, _mm_cvtsi32_si128(static_cast<int>(load4(cur + i))));
    storeBytes<bpp>(cur + i, a);
  }
}

using Lanes16 = short __attribute__((vector_size(16)));

// The next pixel from the one to its left (a), the one above (b), the one
// above that one (c) and the filtered bytes (x), in 16-bit lanes.
struct AverageStep {
  static __m128i next(__m128i a, __m128i b, __m128i /*c*/, __m128i x) {
    return _mm_add_epi8(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
  }
};

// The predictor nearest to a + b - c, the ties going to a, then b, then c,
// is with lo = min(a, b), hi = max(a, b) and t = 3c - (a + b):
// hi when t <= lo, else lo when hi <= t, else c. From a to the choice that
// is two steps (min or max and t, then the comparisons) where the
// definition's distances take five. Each candidate has x added before the
// choice, so that the choice is the last step.
struct PaethStep {
  static inline __attribute__((always_inline)) __m128i next(__m128i a, __m128i b, __m128i c, __m128i x) {
    const auto lo = reinterpret_cast<Lanes16>(_mm_min_epi16(a, b));
    const auto hi = reinterpret_cast<Lanes16>(_mm_max_epi16(a, b));
    const Lanes16 c16 = reinterpret_cast<Lanes16>(c);
    const Lanes16 t = (c16 + c16 + c16 - reinterpret_cast<Lanes16>(b)) - reinterpret_cast<Lanes16>(a);
    const auto plus = [x](__m128i v) { return reinterpret_cast<Lanes16>(_mm_add_epi8(x, v)); };
    return __m128i(t <= lo ? plus(__m128i(hi)) : hi <= t ? plus(__m128i(lo)) : plus(c));
  }
};

template <std::size_t bpp, class Step>
inline __attribute__((always_inline)) void chainedRow(std::uint8_t* cur, const std::uint8_t* prev,
                                                      std::size_t bytes) {
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  for (std::size_t i = 0; i < bytes; i += bpp) {
    const __m128i b = loadWide(prev + i);
    a = Step::next(a, b, c, loadWide(cur + i));
    c = b;
    storeWide<bpp>(cur + i, a);
  }
}

template <std::size_t bpp>
void averageRow(std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes) {
  chainedRow<bpp, AverageStep>(cur, prev, bytes);
}

template <std::size_t bpp>
NORMALISER_BLEND_CLONES void paethRow(std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes) {
  chainedRow<bpp, PaethStep>(cur, prev, bytes);
}

// Two rows that both wait on their left neighbours go through one chain:
// the upper row's pixel i in the low four lanes and the lower row's pixel
// i - 2 in the high four, whose pixel above is then two steps old and off
// the chain. The upper row can be a "sub" row, which is Paeth over zeros.
template <std::size_t bpp, class Step, bool upperIsSub>
inline __attribute__((always_inline)) void chainedRowPair(std::uint8_t* upper, std::uint8_t* lower,
                                                          const std::uint8_t* prev, std::size_t bytes) {
  const std::size_t width = bytes / bpp;
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero, older = zero;  // older: the result two steps back
  const auto step = [&](std::size_t i, auto upperPixel, auto lowerPixel) __attribute__((always_inline)) {
    __m128i xUpper = zero, xLower = zero, bUpper = zero;
    if constexpr (decltype(upperPixel)::value) {
      xUpper = _mm_cvtsi32_si128(static_cast<int>(load4(upper + i * bpp)));
      if constexpr (!upperIsSub) bUpper = _mm_cvtsi32_si128(static_cast<int>(load4(prev + i * bpp)));
    }
    if constexpr (decltype(lowerPixel)::value) {
      xLower = _mm_cvtsi32_si128(static_cast<int>(load4(lower + (i - 2) * bpp)));
    }
    const __m128i x = _mm_unpacklo_epi8(_mm_unpacklo_epi32(xUpper, xLower), zero);
    const __m128i b = _mm_unpacklo_epi64(_mm_unpacklo_epi8(bUpper, zero), older);
    older = a;
    a = Step::next(a, b, c, x);
    c = b;
    const __m128i out = _mm_packus_epi16(a, a);
    if constexpr (decltype(upperPixel)::value) storeBytes<bpp>(upper + i * bpp, out);
    if constexpr (decltype(lowerPixel)::value) storeBytes<bpp>(lower + (i - 2) * bpp, _mm_srli_epi64(out, 32));
  };
  // Until the lower row starts its lanes stay 0, as left of its first pixel.
  constexpr std::true_type yes;
  constexpr std::false_type no;
  std::size_t i = 0;
  for (; i < 2 && i < width; ++i) step(i, yes, no);
  for (; i < 2; ++i) step(i, no, no);
  for (; i < width; ++i) step(i, yes, yes);
  for (; i < width + 2; ++i) step(i, no, yes);
}

template <std::size_t bpp>
void averageRowPair(std::uint8_t* upper, std::uint8_t* lower, const std::uint8_t* prev, std::size_t bytes) {
  chainedRowPair<bpp, AverageStep, false>(upper, lower, prev, bytes);
}

template <std::size_t bpp, bool upperIsSub>
NORMALISER_BLEND_CLONES void paethRowPair(std::uint8_t* upper, std::uint8_t* lower, const std::uint8_t* prev,
                                          std::size_t bytes) {
  chainedRowPair<bpp, PaethStep, upperIsSub>(upper, lower, prev, bytes);
}

using RowFilter = void (*)(std::uint8_t*, const std::uint8_t*, std::size_t);

// The kernels by pixel size, index bpp - 1.
constexpr RowFilter kSubRows[] = {
    [](std::uint8_t* cur, const std::uint8_t*, std::size_t n) { subRow<1>(cur, n); },
    [](std::uint8_t* cur, const std::uint8_t*, std::size_t n) { subRow<2>(cur, n); },
    [](std::uint8_t* cur, const std::uint8_t*, std::size_t n) { subRow<3>(cur, n); },
    [](std::uint8_t* cur, const std::uint8_t*, std::size_t n) { subRow<4>(cur, n); },
};
constexpr RowFilter kAverageRows[] = {averageRow<1>, averageRow<2>, averageRow<3>, averageRow<4>};
constexpr RowFilter kPaethRows[] = {paethRow<1>, paethRow<2>, paethRow<3>, paethRow<4>};

using RowPairFilter = void (*)(std::uint8_t*, std::uint8_t*, const std::uint8_t*, std::size_t);
constexpr RowPairFilter kAverageRowPairs[] = {averageRowPair<1>, averageRowPair<2>, averageRowPair<3>,
                                              averageRowPair<4>};
constexpr RowPairFilter kPaethRowPairs[] = {paethRowPair<1, false>, paethRowPair<2, false>,
                                            paethRowPair<3, false>, paethRowPair<4, false>};
constexpr RowPairFilter kSubPaethRowPairs[] = {paethRowPair<1, true>, paethRowPair<2, true>,
                                               paethRowPair<3, true>, paethRowPair<4, true>};

// Undoes the filters of two rows together when their kinds allow it; false
// (and nothing done) otherwise.
bool unfilterRowPair(std::uint8_t upperFilter, std::uint8_t lowerFilter, std::uint8_t* upper,
                     std::uint8_t* lower, const std::uint8_t* prev, std::size_t bytes, std::size_t bpp) {
  if (bpp < 1 || bpp > 4) return false;
  const RowPairFilter* kernels = nullptr;
  if (upperFilter == 4 && lowerFilter == 4) kernels = kPaethRowPairs;
  if (upperFilter == 1 && lowerFilter == 4) kernels = kSubPaethRowPairs;
  if (upperFilter == 3 && lowerFilter == 3) kernels = kAverageRowPairs;
  if (!kernels) return false;
  kernels[bpp - 1](upper, lower, prev, bytes);
  return true;
}
#else
bool unfilterRowPair(std::uint8_t, std::uint8_t, std::uint8_t*, std::uint8_t*, const std::uint8_t*, std::size_t,
                     std::size_t) {
  return false;
}
#endif

}  // namespace

bool unfilterRowPlain(std::uint8_t filter, std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes,
                      std::size_t bpp) {
  switch (filter) {
    case 0: return true;
    case 1: return subRowPlain(cur, bytes, bpp), true;
    case 2: return upRow(cur, prev, bytes), true;
    case 3: return averageRowPlain(cur, prev, bytes, bpp), true;
    case 4: return paethRowPlain(cur, prev, bytes, bpp), true;
    default: return false;
  }
}

bool unfilterRow(std::uint8_t filter, std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes,
                 std::size_t bpp) {
#ifdef NORMALISER_UNFILTER_SSE2
  if (bpp >= 1 && bpp <= 4) {
    switch (filter) {
      case 1: return kSubRows[bpp - 1](cur, prev, bytes), true;
      case 3: return kAverageRows[bpp - 1](cur, prev, bytes), true;
      case 4: return kPaethRows[bpp - 1](cur, prev, bytes), true;
      default: break;
    }
  }
#endif
  return unfilterRowPlain(filter, cur, prev, bytes, bpp);
}

bool unfilterRows(std::uint8_t* rows, std::size_t stride, std::size_t height, std::size_t bpp,
                  const std::uint8_t* above) {
  const std::size_t bytes = stride - 1;
  const std::vector<std::uint8_t> zeros(above ? 0 : bytes + kUnfilterSlack);
  const std::uint8_t* prev = above ? above : zeros.data();
  for (std::size_t y = 0; y < height;) {
    std::uint8_t* row = rows + y * stride;
    if (y + 1 < height && unfilterRowPair(row[0], row[stride], row + 1, row + stride + 1, prev, bytes, bpp)) {
      prev = row + stride + 1;
      y += 2;
      continue;
    }
    if (!unfilterRow(row[0], row + 1, prev, bytes, bpp)) return false;
    prev = row + 1;
    ++y;
  }
  return true;
}

}  // namespace normaliser
