/*
 * Turns a set of chunk files back into one byte sequence and takes that apart into frames, strip
 * positions and GIF data. What joinChunks gives is the input parseMerged expects. parseMerged
 * walks the bytes with three cursors, for the header and size table, the layout table and the GIF
 * records; the strips found in the layout table decide how many records are read. The first
 * mismatch ends the work, and the output may then be partly filled.
 */
#include "packer/reader.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "packer/merge.h"
#include "fileio/byte_order.h"
#include "packer/workspace.h"

namespace packer {
namespace {

// Reads little-endian fields with a bounds check on every one.
class Cursor {
 public:
  // Needs pos <= end <= bytes.size(): left() subtracts unsigned values and would otherwise wrap to
  // a huge number, defeating the bounds checks.
  Cursor(std::span<const std::uint8_t> bytes, std::size_t pos, std::size_t end)
      : bytes_(bytes), pos_(pos), end_(end) {}

  std::size_t pos() const { return pos_; }
  std::size_t left() const { return end_ - pos_; }

  bool u8(std::uint8_t* v) {
    if (left() < 1) return false;
    *v = bytes_[pos_++];
    return true;
  }
  bool u16(std::uint16_t* v) {
    if (left() < 2) return false;
    *v = fileio::loadLe16(bytes_.data() + pos_);
    pos_ += 2;
    return true;
  }
  bool u32(std::uint32_t* v) {
    if (left() < 4) return false;
    *v = fileio::loadLe32(bytes_.data() + pos_);
    pos_ += 4;
    return true;
  }
  // A signed 32-bit field that must not be negative.
  bool count32(std::int32_t* v) {
    std::uint32_t u;
    if (!u32(&u) || u > 0x7FFFFFFFu) return false;
    *v = static_cast<std::int32_t>(u);
    return true;
  }
  bool take(std::size_t n, std::vector<std::uint8_t>* out) {
    // Comparing n with left() before any addition keeps pos_ + n from overflowing. n = 0 succeeds
    // and empties *out.
    if (left() < n) return false;
    out->assign(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_, end_;
};

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Checks that the strips of a frame with count >= 2 follow the wide or the
// tall pattern that its layout byte names, and sets its kind. The positions
// alone fix the frame's long side: w - 240 is the first wide position, h - 240
// the last tall one.
bool classifyLongFrame(PackedFrame& fr) {
  const int n = fr.count;
  // Only the low eight bits are kept: n = 3 gives 0x13 and 0x31, n = 20 gives 0x14 and 0x41. For n
  // = 17 both bytes are 0x11, and the positions decide.
  const auto wideByte = static_cast<std::uint8_t>((0x10 | n) & 0xFF);
  const auto tallByte = static_cast<std::uint8_t>(((n << 4) | 1) & 0xFF);
  bool allYZero = true, allXZero = true;
  for (const auto& s : fr.strips) {
    allYZero = allYZero && s.y == 0;
    allXZero = allXZero && s.x == 0;
  }
  if (fr.layout == wideByte && allYZero && fr.strips[0].x > 0) {
    // A first x of 260 means w = 500, which needs 499 / 240 + 1 = 3 strips in whole numbers. The
    // loop then expects x = 260, 20 and 0, the last one held at the left edge.
    const int w = fr.strips[0].x + kStripSpan;
    if (w < kLongSide || (w - 1) / kStripSpan + 1 != n) return false;
    for (int i = 0; i < n; ++i) {
      const int x = w - kStripSpan * (i + 1);
      if (fr.strips[i].x != (x > 0 ? x : 0)) return false;
    }
    fr.kind = FrameKind::kWide;
    return true;
  }
  if (fr.layout == tallByte && allXZero) {
    // The last y is the one that reveals h: 260 gives 500 and the expected positions 0, 240 and
    // 260. The final strip is pulled back to end at the frame's edge, so it may overlap the one
    // before.
    const int h = fr.strips[n - 1].y + kStripSpan;
    if (h < kLongSide || (h - 1) / kStripSpan + 1 != n) return false;
    for (int i = 0; i < n; ++i) {
      const int y = kStripSpan * i;
      if (fr.strips[i].y != (y < h - kStripSpan ? y : h - kStripSpan)) return false;
    }
    fr.kind = FrameKind::kTall;
    return true;
  }
  return false;
}

bool readFrameEntry(Cursor& c, PackedFrame& fr, std::string* error, int f) {
  const std::string where = "frame " + std::to_string(f);
  std::uint8_t masked, count, z0, z1;
  if (!c.u8(&masked) || !c.u8(&count) || !c.u8(&z0) || !c.u8(&z1)) {
    return fail(error, where + ": frame header runs past the layout table");
  }
  if (z0 || z1) return fail(error, where + ": frame header bytes 2-3 are not zero");
  fr.layout = static_cast<std::uint8_t>(masked ^ kLayoutMask);
  fr.count = count;
  for (int i = 0; i < fr.count; ++i) {
    PackedStrip s;
    std::uint32_t zero;
    if (!c.u16(&s.x) || !c.u16(&s.y) || !c.u32(&zero)) {
      return fail(error, where + ": strip record runs past the layout table");
    }
    if (zero) return fail(error, where + ": strip record bytes 4-7 are not zero");
    fr.strips.push_back(std::move(s));
  }
  bool valid;
  if (fr.count == 0) {
    valid = fr.layout == 0;
    fr.kind = FrameKind::kEmpty;
  } else if (fr.count == 1) {
    valid = fr.layout == 0x11 && fr.strips[0].x == 0 && fr.strips[0].y == 0;
    fr.kind = FrameKind::kSingle;
  } else {
    valid = classifyLongFrame(fr);
  }
  if (!valid) return fail(error, where + ": layout byte, count and positions disagree");
  return true;
}

bool readWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>* out) {
  File f = File::open(path, "rb");
  if (!f) return false;
  out->clear();
  unsigned char buf[65536];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    out->insert(out->end(), buf, buf + n);
    // A short read is either the end or an error, and ferror tells them apart. A file of exactly
    // 65536 bytes takes a second read that returns 0.
    if (n < sizeof buf) return std::ferror(f.get()) == 0;
  }
}

}  // namespace

bool joinChunks(const std::filesystem::path& dir, std::vector<std::uint8_t>* merged,
                std::string* error) {
  std::vector<std::uint8_t> chunk;
  if (!readWholeFile(dir / chunkName(0), &chunk)) return fail(error, chunkName(0) + ": cannot read");
  if (chunk.size() < 16) return fail(error, chunkName(0) + ": shorter than the header");
  // The count sits right after the 4-byte magic, which is not compared here but in parseMerged.
  // The range check below keeps a damaged count from driving the loop.
  const std::uint32_t k = fileio::loadLe32(chunk.data() + 4);
  if (k < 1 || k > chunkCount(kMaxMergedSize)) return fail(error, "chunk count out of range");

  merged->clear();
  for (std::uint32_t i = 0; i < k; ++i) {
    const std::string name = chunkName(static_cast<int>(i));
    const bool last = i + 1 == k;
    // Chunk 0 is already loaded. When a later file does not open, chunk still holds the bytes of
    // the one before, which is why a missing last chunk needs the clear().
    if (i > 0 && !readWholeFile(dir / name, &chunk)) {
      std::error_code ec;
      if (!last || std::filesystem::exists(dir / name, ec)) return fail(error, name + ": cannot read");
      chunk.clear();  // the empty last chunk is not published
    }
    // The last chunk has to be short of a full one: chunkCount adds 1 after dividing, so a full
    // last chunk means that the header's count is too small.
    if (last ? chunk.size() >= static_cast<std::size_t>(kChunkSize)
             : chunk.size() != static_cast<std::size_t>(kChunkSize)) {
      return fail(error, name + ": holds " + std::to_string(chunk.size()) + " bytes");
    }
    merged->insert(merged->end(), chunk.begin(), chunk.end());
  }
  return true;
}

bool parseMerged(std::span<const std::uint8_t> bytes, PackedComic* comic, std::string* error) {
  *comic = PackedComic{};
  if (bytes.size() > static_cast<std::size_t>(kMaxMergedSize)) return fail(error, "longer than 2 GiB");
  Cursor c(bytes, 0, bytes.size());
  std::vector<std::uint8_t> magic;
  if (!c.take(4, &magic) || !std::equal(magic.begin(), magic.end(), kMagic)) {
    return fail(error, "no " + std::string(kMagic, sizeof kMagic) + " magic");
  }
  std::int32_t frameCount;
  if (!c.count32(&comic->chunkCount) || !c.count32(&comic->layoutLength) || !c.count32(&frameCount)) {
    return fail(error, "header cut short or negative");
  }
  if (comic->chunkCount != chunkCount(static_cast<std::int64_t>(bytes.size()))) {
    return fail(error, "chunk count " + std::to_string(comic->chunkCount) + " does not fit length " +
                           std::to_string(bytes.size()));
  }
  // Checked before resize, so a damaged count can't ask for more frames than the remaining bytes
  // could list. Dividing left() avoids a multiplication that might overflow.
  if (static_cast<std::size_t>(frameCount) > c.left() / 4) return fail(error, "size table cut short");
  comic->frames.resize(static_cast<std::size_t>(frameCount));
  for (auto& fr : comic->frames) {
    if (!c.count32(&fr.size)) return fail(error, "negative size table entry");
  }

  if (static_cast<std::size_t>(comic->layoutLength) > c.left()) {
    return fail(error, "layout table runs past the end");
  }
  const std::size_t layoutEnd = c.pos() + static_cast<std::size_t>(comic->layoutLength);
  // Ends at layoutEnd, so a frame entry with too large a count fails there instead of reading GIF
  // records as strip positions.
  Cursor layout(bytes, c.pos(), layoutEnd);
  for (std::size_t f = 0; f < comic->frames.size(); ++f) {
    if (!readFrameEntry(layout, comic->frames[f], error, static_cast<int>(f))) return false;
  }
  if (layout.left() != 0) return fail(error, "layout table longer than its frame entries");

  Cursor records(bytes, layoutEnd, bytes.size());
  for (std::size_t f = 0; f < comic->frames.size(); ++f) {
    auto& fr = comic->frames[f];
    std::int64_t used = 0;
    for (auto& s : fr.strips) {
      std::int32_t length;
      if (!records.count32(&length) || !records.take(static_cast<std::size_t>(length), &s.gif)) {
        return fail(error, "frame " + std::to_string(f) + ": GIF record runs past the end");
      }
      // A record costs its length field too: GIFs of 100 and 50 bytes make 158. A frame with no
      // strips must have a size of 0.
      used += 4 + static_cast<std::int64_t>(length);
    }
    if (used != fr.size) {
      return fail(error, "frame " + std::to_string(f) + ": size table says " + std::to_string(fr.size) +
                             ", records take " + std::to_string(used));
    }
  }
  if (records.left() != 0) return fail(error, "bytes after the last GIF record");
  return true;
}

}  // namespace packer
