#include "normaliser/resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#include <utility>
#include <vector>

namespace normaliser {

GdPixelRows::GdPixelRows(gdImagePtr im) : im_(im) {
  for (int c = 0; c < gdMaxColors; ++c) {
    colours_[c] = gdTrueColorAlpha(im->red[c], im->green[c], im->blue[c],
                                   im->transparent == c ? gdAlphaTransparent : im->alpha[c]);
  }
}

const int* GdPixelRows::row(int y, int* scratch) const {
  if (gdImageTrueColor(im_)) return im_->tpixels[y];
  const unsigned char* indices = im_->pixels[y];
  for (int x = 0; x < width(); ++x) scratch[x] = colours_[indices[x]];
  return scratch;
}

int GdPixelRows::outside() const { return gdImageTrueColor(im_) ? 0 : colours_[0]; }

namespace {

// One source row or column that a target pixel covers, and how much of it.
struct Tap {
  int index;
  float portion;
};

// The taps of every target row (or column) along one axis, in the order
// libgd visits them: taps[first[i]] .. taps[first[i + 1] - 1] for target i.
struct AxisTaps {
  std::vector<int> first;
  std::vector<Tap> taps;
};

// The arithmetic below is libgd's, step for step and type for type (float
// positions, a double 1.0 where libgd writes 1.0): a different rounding of
// one portion changes a pixel, and a pixel changes the frame.
AxisTaps axisTaps(int targetSize, int sourceSize) {
  AxisTaps axis;
  axis.first.reserve(static_cast<std::size_t>(targetSize) + 1);
  for (int t = 0; t < targetSize; ++t) {
    axis.first.push_back(static_cast<int>(axis.taps.size()));
    const float s1 = static_cast<float>(t) * static_cast<float>(sourceSize) / static_cast<float>(targetSize);
    const float s2 = static_cast<float>(t + 1) * static_cast<float>(sourceSize) / static_cast<float>(targetSize);
    float s = s1;
    do {
      float portion;
      if (floorf(s) == floorf(s1)) {
        portion = static_cast<float>(1.0 - (s - floorf(s)));
        if (portion > s2 - s1) portion = s2 - s1;
        s = floorf(s);
      } else if (s == floorf(s2)) {
        portion = s2 - floorf(s2);
      } else {
        portion = 1.0f;
      }
      axis.taps.push_back({static_cast<int>(s), portion});
      s = static_cast<float>(s + 1.0);
    } while (s < s2);
  }
  axis.first.push_back(static_cast<int>(axis.taps.size()));
  return axis;
}

bool inside(const AxisTaps& axis, int size) {
  for (const Tap& tap : axis.taps) {
    if (tap.index < 0 || tap.index >= size) return false;
  }
  return true;
}

// The four running sums of one target pixel, in the order libgd keeps
// them apart: blue, green and red weighted by how opaque the pixel is,
// alpha by its portion alone. Each lane is added to exactly as libgd adds
// to its float, so four at a time gives the same sums as one at a time.
#if defined(__SSE2__) || defined(_M_X64)
struct Sums {
  __m128 lanes = _mm_setzero_ps();
  void add(int p, float alphaFactor, float contribution) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(p), zero), zero);
    lanes = _mm_add_ps(lanes, _mm_mul_ps(_mm_cvtepi32_ps(bytes),
                                         _mm_set_ps(contribution, alphaFactor, alphaFactor, alphaFactor)));
  }
  void get(float* red, float* green, float* blue, float* alpha) const {
    alignas(16) float v[4];
    _mm_store_ps(v, lanes);
    *blue = v[0];
    *green = v[1];
    *red = v[2];
    *alpha = v[3];
  }
};
#else
struct Sums {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  void add(int p, float alphaFactor, float contribution) {
    r += static_cast<float>(gdTrueColorGetRed(p)) * alphaFactor;
    g += static_cast<float>(gdTrueColorGetGreen(p)) * alphaFactor;
    b += static_cast<float>(gdTrueColorGetBlue(p)) * alphaFactor;
    a += static_cast<float>(gdTrueColorGetAlpha(p)) * contribution;
  }
  void get(float* red, float* green, float* blue, float* alpha) const {
    *red = r;
    *green = g;
    *blue = b;
    *alpha = a;
  }
};
#endif

