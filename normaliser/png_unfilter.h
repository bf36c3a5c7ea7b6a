#pragma once

#include <cstddef>
#include <cstdint>

namespace normaliser {

// Bytes after the end of a row that the filters may read (never write): a
// pixel of one to four bytes is read as four.
inline constexpr std::size_t kUnfilterSlack = 3;

// Undoes the filter of one PNG row in place: cur holds the row's `bytes`
// filtered bytes (the filter type byte not among them), prev the row above
// already unfiltered (zeros above the first row), bpp the bytes a pixel
// (bytes a multiple of it).
// False for a filter type that does not exist.
// REQUIRES: kUnfilterSlack bytes after the ends of cur and prev can be read.
bool unfilterRow(std::uint8_t filter, std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes,
                 std::size_t bpp);

// The same byte by byte as the filters are defined, which unfilterRow falls
// back to for pixels of other sizes and on processors without the vector
// kernels.
bool unfilterRowPlain(std::uint8_t filter, std::uint8_t* cur, const std::uint8_t* prev, std::size_t bytes,
                      std::size_t bpp);

// The same for a whole picture: `height` rows of `stride` bytes, each its
// filter type byte and then its bytes. Two rows at a time where both wait
// on their left neighbours, which takes about the time of one. False for a
// filter type that does not exist (with the rows before it undone).
// `above`, when given, is the unfiltered row above the first (its bytes,
// kUnfilterSlack readable after them): a picture can be undone a band of
// rows at a time.
// REQUIRES: kUnfilterSlack bytes after the last row can be read.
bool unfilterRows(std::uint8_t* rows, std::size_t stride, std::size_t height, std::size_t bpp,
                  const std::uint8_t* above = nullptr);

}  // namespace normaliser
