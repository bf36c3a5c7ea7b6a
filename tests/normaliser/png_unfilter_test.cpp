#include "normaliser/png_unfilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using normaliser::kUnfilterSlack;
using normaliser::unfilterRow;
using normaliser::unfilterRowPlain;
using normaliser::unfilterRows;

int paethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// What the filter predicts for byte i of a row whose bytes before i are
// already decoded, straight from the definitions.
int predicted(int filter, const Bytes& decoded, const Bytes& prev, std::size_t i, std::size_t bpp) {
  const int a = i >= bpp ? decoded[i - bpp] : 0;
  const int b = prev[i];
  const int c = i >= bpp ? prev[i - bpp] : 0;
  switch (filter) {
    case 1: return a;
    case 2: return b;
    case 3: return (a + b) / 2;
    case 4: return paethPredictor(a, b, c);
    default: return 0;
  }
}

// The row an encoder writes for `decoded` under `filter`.
Bytes filtered(int filter, const Bytes& decoded, const Bytes& prev, std::size_t bpp) {
  Bytes out(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(decoded[i] - predicted(filter, decoded, prev, i, bpp));
  }
  return out;
}

constexpr std::uint8_t kSentinel = 0xA5;

// Runs unfilterRow over `row` under the row above `prev`, each in a buffer
// with the slack the filters may read; "" when it gives `expected` and
// leaves the slack alone.
using RowUnfilter = bool (*)(std::uint8_t, std::uint8_t*, const std::uint8_t*, std::size_t, std::size_t);

std::string unfilterDifference(RowUnfilter unfilter, int filter, const Bytes& row, const Bytes& prev,
                               std::size_t bpp, const Bytes& expected) {
  Bytes cur(row), above(prev);
  cur.resize(row.size() + kUnfilterSlack, kSentinel);
  above.resize(prev.size() + kUnfilterSlack, kSentinel);
  if (!unfilter(static_cast<std::uint8_t>(filter), cur.data(), above.data(), row.size(), bpp)) {
    return "refused";
  }
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (cur[i] != expected[i]) {
      return "byte " + std::to_string(i) + ": " + std::to_string(cur[i]) + " instead of " +
             std::to_string(expected[i]);
    }
  }
  for (std::size_t i = row.size(); i < cur.size(); ++i) {
    if (cur[i] != kSentinel) return "wrote past the row at " + std::to_string(i);
  }
  return "";
}

TEST(UnfilterRow, GivesBackWhatEachFilterEncoded) {
  std::mt19937 random(7);
  // Few distinct values make the ties between predictors common.
  const std::uint8_t fewValues[] = {0, 1, 2, 127, 128, 254, 255};
  const auto randomRow = [&](std::size_t n, bool few) {
    Bytes row(n);
    for (auto& v : row) v = static_cast<std::uint8_t>(few ? fewValues[random() % 7] : random());
    return row;
  };
  for (const std::size_t bpp : {1, 2, 3, 4, 6}) {
    for (const std::size_t width : {1, 2, 5, 37, 200}) {
      for (const bool firstRow : {true, false}) {
        for (const bool few : {false, true}) {
          const std::size_t n = width * bpp;
          const Bytes prev = firstRow ? Bytes(n, 0) : randomRow(n, few);
          const Bytes decoded = randomRow(n, few);
          for (int filter = 0; filter <= 4; ++filter) {
            SCOPED_TRACE("filter " + std::to_string(filter) + ", " + std::to_string(bpp) + " bytes a pixel, " +
                         std::to_string(width) + " wide" + (firstRow ? ", first row" : "") +
                         (few ? ", few values" : ""));
            const Bytes row = filtered(filter, decoded, prev, bpp);
            EXPECT_EQ(unfilterDifference(unfilterRow, filter, row, prev, bpp, decoded), "");
            EXPECT_EQ(unfilterDifference(unfilterRowPlain, filter, row, prev, bpp, decoded), "") << "byte by byte";
          }
        }
      }
    }
  }
}

// A picture as the file holds it, each row its filter type and then its
// filtered bytes, with the slack after it; and the rows it decodes to.
struct FilteredPicture {
  Bytes file;
  Bytes decoded;
};

FilteredPicture filterPicture(const std::vector<int>& filters, const std::vector<Bytes>& rows, std::size_t bpp) {
  FilteredPicture picture;
  Bytes prev(rows.front().size(), 0);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    picture.file.push_back(static_cast<std::uint8_t>(filters[y]));
    const Bytes row = filtered(filters[y], rows[y], prev, bpp);
    picture.file.insert(picture.file.end(), row.begin(), row.end());
    picture.decoded.push_back(static_cast<std::uint8_t>(filters[y]));
    picture.decoded.insert(picture.decoded.end(), rows[y].begin(), rows[y].end());
    prev = rows[y];
  }
  picture.file.insert(picture.file.end(), kUnfilterSlack, kSentinel);
  picture.decoded.insert(picture.decoded.end(), kUnfilterSlack, kSentinel);
  return picture;
}

// Rows are undone two at a time where their filters allow it; every
// sequence of filters, the first row and the last one alone included,
// must give the rows back.
TEST(UnfilterRows, GivesBackEveryRowWhateverTheFiltersAround) {
  std::mt19937 random(11);
  const std::uint8_t fewValues[] = {0, 1, 2, 127, 128, 254, 255};
  for (const std::size_t bpp : {1, 2, 3, 4, 6}) {
    for (const std::size_t width : {1, 2, 3, 37}) {
      for (int picture = 0; picture < 40; ++picture) {
        const bool few = picture % 2 == 1;
        const std::size_t height = 1 + random() % 7;
        std::vector<int> filters(height);
        std::vector<Bytes> rows(height, Bytes(width * bpp));
        for (std::size_t y = 0; y < height; ++y) {
          filters[y] = static_cast<int>(random() % 5);
          for (auto& v : rows[y]) v = static_cast<std::uint8_t>(few ? fewValues[random() % 7] : random());
        }
        FilteredPicture p = filterPicture(filters, rows, bpp);
        std::string kinds;
        for (const int f : filters) kinds += std::to_string(f);
        SCOPED_TRACE(std::to_string(bpp) + " bytes a pixel, " + std::to_string(width) + " wide, filters " + kinds);
        ASSERT_TRUE(unfilterRows(p.file.data(), width * bpp + 1, height, bpp));
        EXPECT_EQ(p.file, p.decoded);
      }
    }
  }
}

