#include "normaliser/png_unfilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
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

template <std::size_t bpp>
void averageRow(std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes) {
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i < bytes; i += bpp) {
    a = _mm_add_epi8(loadWide(cur + i), _mm_srli_epi16(_mm_add_epi16(a, loadWide(prev + i)), 1));
    storeWide<bpp>(cur + i, a);
  }
}

using Lanes16 = short __attribute__((vector_size(16)));

// The predictor nearest to a + b - c, the ties going to a, then b, then c,
// is with lo = min(a, b), hi = max(a, b) and t = 3c - (a + b):
// hi when t <= lo, else lo when hi <= t, else c. From a to the choice that
// is two steps (min or max and t, then the comparisons) where the
// definition's distances take five. Each candidate has x added before the
// choice, so that the choice is the last step.
template <std::size_t bpp>
inline __attribute__((always_inline)) void paethRowBody(std::uint8_t* cur, const std::uint8_t* prev,
                                                        std::size_t bytes) {
  Lanes16 a = {}, c = {};
  for (std::size_t i = 0; i < bytes; i += bpp) {
    const auto b = reinterpret_cast<Lanes16>(loadWide(prev + i));
    const auto x = loadWide(cur + i);
    const Lanes16 lo = reinterpret_cast<Lanes16>(_mm_min_epi16(__m128i(a), __m128i(b)));
    const Lanes16 hi = reinterpret_cast<Lanes16>(_mm_max_epi16(__m128i(a), __m128i(b)));
    const Lanes16 t = (c + c + c - b) - a;
    const auto plus = [&](Lanes16 v) { return reinterpret_cast<Lanes16>(_mm_add_epi8(x, __m128i(v))); };
    a = t <= lo ? plus(hi) : hi <= t ? plus(lo) : plus(c);
    c = b;
    storeWide<bpp>(cur + i, __m128i(a));
  }
}

NORMALISER_BLEND_CLONES void paethRow1(std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes) {
  paethRowBody<1>(cur, prev, bytes);
}
NORMALISER_BLEND_CLONES void paethRow2(std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes) {
  paethRowBody<2>(cur, prev, bytes);
}
NORMALISER_BLEND_CLONES void paethRow3(std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes) {
  paethRowBody<3>(cur, prev, bytes);
}
NORMALISER_BLEND_CLONES void paethRow4(std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes) {
  paethRowBody<4>(cur, prev, bytes);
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
constexpr RowFilter kPaethRows[] = {paethRow1, paethRow2, paethRow3, paethRow4};
#endif

}  // namespace

bool unfilterRow(std::uint8_t filter, std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes,
                 std::size_t bpp) {
#ifdef NORMALISER_UNFILTER_SSE2
  const bool vector = bpp >= 1 && bpp <= 4;
#endif
  switch (filter) {
    case 0:
      return true;
    case 1:
#ifdef NORMALISER_UNFILTER_SSE2
      if (vector) return kSubRows[bpp - 1](cur, prev, bytes), true;
#endif
      subRowPlain(cur, bytes, bpp);
      return true;
    case 2:
      upRow(cur, prev, bytes);
      return true;
    case 3:
#ifdef NORMALISER_UNFILTER_SSE2
      if (vector) return kAverageRows[bpp - 1](cur, prev, bytes), true;
#endif
      averageRowPlain(cur, prev, bytes, bpp);
      return true;
    case 4:
#ifdef NORMALISER_UNFILTER_SSE2
      if (vector) return kPaethRows[bpp - 1](cur, prev, bytes), true;
#endif
      paethRowPlain(cur, prev, bytes, bpp);
      return true;
    default:
      return false;
  }
}

}  // namespace normaliser
