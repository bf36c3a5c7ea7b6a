#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "swf/records.h"

namespace swf {

// A parsed SWF file: enough structure to compare two movies and to dump one.

struct MovieHeader {
  std::string signature;  // "FWS", or "CWS" for a compressed file (read uncompressed)
  int version = 0;
  std::uint32_t fileLength = 0;
  Rect frame;
  std::uint16_t rate = 0;  // 8.8 fixed point
  std::uint16_t frameCount = 0;
};

struct Tag {
  std::uint16_t code = 0;
  bool longHeader = false;
  std::size_t offset = 0;  // of the tag header in the (uncompressed) file
  std::vector<std::uint8_t> body;
};

struct ParsedMovie {
  MovieHeader header;
  std::vector<Tag> tags;  // up to and including End
};

// False and *error for anything that is not a whole SWF file.
bool parseMovie(std::span<const std::uint8_t> file, ParsedMovie* movie, std::string* error);

struct Placement {
  std::uint8_t flags = 0;
  std::uint16_t depth = 0;
  std::optional<std::uint16_t> character;
  std::optional<Matrix> matrix;
};
bool parsePlaceObject2(std::span<const std::uint8_t> body, Placement* placement);

struct LosslessBitmap {
  bool alpha = false;  // DefineBitsLossless2
  std::uint16_t id = 0;
  std::uint8_t format = 0;
  std::uint16_t width = 0, height = 0;
  int tableSize = 0;             // colour-mapped formats
  std::vector<std::uint8_t> raw;  // decompressed: table, then pixel rows
};
bool parseLosslessBitmap(const Tag& tag, LosslessBitmap* bitmap, std::string* error);

// The bytes of a colour-mapped bitmap's pixel rows with the pad bytes at the
// end of each row left out; other formats unchanged.
std::vector<std::uint8_t> withoutRowPadding(const LosslessBitmap& bitmap);

// The condition-action records of a DefineButton2, in file order.
struct ButtonAction {
  std::uint16_t condition = 0;
  std::vector<std::uint8_t> actions;
};
std::vector<ButtonAction> buttonActions(const Tag& tag);

// SWF 4 action list as text, one action a line ("Push \"x\"", "SetVariable").
std::string describeActions(std::span<const std::uint8_t> actions);

// One line about a tag: its name, length and the fields that matter.
std::string describeTag(const Tag& tag);

}  // namespace swf