// libgd's last steps for one target pixel, from its four running sums and
// the sums of the alpha factors and of the contributions.
int finishPixel(float red, float green, float blue, float alpha, float alphaSum, float contribSum) {
  // libgd keeps the sum of the portions twice, as its pixel count and as
  // the sum of contributions; the two are the same additions.
  const float spixels = contribSum;
  if (spixels != 0.0f) {
    red /= spixels;
    green /= spixels;
    blue /= spixels;
    alpha /= spixels;
  }
  if (alphaSum != 0.0f) {
    if (contribSum != 0.0f) alphaSum /= contribSum;
    red /= alphaSum;
    green /= alphaSum;
    blue /= alphaSum;
  }
  // Rounded in double and stored back in float, as libgd does.
  red = red >= 255.5 ? 255.0f : static_cast<float>(red + 0.5);
  blue = blue >= 255.5 ? 255.0f : static_cast<float>(blue + 0.5);
  green = green >= 255.5 ? 255.0f : static_cast<float>(green + 0.5);
  alpha = alpha >= gdAlphaMax + 0.5 ? static_cast<float>(gdAlphaMax) : static_cast<float>(alpha + 0.5);
  return gdTrueColorAlpha(static_cast<int>(red), static_cast<int>(green), static_cast<int>(blue),
                          static_cast<int>(alpha));
}

// An opaque pixel is stored as libgd's blending would leave it; one that
// is not goes through libgd, which blends it onto dst.
void storePixel(gdImagePtr dst, int x, int y, int colour) {
  if (gdTrueColorGetAlpha(colour) == gdAlphaOpaque && gdImageTrueColor(dst)) {
    dst->tpixels[y][x] = colour;
  } else {
    gdImageSetPixel(dst, x, y, colour);
  }
}

// libgd's weighted average for one target pixel; pixel(row tap, column
// tap) gives the source pixel under the two taps.
template <typename Pixel>
int averagePixel(const Tap* rowFirst, const Tap* rowEnd, const Tap* columnFirst, const Tap* columnEnd,
                 const Pixel& pixel) {
  Sums sums;
  float alphaSum = 0.0f, contribSum = 0.0f;
  for (const Tap* r = rowFirst; r != rowEnd; ++r) {
    for (const Tap* c = columnFirst; c != columnEnd; ++c) {
      const float contribution = c->portion * r->portion;
      const int p = pixel(r, c);
      const float alphaFactor = static_cast<float>(gdAlphaMax - gdTrueColorGetAlpha(p)) * contribution;
      sums.add(p, alphaFactor, contribution);
      alphaSum += alphaFactor;
      contribSum += contribution;
    }
  }
  float red, green, blue, alpha;
  sums.get(&red, &green, &blue, &alpha);
  return finishPixel(red, green, blue, alpha, alphaSum, contribSum);
}

#if defined(__SSE2__) || defined(_M_X64)
// The column taps of four neighbouring target pixels side by side, one
// lane each: slot j holds each pixel's j-th tap. A pixel with fewer taps
// than the others gets taps of portion 0 on its first column at the end;
// they add +0.0 to sums that are never negative, which leaves them as they
// are, so each lane still adds exactly what libgd adds for its pixel.
struct ColumnQuad {
  std::size_t first;  // the quad's first slot in QuadTaps::portions
  std::size_t slots;
};

struct QuadTaps {
  std::vector<ColumnQuad> quads;
  std::vector<std::array<float, 4>> portions;
  std::vector<std::array<std::size_t, 4>> offsets;  // byte offsets in a row
};

QuadTaps quadTaps(const AxisTaps& columns, int targetSize, int bpp) {
  QuadTaps q;
  for (int x0 = 0; x0 < targetSize; x0 += 4) {
    std::size_t slots = 0;
    for (int x = x0; x < x0 + 4 && x < targetSize; ++x) {
      const auto n = static_cast<std::size_t>(columns.first[static_cast<std::size_t>(x) + 1] -
                                              columns.first[static_cast<std::size_t>(x)]);
      slots = std::max(slots, n);
    }
    q.quads.push_back({q.portions.size(), slots});
    for (std::size_t j = 0; j < slots; ++j) {
      std::array<float, 4> portion{};
      std::array<std::size_t, 4> offset{};
      for (int k = 0; k < 4 && x0 + k < targetSize; ++k) {
        const auto first = static_cast<std::size_t>(columns.first[static_cast<std::size_t>(x0 + k)]);
        const auto end = static_cast<std::size_t>(columns.first[static_cast<std::size_t>(x0 + k) + 1]);
        const Tap& tap = columns.taps[first + j < end ? first + j : first];
        if (first + j < end) portion[static_cast<std::size_t>(k)] = tap.portion;
        offset[static_cast<std::size_t>(k)] = static_cast<std::size_t>(tap.index) * static_cast<std::size_t>(bpp);
      }
      q.portions.push_back(portion);
      q.offsets.push_back(offset);
    }
  }
  return q;
}

