#include "segmenter/vexmo.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "segmenter/frame_layout.h"
#include "segmenter/scripts.h"
#include "segmenter/segment_builder.h"
#include "swf/movie.h"

namespace segmenter {
namespace {

// Loads one frame file as a picture in movie frame 0, printing the lines of
// the loading loop. 0, or the run's status after a printed line.
int loadPicture(swf::Movie& movie, const std::filesystem::path& folder, Picture& picture, std::ostream& out,
                bool* failed) {
  *failed = true;
  const std::string& name = picture.name;
  out << "\n" << name << "\n";
  if (getPngSize(folder / name, name, &picture.width, &picture.height, out) != 0) {
    out << " failed in get png size:" << name << "\n";
    return -1;
  }
  if (getEffectType(picture.width, picture.height) == kTooLarge) {
    out << "too larget to create comic.:" << name << "\n";
    return 0;
  }
  out << "opened file:" << name << " width=" << picture.width << " height=" << picture.height << "\n";
  out << "allocate img\n";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen((folder / name).c_str(), "rb"), &std::fclose);
  if (!file) {
    out << "can not open file:" << name << "\n";
    return 0;
  }
  std::string error;
  auto input = swf::Input::fromFile(file.get(), &error);
  auto bitmap = input ? movie.makeBitmap(*input, &error) : nullptr;
  if (!bitmap) {
    out << "can not read png file:" << name << " (" << error << ")\n";
    return -1;
  }
  picture.item = movie.addBitmap(bitmap);
  if (!picture.item) {
    out << "too many pictures in one movie:" << name << "\n";
    return -1;
  }
  *failed = false;
  return 0;
}

int buildMovie(const std::vector<std::string>& args, const std::filesystem::path& folder, std::ostream& out) {
  swf::Movie movie(4);
  movie.setDimension(kStageWidth, kStageHeight);
  movie.setRate(12);
  movie.setBackground(0, 0, 0);
  if (args.size() < 2) return 0;

  const std::string link = linkText(args[0]);
  SegmentBuilder builder(movie, folder, out);
  if (builder.addScript("ac_LastStopFlame=0;") != 0) return -1;

  std::vector<Picture> pictures(args.size() - 1);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    pictures[i].name = args[i + 1];
    bool failed = false;
    int status = loadPicture(movie, folder, pictures[i], out, &failed);
    if (failed) return status;
    if (i == 0) {
      pictures[i].item->moveTo(getFirstHorizontalPosition(pictures[i].width),
                               getFirstVerticalPosition(pictures[i].height));
    } else {
      pictures[i].item->moveTo(kParkingX, kParkingY);
    }
  }

  if (builder.buildFurniture(link) != 0 || builder.buildTimeline(pictures) != 0 || builder.buildEnding(link) != 0) {
    return -1;
  }
  std::string error;
  if (!movie.save(folder / "out.swf", &error)) {
    out << error << "\n";
    return -1;
  }
  return 0;
}

}  // namespace

int runVexmo(const std::vector<std::string>& args, const std::filesystem::path& folder, std::ostream& out) {
  // The movie is built in memory; running out of it ends the run like any
  // other failure, without a movie.
  try {
    return buildMovie(args, folder, out);
  } catch (const std::exception& e) {
    out << "can not build the movie: " << e.what() << "\n";
    return -1;
  }
}

}  // namespace segmenter
