#include "swf/reader.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "swf/bit_reader.h"
#include "swf/tag_codes.h"

namespace swf {
namespace {

bool fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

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

const char* actionName(std::uint8_t code) {
  switch (code) {
    case 0x04: return "NextFrame";
    case 0x05: return "PreviousFrame";
    case 0x06: return "Play";
    case 0x07: return "Stop";
    case 0x08: return "ToggleQuality";
    case 0x09: return "StopSounds";
    case 0x0a: return "Add";
    case 0x0b: return "Subtract";
    case 0x0c: return "Multiply";
    case 0x0d: return "Divide";
    case 0x0e: return "Equals";
    case 0x0f: return "Less";
    case 0x10: return "And";
    case 0x11: return "Or";
    case 0x12: return "Not";
    case 0x13: return "StringEquals";
    case 0x14: return "StringLength";
    case 0x15: return "StringExtract";
    case 0x17: return "Pop";
    case 0x18: return "ToInteger";
    case 0x1c: return "GetVariable";
    case 0x1d: return "SetVariable";
    case 0x20: return "SetTarget2";
    case 0x21: return "StringAdd";
    case 0x22: return "GetProperty";
    case 0x23: return "SetProperty";
    case 0x24: return "CloneSprite";
    case 0x25: return "RemoveSprite";
    case 0x26: return "Trace";
    case 0x27: return "StartDrag";
    case 0x28: return "EndDrag";
    case 0x29: return "StringLess";
    case 0x30: return "RandomNumber";
    case 0x31: return "MBStringLength";
    case 0x32: return "CharToAscii";
    case 0x33: return "AsciiToChar";
    case 0x34: return "GetTime";
    case 0x35: return "MBStringExtract";
    case 0x36: return "MBCharToAscii";
    case 0x37: return "MBAsciiToChar";
    case 0x81: return "GotoFrame";
    case 0x83: return "GetURL";
    case 0x8a: return "WaitForFrame";
    case 0x8b: return "SetTarget";
    case 0x8c: return "GoToLabel";
    case 0x8d: return "WaitForFrame2";
    case 0x96: return "Push";
    case 0x99: return "Jump";
    case 0x9a: return "GetURL2";
    case 0x9d: return "If";
    case 0x9e: return "Call";
    case 0x9f: return "GotoFrame2";
  }
  return nullptr;
}

}  // namespace

bool parseMovie(std::span<const std::uint8_t> file, ParsedMovie* movie, std::string* error) {
  if (file.size() < 8) return fail(error, "file shorter than an SWF header");
  std::string signature(file.begin(), file.begin() + 3);
  if (signature != "FWS" && signature != "CWS") return fail(error, "no SWF signature");
  ParsedMovie result;
  result.header.signature = signature;
  result.header.version = file[3];
  result.header.fileLength = file[4] | (file[5] << 8) | (file[6] << 16) | (std::uint32_t{file[7]} << 24);

  std::vector<std::uint8_t> inflated;
  std::span<const std::uint8_t> data = file;
  if (signature == "CWS") {
    if (result.header.fileLength < 8 || result.header.fileLength > (512u << 20)) {
      return fail(error, "implausible length of a compressed file");
    }
    inflated.assign(file.begin(), file.begin() + 8);
    inflated.resize(result.header.fileLength);
    uLongf length = result.header.fileLength - 8;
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
    tag.code = codeAndLength >> 6;
    std::uint32_t length = codeAndLength & 63u;
    if (length == 63) {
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
    b.tableSize = in.readU8() + 1;
    tableBytes = static_cast<std::size_t>(b.tableSize) * (b.alpha ? 4 : 3);
    rowBytes = (std::size_t{b.width} + 3) & ~std::size_t{3};
  } else if (b.format == kBitmapArgb) {
    rowBytes = std::size_t{b.width} * 4;
  } else {
    return fail(error, "bitmap format " + std::to_string(b.format) + " not supported");
  }
  if (!in.ok()) return fail(error, "bitmap header truncated");
  uLongf expected = static_cast<uLongf>(tableBytes + rowBytes * b.height);
  b.raw.resize(expected);
  auto compressed = in.rest();
  uLongf length = expected;
  int status = uncompress(b.raw.data(), &length, compressed.data(), static_cast<uLong>(compressed.size()));
  if (status != Z_OK || length != expected) return fail(error, "bitmap data does not inflate to its size");
  *bitmap = std::move(b);
  return true;
}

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
            float f;
            std::memcpy(&f, &bits, sizeof f);
            text << " " << f;
          } else {
            text << " type" << int{type} << ":" << hex(args.rest());
            break;
          }
        }
        break;
      case 0x99:
      case 0x9d:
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