// Four source pixels kept as bytes: red, green and blue of each in its lane
// (for grey, the grey three times).
template <int bpp>
void loadQuad(const std::uint8_t* line, const std::array<std::size_t, 4>& offset, __m128* red, __m128* green,
              __m128* blue) {
  if constexpr (bpp == 3) {
    // Put together in registers: four stores and one wide load of them
    // would stall on every tap.
    const auto load = [&](std::size_t k) {
      std::uint32_t v;
      std::memcpy(&v, line + offset[k], 4);
      return _mm_cvtsi32_si128(static_cast<int>(v));
    };
    const __m128i p = _mm_unpacklo_epi64(_mm_unpacklo_epi32(load(0), load(1)), _mm_unpacklo_epi32(load(2), load(3)));
    const __m128i byte = _mm_set1_epi32(0xFF);
    *red = _mm_cvtepi32_ps(_mm_and_si128(p, byte));
    *green = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 8), byte));
    *blue = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 16), byte));
  } else {
    const auto load = [&](std::size_t k) { return _mm_cvtsi32_si128(line[offset[k]]); };
    *red = *green = *blue =
        _mm_cvtepi32_ps(_mm_unpacklo_epi64(_mm_unpacklo_epi32(load(0), load(1)), _mm_unpacklo_epi32(load(2), load(3))));
  }
}

// resampleInto for a source of opaque pixels kept as bytes with every tap
// inside it, four target pixels at a time. The sums are libgd's, added in
// its order: every pixel's alpha is 0, so each alpha factor is gdAlphaMax
// times the contribution and the sum of the alphas stays 0. The pixels are
// read straight from the decoded rows, without building rows of ints.
template <int bpp>
void resampleOpaque(gdImagePtr dst, const PixelRows& src, const AxisTaps& columns, const AxisTaps& rows) {
  const int dstW = gdImageSX(dst);
  const int dstH = gdImageSY(dst);
  std::vector<const std::uint8_t*> lines(static_cast<std::size_t>(src.height()));
  int channels = 0;
  for (int y = 0; y < src.height(); ++y) lines[static_cast<std::size_t>(y)] = src.opaqueSamples(y, &channels);
  const QuadTaps quads = quadTaps(columns, dstW, bpp);
  const __m128 opaque = _mm_set1_ps(static_cast<float>(gdAlphaMax - 0));

  for (int y = 0; y < dstH; ++y) {
    const Tap* rowFirst = rows.taps.data() + rows.first[static_cast<std::size_t>(y)];
    const Tap* rowEnd = rows.taps.data() + rows.first[static_cast<std::size_t>(y) + 1];
    for (std::size_t g = 0; g < quads.quads.size(); ++g) {
      const ColumnQuad& quad = quads.quads[g];
      __m128 red = _mm_setzero_ps(), green = _mm_setzero_ps(), blue = _mm_setzero_ps();
      __m128 alphaSum = _mm_setzero_ps(), contribSum = _mm_setzero_ps();
      for (const Tap* r = rowFirst; r != rowEnd; ++r) {
        const std::uint8_t* line = lines[static_cast<std::size_t>(r->index)];
        const __m128 rowPortion = _mm_set1_ps(r->portion);
        for (std::size_t j = quad.first; j != quad.first + quad.slots; ++j) {
          const __m128 contribution = _mm_mul_ps(_mm_loadu_ps(quads.portions[j].data()), rowPortion);
          const __m128 alphaFactor = _mm_mul_ps(opaque, contribution);
          __m128 r8, g8, b8;
          loadQuad<bpp>(line, quads.offsets[j], &r8, &g8, &b8);
          red = _mm_add_ps(red, _mm_mul_ps(r8, alphaFactor));
          green = _mm_add_ps(green, _mm_mul_ps(g8, alphaFactor));
          blue = _mm_add_ps(blue, _mm_mul_ps(b8, alphaFactor));
          alphaSum = _mm_add_ps(alphaSum, alphaFactor);
          contribSum = _mm_add_ps(contribSum, contribution);
        }
      }
      alignas(16) float v[5][4];
      _mm_store_ps(v[0], red);
      _mm_store_ps(v[1], green);
      _mm_store_ps(v[2], blue);
      _mm_store_ps(v[3], alphaSum);
      _mm_store_ps(v[4], contribSum);
      for (int k = 0; k < 4; ++k) {
        const int x = static_cast<int>(g) * 4 + k;
        if (x >= dstW) break;
        storePixel(dst, x, y, finishPixel(v[0][k], v[1][k], v[2][k], 0.0f, v[3][k], v[4][k]));
      }
    }
  }
}
#endif

}  // namespace

