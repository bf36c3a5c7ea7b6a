/*
 * Builds the movie frame by frame: the parts around the window, the pictures one after another,
 * then the ending. Items are placed or moved in the current frame and goNextFlame closes it, so
 * whatever a frame is to show must be set before the advance. The stops form a chain through
 * lastStop_ and currentFrame_: the script of a stop stores the frame of the one before it, from
 * which the Prev button works out where to jump. A failure comes back as -1 or null and is passed
 * up at once, leaving the movie half built.
 */
#include "segmenter/segment_builder.h"

#include <cstdio>
#include <memory>

#include "segmenter/frame_layout.h"
#include "segmenter/scripts.h"
#include "swf/action/compiler.h"
#include "swf/tag_codes.h"

namespace segmenter {
namespace {

bool compile(const std::string& script, std::vector<std::uint8_t>* actions, std::ostream& out) {
  swf::action::CompileError error;
  if (swf::action::compileScript(script, actions, &error)) return true;
  out << "can not compile script: " << error.describe() << "\n";
  return false;
}

}  // namespace

// The actions join the current frame, so this must run before the advance that closes it. A script
// that does not compile adds nothing.
int SegmentBuilder::addScript(const std::string& script) {
  std::vector<std::uint8_t> actions;
  if (!compile(script, &actions, out_)) return -1;
  movie_.addAction(actions);
  return 0;
}

std::shared_ptr<swf::Shape> SegmentBuilder::makeSolidRect(double w, double h) {
  auto shape = movie_.makeShape();
  if (!shape) {
    out_ << "too many characters in one movie\n";
    return nullptr;
  }
  // The fill belongs to the right-hand side of the line. With y growing downwards, the path right,
  // down, left and up keeps the inside on that side; drawn the other way round, the fill would be
  // on the wrong side.
  shape->setRightFill(shape->addSolidFill(0, 0, 0, 255));
  shape->drawLineTo(w, 0);
  shape->drawLineTo(w, h);
  shape->drawLineTo(0, h);
  shape->drawLineTo(0, 0);
  return shape;
}

std::shared_ptr<swf::Shape> SegmentBuilder::makePictureRect(const char* file, double w, double h) {
  auto shape = movie_.makeShape();
  if (!shape) {
    out_ << "too many characters in one movie\n";
    return nullptr;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> open(std::fopen((folder_ / file).c_str(), "rb"), &std::fclose);
  if (!open) {
    out_ << "can not open file:" << file << "\n";
    return nullptr;
  }
  std::string error;
  auto input = swf::Input::fromFile(open.get(), &error);
  // One file may be asked for several times in a movie, as makeButton makes a new shape for each
  // button state. A bitmap prepared earlier is handed to makeBitmap together with the file's
  // input.
  const auto made = pictures_.find(file);
  auto bitmap = input ? movie_.makeBitmap(*input, made != pictures_.end() ? &made->second : nullptr, &error) : nullptr;
  if (!bitmap) {
    out_ << "can not read picture:" << file << " (" << error << ")\n";
    return nullptr;
  }
  // Stored only once the bitmap exists, so a failed attempt is not remembered.
  if (made == pictures_.end()) {
    const auto bytes = input->bytes();
    pictures_[file] = swf::PreparedBitmap{true, {bytes.begin(), bytes.end()}, bitmap, {}};
  }
  shape->setRightFill(shape->addBitmapFill(bitmap, swf::kFillRepeatingBitmap));
  shape->drawLineTo(w, 0);
  shape->drawLineTo(w, h);
  shape->drawLineTo(0, h);
  shape->drawLineTo(0, 0);
  return shape;
}

// make is a member function that returns a new shape; it is called four times, once per button
// state, so the states do not share one. An empty script leaves the button without an action.
template <typename Make>
std::shared_ptr<swf::Button> SegmentBuilder::makeButton(Make make, const std::string& script) {
  auto button = movie_.makeButton();
  if (!button) {
    out_ << "too many characters in one movie\n";
    return nullptr;
  }
  for (std::uint8_t state : {swf::kButtonUp, swf::kButtonOver, swf::kButtonDown, swf::kButtonHit}) {
    auto shape = (this->*make)();
    if (!shape) return nullptr;
    button->addShape(shape, state);
  }
  if (!script.empty()) {
    std::vector<std::uint8_t> actions;
    if (!compile(script, &actions, out_)) return nullptr;
    button->addAction(std::move(actions), swf::kConditionReleaseInside);
  }
  return button;
}

// With stops in frames 5 and 9, the script in frame 9 stores 5 and lastStop_ then becomes 9.
// lastStop_ must change after the script is made, or the stop would name itself. Without a value,
// the plain final stop is written and the chain is left as it was.
int SegmentBuilder::insertStopFlame(std::optional<int> lastStop) {
  if (!lastStop) return addScript(kFinalStopScript);
  out_ << "lastStopFlame =" << *lastStop << " currentFlame =" << currentFrame_ << " \n ";
  if (addScript(chainedStopScript(*lastStop)) != 0) return -1;
  lastStop_ = currentFrame_;
  return 0;
}

// Prev is added after frame 0 has been closed, so that frame does not have it and frame 1 is the
// first that does. The result is the new frame's number, so a failure shows as a negative value,
// not as a non-zero one.
int SegmentBuilder::goNextFlame() {
  movie_.nextFrame();
  if (currentFrame_ == 0) {
    auto prev = makeButton(&SegmentBuilder::makePrevRect, kPrevScript);
    swf::DisplayItem* item = prev ? movie_.add(prev) : nullptr;
    if (!item) return -1;
    item->moveTo(0, kWindow);
  }
  return ++currentFrame_;
}

// Turns the frame number into 0 or -1, so callers can test for non-zero.
int SegmentBuilder::advance() { return goNextFlame() < 0 ? -1 : 0; }

int SegmentBuilder::buildFurniture(const std::string& link) {
  auto strip = makeControlRect();
  swf::DisplayItem* stripItem = strip ? movie_.add(strip) : nullptr;
  if (!stripItem) return -1;
  stripItem->moveTo(0, kWindow);

  // Black all round the window, also where a player shows more than the stage.
  const int coverAt[4][2] = {{-480, -200}, {-120, -640}, {241, -200}, {-120, 241}};
  swf::DisplayItem* covers[4];
  for (auto& cover : covers) {
    auto shape = makeCoverRect();
    cover = shape ? movie_.add(shape) : nullptr;
    if (!cover) return -1;
  }
  // In order: left, above, right and below. The last two start at 241, just past the window's 240
  // pixels.
  for (int i = 0; i < 4; ++i) covers[i]->moveTo(coverAt[i][0], coverAt[i][1]);

  auto button = movie_.makeButton();
  if (!button) return -1;
  for (std::uint8_t state : {swf::kButtonUp, swf::kButtonOver, swf::kButtonDown, swf::kButtonHit}) {
    auto shape = makeNextRect();
    if (!shape) return -1;
    button->addShape(shape, state);
  }
  out_ << "url=" << link << "\n";
  if (!link.empty()) out_ << "add.. getUrl(\"" << link << "\")\n";
  std::vector<std::uint8_t> actions;
  if (!compile(nextScript(link), &actions, out_)) return -1;
  button->addAction(std::move(actions), swf::kConditionReleaseInside);
  // Kept in a member because buildEnding may have to move the button off the stage.
  next_ = movie_.add(button);
  if (!next_) return -1;
  next_->moveTo(192, kWindow);
  return 0;
}

int SegmentBuilder::scroll(const Picture& picture, int effect) {
  const int w = picture.width, h = picture.height;
  const int x0 = getFirstHorizontalPosition(w), y0 = getFirstVerticalPosition(h);
  // The stop belongs to the frame showing the picture's first position; the advance comes before
  // the first move so that this frame keeps it.
  if (insertStopFlame(lastStop_) != 0 || advance() != 0) return -1;
  // One window per page, 12 pixels a movie frame, at most 20 steps a page.
  const int pages = effect == kPushLeft ? (w - 1) / kWindow : (h - 1) / kWindow;
  int x = kWindow - w, y = 0;
  for (int page = 1; page <= pages; ++page) {
    for (int step = 0; step < 20; ++step) {
      if (effect == kPushLeft) {
        // A width of 600 starts at -360 and stands at -120 after the 20 steps of page one. Page
        // two takes 9 steps to -12 and leaves the loop, and the idle position below covers the
        // rest to 0. Stopping at -12 keeps x from passing 0.
        if (!(x < -12)) break;
        x += 12;
        picture.item->moveTo(x, y0);
      } else {
        // 252 is the window plus one step of 12. A height of 600 stops at -348, and the idle
        // position completes the way to -360.
        if (!(y > 252 - h)) break;
        y -= 12;
        picture.item->moveTo(x0, y);
      }
      if (advance() != 0) return -1;
    }
    // The last page ends on the exact edge, whatever remainder the steps of 12 leave.
    if (page == pages) {
      out_ << "set idle position\n";
      if (effect == kPushLeft) {
        x = 0;
        picture.item->moveTo(0, y0);
      } else {
        y = kWindow - h;
        picture.item->moveTo(x0, kWindow - h);
      }
      if (advance() != 0) return -1;
    }
    // Every page ends in a stop, so playback waits there before the next page scrolls.
    if (insertStopFlame(lastStop_) != 0) return -1;
  }
  return 0;
}

int SegmentBuilder::buildTimeline(const std::vector<Picture>& pictures) {
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Picture& picture = pictures[i];
    int effect = getEffectType(picture.width, picture.height);
    if (effect == kNoEffect) {
      out_ << "flame(" << i << ")no effect\n";
      if (insertStopFlame(lastStop_) != 0) return -1;
    } else {
      out_ << "flame(" << i << ")" << (effect == kPushLeft ? "push left" : "push down") << "\n";
      if (scroll(picture, effect) != 0) return -1;
    }
    if (i + 1 < pictures.size()) {
      // The advance comes first so that the old picture leaves and the next one arrives in the
      // same new frame. Removing it earlier would take it out of the frame that stops on it. The
      // last picture is not removed here.
      if (advance() != 0) return -1;
      movie_.remove(picture.item);
      const Picture& following = pictures[i + 1];
      following.item->moveTo(getFirstHorizontalPosition(following.width), getFirstVerticalPosition(following.height));
    }
    out_ << "-----------------------------\n";
  }
  return 0;
}

int SegmentBuilder::buildEnding(const std::string& link) {
  // Without a link the last page ends here: the Next button leaves with it.
  if (link.empty() && next_) next_->moveTo(kParkingX, kParkingY);
  // The final stop does not touch ac_LastStopFlame, which keeps the value stored by the last
  // chained stop.
  if (advance() != 0 || insertStopFlame(std::nullopt) != 0) return -1;
  auto banner = makeButton(&SegmentBuilder::makeLoadRect, "");
  swf::DisplayItem* item = banner ? movie_.add(banner) : nullptr;
  if (!item) return -1;
  item->moveTo(0, 88);
  // Closes the frame that holds the banner.
  return advance();
}

}  // namespace segmenter