TEST(UnfilterRows, RefusesAFilterTypeThatDoesNotExistInAnyRow) {
  for (const std::size_t bad : {0, 1, 2}) {
    std::vector<int> filters = {4, 4, 4};
    FilteredPicture p = filterPicture(filters, std::vector<Bytes>(3, Bytes(6, 9)), 3);
    p.file[bad * 7] = 5;
    EXPECT_FALSE(unfilterRows(p.file.data(), 7, 3, 3)) << "row " << bad;
  }
}

TEST(UnfilterRow, RefusesFilterTypesThatDoNotExist) {
  for (const int filter : {5, 255}) {
    Bytes row(3 + kUnfilterSlack, 1), prev(3 + kUnfilterSlack, 2);
    EXPECT_FALSE(unfilterRow(static_cast<std::uint8_t>(filter), row.data(), prev.data(), 3, 3)) << filter;
    EXPECT_FALSE(unfilterRowPlain(static_cast<std::uint8_t>(filter), row.data(), prev.data(), 3, 3)) << filter;
  }
}

// The Paeth filter for every neighbourhood (a left, b above, c above left)
// in every byte of the pixel: the row above holds each ordered pair (c, b)
// side by side, and the row, decoded, is a single value a.
TEST(UnfilterRow, PaethForEveryNeighbourhood) {
  Bytes pairs;
  for (int c = 0; c < 256; ++c) {
    for (int b = 0; b < 256; ++b) pairs.insert(pairs.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(b)});
  }
  for (const std::size_t bpp : {1, 3, 4}) {
    Bytes prev;
    prev.reserve(pairs.size() * bpp + kUnfilterSlack);
    for (const std::uint8_t v : pairs) prev.insert(prev.end(), bpp, v);
    const std::size_t n = prev.size();
    prev.resize(n + kUnfilterSlack);
    Bytes row(n + kUnfilterSlack);
    for (int a = 0; a < 256; ++a) {
      for (std::size_t i = 0; i < n; ++i) {
        const int left = i >= bpp ? a : 0, aboveLeft = i >= bpp ? prev[i - bpp] : 0;
        row[i] = static_cast<std::uint8_t>(a - paethPredictor(left, prev[i], aboveLeft));
      }
      ASSERT_TRUE(unfilterRow(4, row.data(), prev.data(), n, bpp));
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(row[i], a) << bpp << " bytes a pixel, b = " << int{prev[i]}
                             << ", c = " << (i >= bpp ? int{prev[i - bpp]} : 0);
      }
    }
  }
}

// Paeth-filtered bytes of `decoded` under `prev`, into `out`.
void paethFilter(const Bytes& decoded, const Bytes& prev, std::size_t bpp, std::uint8_t* out) {
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const int a = i >= bpp ? decoded[i - bpp] : 0, c = i >= bpp ? prev[i - bpp] : 0;
    out[i] = static_cast<std::uint8_t>(decoded[i] - paethPredictor(a, prev[i], c));
  }
}

// The same through two rows at a time, in both halves of the pair. Rows
// N hold the pairs (c, b) and rows A decode to a: in N A N N A, the second
// and third rows go together with A the upper row, the last two with A
// the lower one.
TEST(UnfilterRows, PaethForEveryNeighbourhoodInPairsOfRows) {
  const std::size_t bpp = 3;
  Bytes neighbours;
  for (int c = 0; c < 256; ++c) {
    for (int b = 0; b < 256; ++b) {
      neighbours.insert(neighbours.end(), bpp, static_cast<std::uint8_t>(c));
      neighbours.insert(neighbours.end(), bpp, static_cast<std::uint8_t>(b));
    }
  }
  const std::size_t n = neighbours.size(), stride = n + 1;
  Bytes picture(5 * stride + kUnfilterSlack), nUnderN(n), aUnderN(n), nUnderA(n);
  paethFilter(neighbours, neighbours, bpp, nUnderN.data());
  const std::uint8_t filters[] = {0, 4, 4, 4, 4};
  for (int a = 0; a < 256; ++a) {
    const Bytes same(n, static_cast<std::uint8_t>(a));
    paethFilter(same, neighbours, bpp, aUnderN.data());
    paethFilter(neighbours, same, bpp, nUnderA.data());
    const Bytes* rows[] = {&neighbours, &aUnderN, &nUnderA, &nUnderN, &aUnderN};
    for (std::size_t y = 0; y < 5; ++y) {
      picture[y * stride] = filters[y];
      std::copy(rows[y]->begin(), rows[y]->end(), picture.begin() + static_cast<long>(y * stride + 1));
    }
    ASSERT_TRUE(unfilterRows(picture.data(), stride, 5, bpp));
    const Bytes* decoded[] = {&neighbours, &same, &neighbours, &neighbours, &same};
    for (std::size_t y = 0; y < 5; ++y) {
      ASSERT_TRUE(std::equal(decoded[y]->begin(), decoded[y]->end(), picture.begin() + static_cast<long>(y * stride + 1)))
          << "a = " << a << ", row " << y;
    }
  }
}

}  // namespace