void resampleInto(gdImagePtr dst, const PixelRows& src) {
  const int dstW = gdImageSX(dst);
  const int dstH = gdImageSY(dst);
  const int srcW = src.width();
  const int srcH = src.height();
  const AxisTaps columns = axisTaps(dstW, srcW);
  const AxisTaps rows = axisTaps(dstH, srcH);
  // Rounding can put a tap just outside a source of millions of pixels on a
  // side; libgd then reads its outside pixel there.
  const bool allInside = inside(columns, srcW) && inside(rows, srcH);
#if defined(__SSE2__) || defined(_M_X64)
  int channels = 0;
  if (allInside && gdImageTrueColor(dst) && src.opaqueSamples(0, &channels)) {
    if (channels == 3) return resampleOpaque<3>(dst, src, columns, rows);
    if (channels == 1) return resampleOpaque<1>(dst, src, columns, rows);
  }
#endif

  // The rows under one target row, built once for the whole row.
  std::vector<std::vector<int>> scratch;
  std::vector<const int*> lines;
  int lastIndex = -1;
  for (int y = 0; y < dstH; ++y) {
    const Tap* rowFirst = rows.taps.data() + rows.first[static_cast<std::size_t>(y)];
    const Tap* rowEnd = rows.taps.data() + rows.first[static_cast<std::size_t>(y) + 1];
    // The last source row of one target row is mostly the first of the
    // next: it is built once, its buffer moved to the front.
    const std::size_t held = lines.size();
    const int heldIndex = held > 0 ? lastIndex : -1;
    const int* heldLine = held > 0 ? lines.back() : nullptr;
    lines.clear();
    for (const Tap* r = rowFirst; r != rowEnd; ++r) {
      const std::size_t k = lines.size();
      if (scratch.size() <= k) scratch.emplace_back(static_cast<std::size_t>(srcW));
      if (k == 0 && r->index == heldIndex && heldLine) {
        std::swap(scratch[0], scratch[held - 1]);  // the line's pointer stays valid
        lines.push_back(heldLine);
        continue;
      }
      lines.push_back(r->index >= 0 && r->index < srcH ? src.row(r->index, scratch[k].data()) : nullptr);
    }
    lastIndex = (rowEnd - 1)->index;
    for (int x = 0; x < dstW; ++x) {
      const Tap* columnFirst = columns.taps.data() + columns.first[static_cast<std::size_t>(x)];
      const Tap* columnEnd = columns.taps.data() + columns.first[static_cast<std::size_t>(x) + 1];
      int colour;
      if (allInside) {
        colour = averagePixel(rowFirst, rowEnd, columnFirst, columnEnd, [&](const Tap* r, const Tap* c) {
          return lines[static_cast<std::size_t>(r - rowFirst)][c->index];
        });
      } else {
        colour = averagePixel(rowFirst, rowEnd, columnFirst, columnEnd, [&](const Tap* r, const Tap* c) {
          const int* line = lines[static_cast<std::size_t>(r - rowFirst)];
          return line && c->index >= 0 && c->index < srcW ? line[c->index] : src.outside();
        });
      }
      storePixel(dst, x, y, colour);
    }
  }
}

}  // namespace normaliser
