/*
 * Walks two parsed movies in step and puts the first mismatch into words, our value before the
 * reference's. firstDifference settles the header, then takes the tags pair by pair and hands each
 * pair of equal code to one of three helpers, for placements, lossless bitmaps or plain bytes. A
 * helper returns an empty text for equality, which lets the walk go on; any other text gets the
 * tag's index and frame in front and ends it.
 */
#include "swf/compare.h"

#include "swf/tag_codes.h"

namespace swf {
namespace {

std::string position(const Placement& p) {
  if (!p.matrix) return "no matrix";
  return "(" + std::to_string(p.matrix->translateX) + ", " + std::to_string(p.matrix->translateY) + ") twips";
}

// The flags are compared before the other fields because they say which of those are present. The
// first field that differs decides the message.
std::string comparePlacements(const Tag& a, const Tag& b) {
  Placement pa, pb;
  if (!parsePlaceObject2(a.body, &pa)) return "ours cannot be read";
  if (!parsePlaceObject2(b.body, &pb)) return "the reference's cannot be read";
  if (pa.flags != pb.flags) return "flags " + std::to_string(pa.flags) + " instead of " + std::to_string(pb.flags);
  if (pa.depth != pb.depth) return "depth " + std::to_string(pa.depth) + " instead of " + std::to_string(pb.depth);
  if (pa.character != pb.character) {
    return "character " + std::to_string(pa.character.value_or(0)) + " instead of " +
           std::to_string(pb.character.value_or(0));
  }
  if (pa.matrix != pb.matrix) return "matrix " + position(pa) + " instead of " + position(pb);
  // Catches what the parsed fields do not show, such as the same values packed in another way.
  if (a.body != b.body) return "same fields but different bytes";
  return {};
}

// Expects two tags of the same code, as firstDifference has checked; that is why alpha against no
// alpha is not looked at here.
std::string compareBitmaps(const Tag& a, const Tag& b) {
  LosslessBitmap ba, bb;
  std::string error;
  if (!parseLosslessBitmap(a, &ba, &error)) return "ours cannot be read: " + error;
  if (!parseLosslessBitmap(b, &bb, &error)) return "the reference's cannot be read: " + error;
  if (ba.id != bb.id) return "id " + std::to_string(ba.id) + " instead of " + std::to_string(bb.id);
  if (ba.format != bb.format) return "format " + std::to_string(ba.format) + " instead of " + std::to_string(bb.format);
  if (ba.width != bb.width || ba.height != bb.height) {
    return "size " + std::to_string(ba.width) + "x" + std::to_string(ba.height) + " instead of " +
           std::to_string(bb.width) + "x" + std::to_string(bb.height);
  }
  if (ba.tableSize != bb.tableSize) {
    return "colour table of " + std::to_string(ba.tableSize) + " entries instead of " + std::to_string(bb.tableSize);
  }
  auto pa = withoutRowPadding(ba), pb = withoutRowPadding(bb);
  // The index reported counts in the data without row padding, so it is not an offset into the
  // decompressed bytes of the tag.
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    if (pa[i] != pb[i]) return "pixel data differ from byte " + std::to_string(i) + " on";
  }
  if (pa.size() != pb.size()) return "pixel data of different length";
  return {};
}

std::string compareBytes(const Tag& a, const Tag& b) {
  for (std::size_t i = 0; i < a.body.size() && i < b.body.size(); ++i) {
    if (a.body[i] != b.body[i]) return "bytes differ from byte " + std::to_string(i) + " of the body on";
  }
  // Reached only when the shorter body is a prefix of the longer one.
  if (a.body.size() != b.body.size()) {
    return "body of " + std::to_string(a.body.size()) + " bytes instead of " + std::to_string(b.body.size());
  }
  return {};
}

}  // namespace

std::string firstDifference(const ParsedMovie& ours, const ParsedMovie& reference) {
  const auto& a = ours.header;
  const auto& b = reference.header;
  if (a.signature != b.signature) return "signature " + a.signature + " instead of " + b.signature;
  if (a.version != b.version) return "version " + std::to_string(a.version) + " instead of " + std::to_string(b.version);
  if (!(a.frame == b.frame)) return "frame rectangle differs";
  if (a.rate != b.rate) return "frame rate differs";
  if (a.frameCount != b.frameCount) {
    return std::to_string(a.frameCount) + " frames instead of " + std::to_string(b.frameCount);
  }

  int frame = 0;
  // Stops at the end of the shorter list. Differing tag counts are reported only after the common
  // part has matched, so that a tag inserted in the middle is named at its place.
  for (std::size_t i = 0; i < ours.tags.size() && i < reference.tags.size(); ++i) {
    const Tag& ta = ours.tags[i];
    const Tag& tb = reference.tags[i];
    std::string where = "tag " + std::to_string(i) + " (frame " + std::to_string(frame) + ")";
    if (ta.code != tb.code) return where + " is " + tagName(ta.code) + " instead of " + tagName(tb.code);
    std::string difference;
    switch (static_cast<TagCode>(ta.code)) {
      case TagCode::PlaceObject2:
        difference = comparePlacements(ta, tb);
        break;
      case TagCode::DefineBitsLossless:
      case TagCode::DefineBitsLossless2:
        difference = compareBitmaps(ta, tb);
        break;
      default:
        difference = compareBytes(ta, tb);
    }
    if (!difference.empty()) return where + ", " + tagName(ta.code) + ": " + difference;
    // Counted after the comparison, so a ShowFrame belongs to the frame it closes: for a
    // definition, a ShowFrame and a placement the frames named are 0, 0 and 1.
    if (ta.code == static_cast<std::uint16_t>(TagCode::ShowFrame)) ++frame;
  }
  if (ours.tags.size() != reference.tags.size()) {
    return std::to_string(ours.tags.size()) + " tags instead of " + std::to_string(reference.tags.size());
  }
  return {};
}

}  // namespace swf
