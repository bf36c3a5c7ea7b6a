// Hostile PNGs given to the real nubra: each must be over within a second
// of CPU time and a bounded peak of memory, whether nubra's own reader or libgd's would
// decode the picture, and a refused one leaves the output file as it was.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::TempDir;

void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk whose length field says `claimed` (its true length when 0).
void chunk(Bytes& out, const char* type, const Bytes& body, std::uint32_t claimed = 0) {
  put32(out, claimed ? claimed : static_cast<std::uint32_t>(body.size()));
  Bytes named(type, type + 4);
  named.insert(named.end(), body.begin(), body.end());
  out.insert(out.end(), named.begin(), named.end());
  put32(out, static_cast<std::uint32_t>(crc32(0, named.data(), static_cast<uInt>(named.size()))));
}

Bytes deflated(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

// The signature and an 8-bit RGB header. Not interlaced, nubra reads the
// picture itself; interlaced, it hands the file to libgd.
Bytes head(std::uint32_t w, std::uint32_t h, bool interlaced) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
  chunk(out, "IHDR", ihdr);
  return out;
}

// Zero rows of a w x h RGB picture, with `extra` zero bytes after them.
Bytes zeroRows(std::uint32_t w, std::uint32_t h, std::size_t extra = 0) {
  return Bytes(std::size_t{h} * (std::size_t{w} * 3 + 1) + extra, 0);
}

Bytes end(Bytes file) {
  chunk(file, "IEND", {});
  return file;
}

struct Hostile {
  const char* name;
  Bytes (*make)(bool interlaced);
  const char* said;  // when refused before any decoder: nubra's line, naming why; else null
  long maxMiB;   // peak resident set of the nubra process
};

const Hostile kHostile[] = {
    {"tEXt length 0x7fffffff in a 141-byte file",
     [](bool i) {
       Bytes f = head(240, 240, i);
       const std::string text = "Comment";
       Bytes body(text.begin(), text.end());
       body.resize(141 - f.size() - 12, 'x');
       chunk(f, "tEXt", body, 0x7FFFFFFF);
       return f;
     },
     "damaged image: a chunk runs past the end of the file", 64},
    {"IDAT that runs past the end",
     [](bool i) {
       Bytes f = head(240, 240, i);
       chunk(f, "IDAT", deflated(zeroRows(240, 240)), 1u << 30);
       return f;
     },
     "damaged image: a chunk runs past the end of the file", 64},
    {"header of 100000 x 100000",
     [](bool i) {
       Bytes f = head(100000, 100000, i);
       chunk(f, "IDAT", deflated(zeroRows(100, 1)));
       return end(f);
     },
     "too many pixels: 100000 x 100000, at most 67108864", 64},
    {"largest header allowed, with one row of data",
     [](bool i) {
       Bytes f = head(8192, 8192, i);
       chunk(f, "IDAT", deflated(zeroRows(8192, 1)));
       return end(f);
     },
     "damaged image: more or less data than a picture of its size holds", 64},
    {"zlib bomb: 64 MiB inflated for a 240 x 240 picture",
     [](bool i) {
       Bytes f = head(240, 240, i);
       chunk(f, "IDAT", deflated(zeroRows(240, 240, std::size_t{64} << 20)));
       return end(f);
     },
     nullptr, 64},
    {"image data far beyond what the picture needs",
     [](bool i) {
       Bytes f = head(240, 240, i);
       Bytes noise(1 << 20);
       for (std::size_t k = 0; k < noise.size(); ++k) noise[k] = static_cast<std::uint8_t>(k * 2654435761u >> 13);
       chunk(f, "IDAT", noise);
       return end(f);
     },
     "damaged image: more or less data than a picture of its size holds", 64},
    {"60000 empty IDAT chunks",
     [](bool i) {
       Bytes f = head(240, 240, i);
       for (int k = 0; k < 60000; ++k) chunk(f, "IDAT", {});
       chunk(f, "IDAT", deflated(zeroRows(240, 240)));
       return end(f);
     },
     nullptr, 64},
    {"300000 empty IDAT chunks",
     [](bool i) {
       Bytes f = head(240, 240, i);
       for (int k = 0; k < 300000; ++k) chunk(f, "IDAT", {});
       return end(f);
     },
     "damaged image: more or less data than a picture of its size holds", 64},
    {"zTXt that inflates to 64 MiB",
     [](bool i) {
       Bytes f = head(240, 240, i);
       Bytes body = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
       const Bytes bomb = deflated(Bytes(std::size_t{64} << 20, 'a'));
       body.insert(body.end(), bomb.begin(), bomb.end());
       chunk(f, "zTXt", body);
       chunk(f, "IDAT", deflated(zeroRows(240, 240)));
       return end(f);
     },
     nullptr, 64},
    {"one tEXt chunk of 9 MB",
     [](bool i) {
       Bytes f = head(240, 240, i);
       chunk(f, "tEXt", Bytes(9000000, 'x'));
       chunk(f, "IDAT", deflated(zeroRows(240, 240)));
       return end(f);
     },
     "damaged image: more or less data than a picture of its size holds", 64},
    {"three tEXt chunks of 6 MB",
     [](bool i) {
       Bytes f = head(240, 240, i);
       for (int k = 0; k < 3; ++k) chunk(f, "tEXt", Bytes(6000000, 'x'));
       chunk(f, "IDAT", deflated(zeroRows(240, 240)));
       return end(f);
     },
     "damaged image: more or less data than a picture of its size holds", 64},
};

TEST(Nubra, HostilePngsCostLittleTimeAndMemory) {
  TempDir dir;
  const Bytes previous = {'k', 'e', 'e', 'p'};
  for (const Hostile& c : kHostile) {
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (interlaced ? ", through libgd" : ", through nubra's own reader"));
      testsupport::writeBytes(dir / "in.png", c.make(interlaced));
      testsupport::writeBytes(dir / "out.png", previous);
      const auto run =
          testsupport::runMeasured(PEAK_RSS_PATH, NUBRA_PATH, {"out.png", "in.png", "256", "240", "c"}, dir.path());
      EXPECT_LE(run.peakKiB, c.maxMiB * 1024);
      EXPECT_LT(run.cpuSeconds, 1.0);  // CPU time: the shared machine's load does not count
      if (c.said) {
        EXPECT_EQ(run.output, std::string(c.said) + "\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(testsupport::readBytes(dir / "out.png"), previous);
      } else {
        EXPECT_NE(run.status, 255) << "nubra was killed";
      }
    }
  }
}

}  // namespace
