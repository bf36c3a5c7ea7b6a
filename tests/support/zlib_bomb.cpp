#include "support/zlib_bomb.h"

#include <zlib.h>

#include <stdexcept>

namespace testsupport {

// One MiB deflated and fully flushed, so that the dictionary starts afresh
// and every following MiB deflates to the same bytes; then an empty final
// block and the Adler-32 of all the zeros.
std::vector<std::uint8_t> zlibOfZeros(int mib) {
  const std::vector<std::uint8_t> zeros(std::size_t{1} << 20, 0);
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflateInit");
  std::vector<std::uint8_t> first(compressBound(static_cast<uLong>(zeros.size()))), again(first.size());
  const auto pass = [&](std::vector<std::uint8_t>& out) {
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FULL_FLUSH) != Z_OK) throw std::runtime_error("deflate");
    out.resize(out.size() - z.avail_out);
  };
  pass(first);  // with the zlib header
  pass(again);
  deflateEnd(&z);
  std::vector<std::uint8_t> stream = first;
  const uLong oneMib = adler32(adler32(0, nullptr, 0), zeros.data(), static_cast<uInt>(zeros.size()));
  uLong adler = oneMib;
  for (int k = 1; k < mib; ++k) {
    stream.insert(stream.end(), again.begin(), again.end());
    adler = adler32_combine(adler, oneMib, static_cast<z_off_t>(zeros.size()));
  }
  stream.insert(stream.end(), {0x03, 0x00});
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<std::uint8_t>(adler >> shift));
  return stream;
}

}  // namespace testsupport
