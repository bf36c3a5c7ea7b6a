/*
 * Decodes SWF movies for comparing and dumping them. parseMovie inflates a compressed file if
 * needed and splits it into a header and tags, whose bodies are copies and so outlive the input.
 * The other functions decode one tag or a piece of its body on demand: describeTag calls the
 * placement and bitmap parsers for its details, and the records that buttonActions finds can go to
 * describeActions. The parsers work on a local value and fill their output only on success.
 */
#include "swf/reader.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "swf/action/action_code.h"
#include "fileio/byte_order.h"
#include "swf/bit_reader.h"
#include "swf/tag_codes.h"

namespace swf {
namespace {

bool fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// Two digits a byte without separators. Input beyond the limit ends in "...", so that a cut dump
// can't be taken for a whole one.
std::string hex(std::span<const std::uint8_t> bytes, std::size_t limit = 64) {
  std::string text;
  char two[4];
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    text += two;
  }
  if (bytes.size() > limit) text += "...";
  return text;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  // Unsigned, because where char is signed a byte such as 0xe9 would be negative and get escaped
  // as a control byte.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Gives null for a code without a case here; describeActions then prints the code as a number.
const char* actionName(std::uint8_t code) {
  using action::ActionCode;
  switch (static_cast<ActionCode>(code)) {
    case ActionCode::NextFrame: return "NextFrame";
    case ActionCode::PrevFrame: return "PrevFrame";
    case ActionCode::Play: return "Play";
    case ActionCode::Stop: return "Stop";
    case ActionCode::ToggleQuality: return "ToggleQuality";
    case ActionCode::StopSounds: return "StopSounds";
    case ActionCode::Add: return "Add";
    case ActionCode::Subtract: return "Subtract";
    case ActionCode::Multiply: return "Multiply";
    case ActionCode::Divide: return "Divide";
    case ActionCode::Equals: return "Equals";
    case ActionCode::Less: return "Less";
    case ActionCode::And: return "And";
    case ActionCode::Or: return "Or";
    case ActionCode::Not: return "Not";
    case ActionCode::StringEquals: return "StringEquals";
    case ActionCode::StringLength: return "StringLength";
    case ActionCode::StringExtract: return "StringExtract";
    case ActionCode::Pop: return "Pop";
    case ActionCode::ToInteger: return "ToInteger";
    case ActionCode::GetVariable: return "GetVariable";
    case ActionCode::SetVariable: return "SetVariable";
    case ActionCode::SetTarget2: return "SetTarget2";
    case ActionCode::StringAdd: return "StringAdd";
    case ActionCode::GetProperty: return "GetProperty";
    case ActionCode::SetProperty: return "SetProperty";
    case ActionCode::CloneSprite: return "CloneSprite";
    case ActionCode::RemoveSprite: return "RemoveSprite";
    case ActionCode::Trace: return "Trace";
    case ActionCode::StartDrag: return "StartDrag";
    case ActionCode::EndDrag: return "EndDrag";
    case ActionCode::StringLess: return "StringLess";
    case ActionCode::RandomNumber: return "RandomNumber";
    case ActionCode::MBStringLength: return "MBStringLength";
    case ActionCode::CharToAscii: return "CharToAscii";
    case ActionCode::AsciiToChar: return "AsciiToChar";
    case ActionCode::GetTime: return "GetTime";
    case ActionCode::MBStringExtract: return "MBStringExtract";
    case ActionCode::MBCharToAscii: return "MBCharToAscii";
    case ActionCode::MBAsciiToChar: return "MBAsciiToChar";
    case ActionCode::GotoFrame: return "GotoFrame";
    case ActionCode::GetURL: return "GetURL";
    case ActionCode::WaitForFrame: return "WaitForFrame";
    case ActionCode::SetTarget: return "SetTarget";
    case ActionCode::GotoLabel: return "GotoLabel";
    case ActionCode::WaitForFrame2: return "WaitForFrame2";
    case ActionCode::Push: return "Push";
    case ActionCode::Jump: return "Jump";
    case ActionCode::GetURL2: return "GetURL2";
    case ActionCode::If: return "If";
    case ActionCode::Call: return "Call";
    case ActionCode::GotoFrame2: return "GotoFrame2";
    case ActionCode::End: return "End";
  }
  return nullptr;
}

}  // namespace

// Handles the fixed 8-byte header first, then frame size, rate and frame count, then tags up to
// the first End, which is kept in the list. Bytes after End are not looked at.
bool parseMovie(std::span<const std::uint8_t> file, ParsedMovie* movie, std::string* error) {
  if (file.size() < 8) return fail(error, "file shorter than an SWF header");
  std::string signature(file.begin(), file.begin() + 3);
  if (signature != "FWS" && signature != "CWS") return fail(error, "no SWF signature");
  ParsedMovie result;
  result.header.signature = signature;
  result.header.version = file[3];
  result.header.fileLength = fileio::loadLe32(file.data() + 4);

  std::vector<std::uint8_t> inflated;
  std::span<const std::uint8_t> data = file;
  if (signature == "CWS") {
    // The length comes from the file and sizes an allocation, so it is bounded first. Below 8, the
    // subtraction for the body length would wrap around.
    if (result.header.fileLength < 8 || result.header.fileLength > (512u << 20)) {
      return fail(error, "implausible length of a compressed file");
    }
    // With the 8 header bytes copied in front, both kinds of file have the same layout from here
    // on, and tag offsets count from the start of the uncompressed movie.
    inflated.assign(file.begin(), file.begin() + 8);
    inflated.resize(result.header.fileLength);
    uLongf length = result.header.fileLength - 8;
    // Both tests are needed: a body longer than stated makes uncompress fail for lack of room, but
    // a shorter one succeeds and shows only in length.
    if (uncompress(inflated.data() + 8, &length, file.data() + 8, static_cast<uLong>(file.size() - 8)) != Z_OK ||
        length != result.header.fileLength - 8) {
      return fail(error, "compressed body does not inflate to the stated length");
    }
    data = inflated;
  } else if (result.header.fileLength != file.size()) {
    return fail(error, "header says " + std::to_string(result.header.fileLength) + " bytes, file has " +
                           std::to_string(file.size()));
  }

  BitReader in(data.subspan(8));
  result.header.frame = readRect(in);
  result.header.rate = in.readU16();
  result.header.frameCount = in.readU16();
  if (!in.ok()) return fail(error, "header is truncated");

  std::size_t base = 8;
  for (;;) {
    if (in.remaining() == 0) return fail(error, "no End tag");
    Tag tag;
    tag.offset = base + in.position();
    std::uint16_t codeAndLength = in.readU16();
    // The upper 10 bits are the code, the lower 6 the length: 0x0243 is code 9 with a 3-byte body.
    // Length 63 means the real one follows in 32 bits.
    tag.code = codeAndLength >> 6;
    std::uint32_t length = codeAndLength & 63u;
    if (length == 63) {
      // Remembered separately, because the long form may also carry a short body, which the body
      // size alone would not show.
      tag.longHeader = true;
      length = in.readU32();
    }
    if (!in.ok() || length > in.remaining()) {
      return fail(error, "tag " + std::to_string(result.tags.size()) + " (" + tagName(tag.code) +
                             ") runs past the end of the file");
    }
    auto rest = in.rest();
    tag.body.assign(rest.begin(), rest.begin() + length);
    in.skip(length);
    result.tags.push_back(std::move(tag));
    if (result.tags.back().code == static_cast<std::uint16_t>(TagCode::End)) break;
  }
  *movie = std::move(result);
  return true;
}

// Reads the optional fields in the order they have in the tag, each only if its flag is set.
// Fields after the matrix are left unread.
bool parsePlaceObject2(std::span<const std::uint8_t> body, Placement* placement) {
  BitReader in(body);
  Placement p;
  p.flags = in.readU8();
  p.depth = in.readU16();
  if (p.flags & kPlaceHasCharacter) p.character = in.readU16();
  if (p.flags & kPlaceHasMatrix) p.matrix = readMatrix(in);
  if (!in.ok()) return false;
  *placement = p;
  return true;
}

// Works out from the header how many bytes table and rows must take and accepts only data that
// inflates to exactly that. A colour-mapped 5x3 bitmap with 2 colours and no alpha needs 2 * 3
// table bytes plus 3 rows of 8, so 30.
bool parseLosslessBitmap(const Tag& tag, LosslessBitmap* bitmap, std::string* error) {
  if (tag.code != static_cast<std::uint16_t>(TagCode::DefineBitsLossless) &&
      tag.code != static_cast<std::uint16_t>(TagCode::DefineBitsLossless2)) {
    return fail(error, "not a lossless bitmap");
  }
  BitReader in(tag.body);
  LosslessBitmap b;
  b.alpha = tag.code == static_cast<std::uint16_t>(TagCode::DefineBitsLossless2);
  b.id = in.readU16();
  b.format = in.readU8();
  b.width = in.readU16();
  b.height = in.readU16();
  std::size_t tableBytes = 0, rowBytes = 0;
  if (b.format == kBitmapColourMapped) {
    // Stored as the number of colours less one, so a byte covers 1 to 256.
    b.tableSize = in.readU8() + 1;
    tableBytes = static_cast<std::size_t>(b.tableSize) * (b.alpha ? 4 : 3);
    // Rounds a row of one-byte indices up to a multiple of 4: width 5 takes 8 bytes, width 8 stays
    // 8. withoutRowPadding must use the same stride.
    rowBytes = (std::size_t{b.width} + 3) & ~std::size_t{3};
  } else if (b.format == kBitmapArgb) {
    rowBytes = std::size_t{b.width} * 4;
  } else {
    return fail(error, "bitmap format " + std::to_string(b.format) + " not supported");
  }
  if (!in.ok()) return fail(error, "bitmap header truncated");
  // Inflating is for checking movies; a header claiming more is damage.
  if (tableBytes + rowBytes * b.height > (256u << 20)) return fail(error, "bitmap larger than 256 MiB");
  uLongf expected = static_cast<uLongf>(tableBytes + rowBytes * b.height);
  b.raw.resize(expected);
  auto compressed = in.rest();
  uLongf length = expected;
  int status = uncompress(b.raw.data(), &length, compressed.data(), static_cast<uLong>(compressed.size()));
  if (status != Z_OK || length != expected) return fail(error, "bitmap data does not inflate to its size");
  *bitmap = std::move(b);
  return true;
}

// Keeps the colour table in front of the rows, so the 30 bytes of a 5x3 bitmap with a 6-byte table
// become 21. raw must have the size parseLosslessBitmap gives it, as rows are not checked against
// its end.
std::vector<std::uint8_t> withoutRowPadding(const LosslessBitmap& bitmap) {
  if (bitmap.format != kBitmapColourMapped) return bitmap.raw;
  std::size_t table = static_cast<std::size_t>(bitmap.tableSize) * (bitmap.alpha ? 4 : 3);
  std::size_t stride = (std::size_t{bitmap.width} + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> out(bitmap.raw.begin(), bitmap.raw.begin() + static_cast<std::ptrdiff_t>(table));
  for (std::size_t y = 0; y < bitmap.height; ++y) {
    auto row = bitmap.raw.begin() + static_cast<std::ptrdiff_t>(table + y * stride);
    out.insert(out.end(), row, row + bitmap.width);
  }
  return out;
}

// Follows the size fields from record to record. Another kind of tag, a short body or a zero
// offset gives an empty list; a damaged size ends the walk and keeps the records found so far.
std::vector<ButtonAction> buttonActions(const Tag& tag) {
  std::vector<ButtonAction> result;
  if (tag.code != static_cast<std::uint16_t>(TagCode::DefineButton2) || tag.body.size() < 5) return result;
  std::size_t offset = tag.body[3] | tag.body[4] << 8;
  if (offset == 0) return result;
  // The offset counts from its own field, which sits at byte 3 after id and flags.
  std::size_t pos = 3 + offset;
  while (pos + 4 <= tag.body.size()) {
    std::size_t size = tag.body[pos] | tag.body[pos + 1] << 8;
    ButtonAction action;
    action.condition = static_cast<std::uint16_t>(tag.body[pos + 2] | tag.body[pos + 3] << 8);
    // A size counts from the record's first byte, including the 4 bytes of size and condition. 0
    // marks the last record, which takes the rest of the body.
    std::size_t end = size == 0 ? tag.body.size() : pos + size;
    // Sizes 1 to 3 can't hold the record's own header. Refusing them also makes sure that pos
    // grows and the loop ends.
    if (end > tag.body.size() || end < pos + 4) break;
    action.actions.assign(tag.body.begin() + static_cast<long>(pos + 4), tag.body.begin() + static_cast<long>(end));
    result.push_back(std::move(action));
    if (size == 0) break;
    pos = end;
  }
  return result;
}

// Codes from 0x80 up carry a 16-bit length and a payload. The payload is cut out by that length
// before it is decoded, so an unknown action can't put the reader out of step. A zero code doesn't
// end the listing.
std::string describeActions(std::span<const std::uint8_t> actions) {
  std::ostringstream text;
  BitReader in(actions);
  while (in.remaining() > 0) {
    std::uint8_t code = in.readU8();
    if (code == 0) {
      text << "End\n";
      continue;
    }
    const char* name = actionName(code);
    text << (name ? name : "Action0x" + hex(std::span(&code, 1)));
    if (code < 0x80) {
      text << "\n";
      continue;
    }
    std::uint16_t length = in.readU16();
    if (length > in.remaining()) {
      text << " <truncated>\n";
      break;
    }
    auto payload = in.rest().subspan(0, length);
    in.skip(length);
    BitReader args(payload);
    switch (code) {
      case 0x96:
        while (args.remaining() > 0) {
          std::uint8_t type = args.readU8();
          if (type == 0) {
            text << " " << quoted(args.readString());
          } else if (type == 1) {
            std::uint32_t bits = args.readU32();
            // The four bytes are the float's bit pattern, so they are copied, not converted:
            // 0x3f800000 prints as 1.
            float f;
            std::memcpy(&f, &bits, sizeof f);
            text << " " << f;
          } else {
            // The size of other value types isn't known here, so the rest of the payload is dumped
            // and the inner loop ends.
            text << " type" << int{type} << ":" << hex(args.rest());
            break;
          }
        }
        break;
      case 0x99:
      case 0x9d:
        // Branch distances are signed: 0xfffb prints as -5, a jump backwards.
        text << " " << static_cast<std::int16_t>(args.readU16());
        break;
      case 0x81:
        text << " " << args.readU16();
        break;
      case 0x83: {
        std::string url = args.readString();
        text << " " << quoted(url) << " " << quoted(args.readString());
        break;
      }
      default:
        text << " " << hex(payload);
    }
    text << "\n";
  }
  return text.str();
}

// An L after the length marks a long header. A bitmap that can't be parsed shows the reason in
// place of its fields; a placement that can't be parsed shows nothing after the colon.
std::string describeTag(const Tag& tag) {
  std::ostringstream text;
  text << tagName(tag.code) << " (" << tag.code << ") " << tag.body.size() << (tag.longHeader ? "L" : "") << ":";
  BitReader in(tag.body);
  switch (static_cast<TagCode>(tag.code)) {
    case TagCode::SetBackgroundColor:
      text << " " << hex(tag.body);
      break;
    case TagCode::DefineBitsLossless:
    case TagCode::DefineBitsLossless2: {
      LosslessBitmap b;
      std::string error;
      if (parseLosslessBitmap(tag, &b, &error)) {
        text << " id=" << b.id << " format=" << int{b.format} << " " << b.width << "x" << b.height;
        if (b.format == kBitmapColourMapped) text << " table=" << b.tableSize;
        text << " raw=" << b.raw.size();
      } else {
        text << " " << error;
      }
      break;
    }
    case TagCode::PlaceObject2: {
      Placement p;
      if (parsePlaceObject2(tag.body, &p)) {
        char flags[8];
        std::snprintf(flags, sizeof flags, "%02x", p.flags);
        text << " flags=" << flags << " depth=" << p.depth;
        if (p.character) text << " id=" << *p.character;
        if (p.matrix) text << " at " << p.matrix->translateX << "," << p.matrix->translateY << " twips";
      }
      break;
    }
    case TagCode::RemoveObject2:
      text << " depth=" << in.readU16();
      break;
    case TagCode::DefineShape3:
    case TagCode::DefineButton2:
      text << " id=" << in.readU16() << " " << hex(tag.body);
      break;
    default:
      text << " " << hex(tag.body, 32);
  }
  return text.str();
}

}  // namespace swf
