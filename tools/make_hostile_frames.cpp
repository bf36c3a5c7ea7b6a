// make_hostile_frames FOLDER
// Writes the hostile PNGs the pictures and nubra must refuse cheaply, each
// named for what it is, for bench/hostile_frames_bench.sh.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first, as PNG lengths, dimensions and CRCs and the zlib trailer require:
// 8192 becomes 00 00 20 00.
void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(Bytes& out, const char* type, const Bytes& body) {
  // The length counts the body alone, while the CRC covers type and body, so those two are joined
  // in `named` before the checksum is taken.
  put32(out, static_cast<std::uint32_t>(body.size()));
  Bytes named(type, type + 4);
  named.insert(named.end(), body.begin(), body.end());
  out.insert(out.end(), named.begin(), named.end());
  put32(out, static_cast<std::uint32_t>(crc32(0, named.data(), static_cast<uInt>(named.size()))));
}

// The signature and an 8-bit RGB header of w x h.
Bytes head(std::uint32_t w, std::uint32_t h) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  return out;
}

Bytes deflated(const Bytes& raw) {
  // `size` goes in as the worst-case capacity and comes back from compress2 as the length written,
  // which the resize then trims to.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  out.resize(size);
  return out;
}

// `mib` MiB of zeros as a zlib stream of about a thousandth of that: one
// MiB fully flushed deflates to the same bytes each time.
Bytes zerosDeflated(int mib) {
  const Bytes zeros(std::size_t{1} << 20, 0);
  z_stream z{};
  deflateInit(&z, 9);
  Bytes first(compressBound(static_cast<uLong>(zeros.size()))), again(first.size());
  const auto pass = [&](Bytes& out) {
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // A full flush ends on a byte boundary and forgets earlier data, so the second pass's output
    // can be repeated without further deflating. The first pass differs because it also carries
    // the zlib header.
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
  };
  pass(first);
  pass(again);
  deflateEnd(&z);
  Bytes stream = first;
  const uLong oneMib = adler32(adler32(0, nullptr, 0), zeros.data(), static_cast<uInt>(zeros.size()));
  uLong adler = oneMib;
  // Starts at 1 because `first` already holds one MiB. Combining checksums gives the Adler-32 of
  // the whole run without reading it: 1024 MiB takes 1023 combines.
  for (int k = 1; k < mib; ++k) {
    stream.insert(stream.end(), again.begin(), again.end());
    adler = adler32_combine(adler, oneMib, static_cast<z_off_t>(zeros.size()));
  }
  // No pass used Z_FINISH, so the stream is closed by hand: an empty final block, then the
  // checksum of the uncompressed bytes.
  stream.insert(stream.end(), {0x03, 0x00});
  put32(stream, static_cast<std::uint32_t>(adler));
  return stream;
}

Bytes withData(Bytes file, const Bytes& data) {
  chunk(file, "IDAT", data);
  chunk(file, "IEND", {});
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hostile_frames FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  // Every file is built in memory before the first is written. The first entry's size adds up as
  // signature 8, IHDR 25, IDAT 12 + 17 and IEND 12, which makes 74.
  const struct {
    const char* name;
    Bytes bytes;
  } files[] = {
      {"header-8192x8192-74-bytes.png", withData(head(8192, 8192), Bytes(17, 0))},
      {"idat-1MB-inflating-to-1GiB.png", withData(head(240, 240), zerosDeflated(1024))},
      {"header-8192x8192-one-row.png", withData(head(8192, 8192), deflated(Bytes(8192 * 3 + 1, 0)))},
      {"header-4294967295-squared.png", withData(head(0xFFFFFFFFu, 0xFFFFFFFFu), deflated(Bytes(100, 0)))},
      {"header-65536x65536.png", withData(head(65536, 65536), deflated(Bytes(100, 0)))},
  };
  for (const auto& f : files) {
    std::ofstream out(folder / f.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    // A failed open also shows up here, and files written earlier stay in the folder.
    if (!out) return 1;
  }
  return 0;
}
