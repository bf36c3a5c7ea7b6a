#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "fileio/atomic_file.h"
#include "swf/bitmap.h"
#include "swf/button.h"
#include "swf/character.h"
#include "swf/input.h"
#include "swf/records.h"
#include "swf/shape.h"

namespace swf {

class Movie;

// One entry of the display list: a character at a depth of its own, moved by
// its translation. Owned by the movie; valid as long as the movie is.
class DisplayItem {
 public:
  // Position of the character's origin, in pixels.
  void moveTo(double x, double y);
  std::uint16_t depth() const { return depth_; }

 private:
  friend class Movie;
  DisplayItem(std::shared_ptr<const Character> character, std::uint16_t depth)
      : character_(std::move(character)), depth_(depth) {}

  std::shared_ptr<const Character> character_;
  std::uint16_t depth_;
  Matrix matrix_;        // where it is now
  Matrix shownMatrix_;   // as the last PlaceObject2 wrote it
  bool placed_ = false;  // its first PlaceObject2 has been written
  bool removed_ = false; // taken off; its RemoveObject2 is due or written
  bool gone_ = false;    // nothing more to write for it
};

// An SWF movie built frame by frame, the way a timeline is authored:
// - character ids come from one counter starting at 1, taken when an object
//   is made with make...();
// - every add() takes the next depth, starting at 1, never reused;
// - adding an item writes the definitions its character depends on at once;
//   the character itself and its placement are written when the frame
//   closes, item by item in depth order, removals in their place in that order;
// - actions are written at the moment they are added.
// The file is uncompressed; SetBackgroundColor comes first when a background
// was set, and the file ends with an End tag.
class Movie {
 public:
  explicit Movie(int version = 4) : version_(version) {}
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  void setDimension(double width, double height);
  void setRate(double framesPerSecond);
  void setBackground(std::uint8_t r, std::uint8_t g, std::uint8_t b);

  // Each gives nullptr when the 65535 character ids are used up; the bitmap
  // also when the input is no PNG it can read (*error says why).
  std::shared_ptr<Bitmap> makeBitmap(const Input& input, std::string* error);
  // The same from a bitmap prepared ahead, when it was made from the same
  // bytes as `input`; otherwise made here.
  std::shared_ptr<Bitmap> makeBitmap(const Input& input, const PreparedBitmap* prepared, std::string* error);
  std::shared_ptr<Shape> makeShape();
  std::shared_ptr<Button> makeButton();

  // nullptr when the depths are used up or the character is null.
  DisplayItem* add(std::shared_ptr<const Character> character);
  // A bitmap is shown through a new shape of its own size filled with it,
  // painted 1:1 from its top-left corner.
  DisplayItem* addBitmap(std::shared_ptr<const Bitmap> bitmap);
  // actions: a compiled action list including its final 0x00.
  void addAction(const std::vector<std::uint8_t>& actions);
  void remove(DisplayItem* item);
  // Closes the frame being filled.
  void nextFrame();
  int framesClosed() const { return frames_; }

  // The whole file. Closes the frame being filled first when it holds
  // anything or no frame was closed yet. Empty, with *error, when the movie
  // does not fit the format (more than 65535 frames or 4 GiB).
  std::vector<std::uint8_t> finish(std::string* error);
  // finish(), written to a temporary file beside `path` and renamed to it,
  // so that `path` is either the whole movie or untouched.
  bool save(const std::filesystem::path& path, std::string* error, fileio::Sync sync = fileio::Sync::kDurable);

 private:
  bool takeId(std::uint16_t* id);
  void define(const Character& character);
  void defineDependencies(const Character& character);
  void appendTagged(std::uint16_t code, const std::vector<std::uint8_t>& body);

  int version_;
  Rect frameRect_;
  std::uint16_t rate_ = 12 << 8;
  bool hasBackground_ = false;
  Rgb background_;

  std::uint32_t nextId_ = 1;
  std::uint32_t nextDepth_ = 1;
  std::vector<std::unique_ptr<DisplayItem>> items_;
  std::unordered_set<std::uint16_t> defined_;

  std::vector<std::uint8_t> tags_;  // everything after SetBackgroundColor, up to End
  // Code of the last tag written, or one of the two markers below.
  static constexpr std::uint16_t kNoTag = 0xffff;
  static constexpr std::uint16_t kDefinitionTag = 0xfffe;
  std::uint16_t lastTag_ = kNoTag;
  bool frameTouched_ = false;  // something was added, moved or removed since the last ShowFrame
  int frames_ = 0;
};

}  // namespace swf
