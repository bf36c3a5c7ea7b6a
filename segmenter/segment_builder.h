#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "swf/bitmap.h"
#include "swf/movie.h"
#include "imagecommon/work_folder_names.h"

namespace segmenter {

// One frame file, measured and loaded.
struct Picture {
  std::string name;  // as given on the command line
  int width = 0, height = 0;
  swf::DisplayItem* item = nullptr;
};

// Lays out a segment movie on top of its loaded pictures: the furniture
// (control strip, covers, Next, Prev, banner), the timeline of stops and
// scrolls, and the ending. Reads the control pictures from `folder`, prints
// its diagnostics to `out`. Every step gives 0, or -1 after printing a line
// when a control picture or a script fails; the movie is then unusable.
class SegmentBuilder {
 public:
  SegmentBuilder(swf::Movie& movie, std::filesystem::path folder, std::ostream& out)
      : movie_(movie), folder_(std::move(folder)), out_(out) {}

  int addScript(const std::string& script);
  int buildFurniture(const std::string& link);
  int buildTimeline(const std::vector<Picture>& pictures);
  int buildEnding(const std::string& link);

  // A stop: chained (the last stop given) or final (none).
  int insertStopFlame(std::optional<int> lastStop);
  // Closes the movie frame being filled; after movie frame 0 places the Prev
  // button. Gives the new current frame, or -1.
  int goNextFlame();

  int currentFrame() const { return currentFrame_; }

 private:
  std::shared_ptr<swf::Shape> makeSolidRect(double w, double h);
  std::shared_ptr<swf::Shape> makePictureRect(const char* file, double w, double h);
  std::shared_ptr<swf::Shape> makeControlRect() { return makeSolidRect(240, 13); }
  std::shared_ptr<swf::Shape> makeCoverRect() { return makeSolidRect(480, 640); }
  std::shared_ptr<swf::Shape> makeNextRect() { return makePictureRect(imagecommon::kNextButtonFileName, 48, 13); }
  std::shared_ptr<swf::Shape> makePrevRect() { return makePictureRect(imagecommon::kPrevButtonFileName, 48, 13); }
  std::shared_ptr<swf::Shape> makeLoadRect() { return makePictureRect(imagecommon::kLoadingFileName, 240, 48); }
  // A button of four state shapes from `make`, with a script on release
  // unless the script is empty; nullptr after a printed line.
  template <typename Make>
  std::shared_ptr<swf::Button> makeButton(Make make, const std::string& script);
  int scroll(const Picture& picture, int effect);
  int advance();

  swf::Movie& movie_;
  std::filesystem::path folder_;
  std::ostream& out_;
  int currentFrame_ = 0;
  int lastStop_ = 0;
  swf::DisplayItem* next_ = nullptr;
  // The button and banner pictures, each compressed once a movie: a later
  // use of the same bytes takes the same data under its own id.
  std::map<std::string, swf::PreparedBitmap> pictures_;
};

}  // namespace segmenter
