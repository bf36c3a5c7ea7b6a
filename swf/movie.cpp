/*
 * Builds the movie as a growing run of finished tags in tags_, to which definitions, actions and
 * frames are appended in file order. add() only queues an item on the display list; nextFrame
 * compares each item's state with what was last written and emits the placement, move or removal
 * that is due, then a ShowFrame. finish closes a pending frame and puts the header and background
 * in front, since the length and frame count are known only then. Tags once appended are not
 * changed, so the order of calls decides the order in the file.
 */
#include "swf/movie.h"


#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "fileio/atomic_file.h"
#include "swf/bit_writer.h"
#include "swf/tag_codes.h"
#include "swf/tag_writer.h"

namespace swf {

void DisplayItem::moveTo(double x, double y) { matrix_ = Matrix::translation(toTwips(x), toTwips(y)); }

void Movie::setDimension(double width, double height) {
  frameRect_ = {0, toTwips(width), 0, toTwips(height)};
}

void Movie::setRate(double framesPerSecond) {
  // The rate is stored as 8.8 fixed point: 12.5 frames per second become 3200, or 0x0C80.
  double fixed = std::round(framesPerSecond * 256.0);
  // Only NaN is unequal to itself. It has to go before the clamp, which would pass it on to an
  // integer conversion with no defined result.
  if (!(fixed == fixed)) fixed = 0;
  rate_ = static_cast<std::uint16_t>(std::clamp(fixed, 0.0, 65535.0));
}

void Movie::setBackground(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  hasBackground_ = true;
  background_ = {r, g, b};
}

// The counter is wider than an id, so it can rest at 65536 once 65535 has been handed out instead
// of wrapping round to ids in use.
bool Movie::takeId(std::uint16_t* id) {
  if (nextId_ > 0xffff) return false;
  *id = static_cast<std::uint16_t>(nextId_++);
  return true;
}

std::shared_ptr<Bitmap> Movie::makeBitmap(const Input& input, std::string* error) {
  std::uint16_t id;
  if (!takeId(&id)) {
    if (error) *error = "too many characters";
    return nullptr;
  }
  // The id is already taken, so a PNG that is refused still uses one up.
  return Bitmap::fromPng(id, input, error);
}

std::shared_ptr<Bitmap> Movie::makeBitmap(const Input& input, const PreparedBitmap* prepared, std::string* error) {
  const auto bytes = input.bytes();
  // The bytes themselves are compared, so a bitmap prepared from other content is never used. From
  // here on an id is taken before a refusal is reported, just as in the plain makeBitmap, so later
  // ids come out the same either way.
  if (!prepared || !prepared->ready || !std::equal(bytes.begin(), bytes.end(), prepared->source.begin(), prepared->source.end()))
    return makeBitmap(input, error);
  std::uint16_t id;
  if (!takeId(&id)) {
    if (error) *error = "too many characters";
    return nullptr;
  }
  if (!prepared->bitmap) {
    if (error) *error = prepared->error;
    return nullptr;
  }
  return prepared->bitmap->renumbered(id);
}

std::shared_ptr<Shape> Movie::makeShape() {
  std::uint16_t id;
  return takeId(&id) ? std::make_shared<Shape>(id) : nullptr;
}

std::shared_ptr<Button> Movie::makeButton() {
  std::uint16_t id;
  return takeId(&id) ? std::make_shared<Button>(id) : nullptr;
}

void Movie::appendTagged(std::uint16_t code, const std::vector<std::uint8_t>& body) {
  appendTag(tags_, static_cast<TagCode>(code), body);
  lastTag_ = code;
}

void Movie::define(const Character& character) {
  if (defined_.count(character.id())) return;
  // Goes depth first, so whatever a character refers to stands before it in the file. The id is
  // marked only after its tag is written, so dependencies must not form a cycle.
  defineDependencies(character);
  character.appendDefinition(tags_);
  defined_.insert(character.id());
  lastTag_ = kDefinitionTag;
}

void Movie::defineDependencies(const Character& character) {
  for (const auto& dependency : character.dependencies()) define(*dependency);
}

DisplayItem* Movie::add(std::shared_ptr<const Character> character) {
  if (!character || nextDepth_ > 0xffff) return nullptr;
  defineDependencies(*character);
  auto depth = static_cast<std::uint16_t>(nextDepth_++);
  items_.push_back(std::unique_ptr<DisplayItem>(new DisplayItem(std::move(character), depth)));
  frameTouched_ = true;
  return items_.back().get();
}

DisplayItem* Movie::addBitmap(std::shared_ptr<const Bitmap> bitmap) {
  if (!bitmap) return nullptr;
  auto shape = makeShape();
  if (!shape) return nullptr;
  // The shape takes an id of its own, after the bitmap's. add() then defines the bitmap at once,
  // as a dependency of the shape.
  auto fill = shape->addBitmapFill(bitmap, kFillRepeatingBitmap);
  shape->setRightFill(fill);
  double w = bitmap->width(), h = bitmap->height();
  shape->drawLineTo(w, 0);
  shape->drawLineTo(w, h);
  shape->drawLineTo(0, h);
  shape->drawLineTo(0, 0);
  return add(std::move(shape));
}

void Movie::addAction(const std::vector<std::uint8_t>& actions) {
  appendTagged(static_cast<std::uint16_t>(TagCode::DoAction), actions);
  frameTouched_ = true;
}

void Movie::remove(DisplayItem* item) {
  if (!item || item->removed_) return;
  item->removed_ = true;
  frameTouched_ = true;
}

void Movie::nextFrame() {
  for (auto& item : items_) {
    // Items that are done stay in the list, because callers may still hold the pointers that add()
    // returned.
    if (item->gone_) continue;
    BitWriter body;
    if (item->removed_) {
      item->gone_ = true;
      if (!item->placed_) continue;  // added and taken off in one frame: nothing to show
      body.writeU16(item->depth_);
      appendTagged(static_cast<std::uint16_t>(TagCode::RemoveObject2), body.bytes());
      continue;
    }
    if (!item->placed_) {
      // Goes straight into tags_, while the placement is still being gathered in body, so the
      // definition comes first.
      define(*item->character_);
      body.writeU8(kPlaceHasCharacter | kPlaceHasMatrix);
      body.writeU16(item->depth_);
      body.writeU16(item->character_->id());
    } else if (!(item->matrix_ == item->shownMatrix_)) {
      // A move names only the depth; the character already there stays.
      body.writeU8(kPlaceMove | kPlaceHasMatrix);
      body.writeU16(item->depth_);
    } else {
      continue;
    }
    writeMatrix(body, item->matrix_);
    appendTagged(static_cast<std::uint16_t>(TagCode::PlaceObject2), body.bytes());
    item->placed_ = true;
    item->shownMatrix_ = item->matrix_;
  }
  appendTagged(static_cast<std::uint16_t>(TagCode::ShowFrame), {});
  ++frames_;
  frameTouched_ = false;
}

std::vector<std::uint8_t> Movie::finish(std::string* error) try {
  // lastTag_ starts as kNoTag, so a movie without any frame gets one. After a ShowFrame with
  // nothing touched since, no frame is added, so finish can be called again.
  if (frameTouched_ || lastTag_ != static_cast<std::uint16_t>(TagCode::ShowFrame)) nextFrame();
  if (frames_ > 0xffff) {
    if (error) *error = "too many frames";
    return {};
  }

  // Kept apart from tags_ so that it can be set at any time before finish and still precede every
  // other tag.
  std::vector<std::uint8_t> background;
  if (hasBackground_) {
    appendTag(background, TagCode::SetBackgroundColor, {background_.r, background_.g, background_.b});
  }

  BitWriter header;
  writeRect(header, frameRect_);
  header.writeU16(rate_);
  header.writeU16(static_cast<std::uint16_t>(frames_));
  std::vector<std::uint8_t> headerTail = header.take();

  // 8 stands for the signature, version and this length field itself, 2 for the End tag. The field
  // is written low byte first: 123456 gives 40 E2 01 00.
  std::uint64_t length = 8 + headerTail.size() + background.size() + tags_.size() + 2;
  if (length > 0xffffffffull) {
    if (error) *error = "movie larger than 4 GiB";
    return {};
  }
  std::vector<std::uint8_t> file = {'F', 'W', 'S', static_cast<std::uint8_t>(version_)};
  file.reserve(length);
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  file.insert(file.end(), headerTail.begin(), headerTail.end());
  file.insert(file.end(), background.begin(), background.end());
  file.insert(file.end(), tags_.begin(), tags_.end());
  file.push_back(0);  // End
  file.push_back(0);
  return file;
} catch (const std::bad_alloc&) {
  if (error) *error = "out of memory";
  return {};
}

bool Movie::save(const std::filesystem::path& path, std::string* error, fileio::Sync sync) try {
  std::vector<std::uint8_t> file = finish(error);
  // A finished movie holds at least its header, so an empty result can only mean failure.
  if (file.empty()) return false;

  // The movie replaces an earlier one only once it is written whole.
  fileio::AtomicFile out(path, 0666, sync);
  if (!out.ok()) {
    if (error) *error = "can not create " + path.string() + ": " + fileio::reason(out.error());
    return false;
  }
  out.write(file);
  if (const fileio::Status written = out.commit(); !written) {
    if (error) *error = "can not write " + path.string() + ": " + written.message();
    return false;
  }
  return true;
} catch (const std::bad_alloc&) {
  if (error) *error = "out of memory";
  return false;
}

}  // namespace swf
