#include "segmenter/vexmo.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "segmenter/frame_layout.h"
#include "imagecommon/work_folder_names.h"
#include "segmenter/picture_cache.h"
#include "segmenter/scripts.h"
#include "segmenter/segment_builder.h"
#include "swf/movie.h"
#include "swf/png_reader.h"

namespace segmenter {
namespace {

// As many bytes as the largest picture the PNG reader decodes holds.
constexpr off_t kMaxFrameFile = static_cast<off_t>(swf::kMaxPngPixels * 4);

// Loads one frame file as a picture in movie frame 0, printing the lines of
// the loading loop. 0, or the run's status after a printed line.
int loadPicture(swf::Movie& movie, const std::filesystem::path& folder, Picture& picture,
                const swf::PreparedBitmap* prepared, std::ostream& out, bool* failed) {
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
  // The whole file is read before the PNG reader looks at its chunks: one
  // larger than the largest picture decoded is refused unread.
  std::optional<swf::Input> input;
  if (struct stat st {}; ::fstat(::fileno(file.get()), &st) == 0 && st.st_size > kMaxFrameFile) {
    error = "file larger than any frame";
  } else {
    input = swf::Input::fromFile(file.get(), &error);
  }
  auto bitmap = input ? movie.makeBitmap(*input, prepared, &error) : nullptr;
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

// How many threads decode and compress the pictures: VEXMO_THREADS when it
// is a positive number (1 keeps everything on the main thread), otherwise
// one per processor.
unsigned pictureThreads() {
  if (const char* text = std::getenv("VEXMO_THREADS"); text && *text) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (*end == '\0' && n >= 1) return static_cast<unsigned>(std::min(n, 64L));
  }
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

// Decodes and compresses the pictures side by side, ahead of the loading
// loop, which then takes each one that it reads with the same bytes. Every
// picture's zlib stream depends on its own pixels only, so the movie is the
// same as when they are made in the loop. Pictures found in the cache are
// taken from it, and those made are kept there. Empty with a single thread
// and no cache: the loop then makes every picture itself.
std::vector<swf::PreparedBitmap> preparePictures(const std::filesystem::path& folder,
                                                 const std::vector<Picture>& pictures) {
  const PictureCache cache = PictureCache::fromEnvironment();
  const auto threads = static_cast<unsigned>(std::min<std::size_t>(pictureThreads(), pictures.size()));
  std::vector<swf::PreparedBitmap> prepared;
  if (threads <= 1 && !cache.enabled()) return prepared;
  prepared.resize(pictures.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < pictures.size(); i = next++) {
      try {
        std::string error;
        auto input = swf::Input::fromPath(folder / pictures[i].name, &error);
        if (!input) continue;
        const auto bytes = input->bytes();
        if (auto kept = cache.find(bytes)) {
          prepared[i].source.assign(bytes.begin(), bytes.end());
          prepared[i].bitmap = std::move(kept);
          prepared[i].ready = true;
          continue;
        }
        prepared[i] = swf::prepareBitmap(*input);
        if (prepared[i].bitmap) cache.keep(bytes, *prepared[i].bitmap);
      } catch (const std::exception&) {
        // Left unprepared: the loop makes this one itself.
      }
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers; this thread does the rest
    }
  }
  work();
  for (auto& helper : helpers) helper.join();
  return prepared;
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
  for (std::size_t i = 0; i < pictures.size(); ++i) pictures[i].name = args[i + 1];
  const auto prepared = preparePictures(folder, pictures);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    bool failed = false;
    int status = loadPicture(movie, folder, pictures[i], prepared.empty() ? nullptr : &prepared[i], out, &failed);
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
  // In a program's work folder the movie is scrap after a crash: not synced.
  if (!movie.save(folder / imagecommon::kMovieFileName, &error, fileio::outputSync())) {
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
