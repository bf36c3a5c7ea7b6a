// Hostile PNGs given to the web edition's pictures (brixola-pages, the
// library a publish calls): each is refused as nubra refuses it, before a
// decoder takes the memory of the picture its header claims or inflates
// more image data than that picture can hold.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/zlib_bomb.h"
#include "webpages/picture.h"
#include "webpages/webpages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::TempDir;

void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(Bytes& out, const char* type, const Bytes& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  Bytes named(type, type + 4);
  named.insert(named.end(), body.begin(), body.end());
  out.insert(out.end(), named.begin(), named.end());
  put32(out, static_cast<std::uint32_t>(crc32(0, named.data(), static_cast<uInt>(named.size()))));
}

// The signature and the header of an 8-bit RGB picture.
Bytes head(std::uint32_t w, std::uint32_t h) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  return out;
}

Bytes finished(Bytes file) {
  chunk(file, "IEND", {});
  return file;
}

Bytes deflated(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

struct Hostile {
  const char* name;
  Bytes (*make)();
  const char* says;  // in the message for the author
  long maxMiB;       // peak resident set of brixola-pages
};

const Hostile kHostile[] = {
    // 74 bytes: nothing to decode, but a decoder that trusts the header
    // takes the 256 MiB of its picture before it finds that out.
    {"74 bytes whose header claims 8192 x 8192",
     [] {
       Bytes f = head(8192, 8192);
       chunk(f, "IDAT", Bytes(17, 0));
       return finished(f);
     },
     "PNG画像として読めませんでした", 64},
    {"about 1 MB of image data that inflate to 1 GiB for a 240 x 240 picture",
     [] {
       Bytes f = head(240, 240);
       chunk(f, "IDAT", testsupport::zlibOfZeros(1024));
       return finished(f);
     },
     "PNG画像として読めませんでした", 64},
    {"one row of image data for the largest header allowed",
     [] {
       Bytes f = head(8192, 8192);
       chunk(f, "IDAT", deflated(Bytes(8192 * 3 + 1, 0)));
       return finished(f);
     },
     "PNG画像として読めませんでした", 64},
    // The sides multiplied in 32 or signed 64 bits wrap below the limit.
    {"header of 0xFFFFFFFF x 0xFFFFFFFF",
     [] {
       Bytes f = head(0xFFFFFFFFu, 0xFFFFFFFFu);
       chunk(f, "IDAT", deflated(Bytes(100, 0)));
       return finished(f);
     },
     "大きすぎます", 64},
    {"header of 65536 x 65536",
     [] {
       Bytes f = head(65536, 65536);
       chunk(f, "IDAT", deflated(Bytes(100, 0)));
       return finished(f);
     },
     "大きすぎます", 64},
};

TEST(HostileFrames, AreRefusedByTheirLayoutAtLittleCost) {
  TempDir dir("hostile-frames");
  for (const Hostile& c : kHostile) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.make();
    testsupport::writeBytes(dir / "frame.png", file);
    // In the library, as a publish calls it: refused, with the reason.
    webpages::Image image;
    EXPECT_NE(webpages::decodePng(file, &image), webpages::ReadError::None);
    const auto run = testsupport::runMeasured(PEAK_RSS_PATH, BRIXOLA_PAGES_PATH,
                                              {"--scratch", "pages", "frame.png"}, dir.path());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_LE(run.peakKiB, c.maxMiB * 1024);
    const webpages::Result result = [&] {
      webpages::Settings settings;
      settings.outputFolder = dir / "library";
      settings.durable = false;
      return webpages::makePages({dir / "frame.png"}, settings);
    }();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.failure.find(c.says), std::string::npos) << result.failure;
  }
}

}  // namespace
