#include "builder/build/build.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "builder/common/build_failures.h"
#include "builder/build/naming.h"
#include "builder/build/frame_cache.h"
#include "builder/build/frame_reader.h"
#include "builder/build/normalise_frames.h"
#include "builder/build/preview_page.h"
#include "builder/build/trace.h"
#include "builder/common/probes.h"
#include "builder/publish/page_pictures.h"
#include "builder/publish/publish.h"
#include "builder/publish/scramble.h"
#include "builder/common/text.h"
#include "imagecommon/work_folder_names.h"

namespace builder {
namespace {

std::string frameFileName(int i) { return imagecommon::stagedFrameName(i); }

// Runs of vexmo side by side, each in a lane folder of its own inside the
// work folder, since vexmo writes out.swf into its current folder. A lane
// holds links to the files vexmo reads under their own names (the frames
// and the control pictures), so each run gets the same command line and
// makes the same movie as in the work folder. A run is known by its
// command line, which names its frames and its link: a result is used only
// for the very segment it was started for.
class MovieLanes {
 public:
  MovieLanes(ToolRuns& runs, const WorkFolder& folder, int lanes)
      : runs_(runs), folder_(folder), lanes_(static_cast<std::size_t>(lanes)) {}
  ~MovieLanes() {
    try {
      std::string ignored;
      for (auto& lane : lanes_) {
        if (lane.run >= 0 && !lane.ended) runs_.waitForRun(lane.run, &ignored);
        lane = Lane{};
      }
      for (std::size_t i = 0; i < lanes_.size(); ++i) {
        std::error_code ec;
        std::filesystem::remove_all(folderOf(i), ec);
      }
    } catch (...) {
      // Out of memory while ending: the lanes are left for the next build's clearing.
    }
  }
  MovieLanes(const MovieLanes&) = delete;
  MovieLanes& operator=(const MovieLanes&) = delete;

  bool has(const std::string& command) const { return find(command) >= 0; }
  // Lanes whose run is not among `wanted` will not be used: they are free
  // once their run has ended.
  void keepOnly(const std::vector<std::string>& wanted) {
    for (auto& lane : lanes_) {
      if (lane.run >= 0 && std::find(wanted.begin(), wanted.end(), lane.command) == wanted.end()) lane.stale = true;
    }
  }
  // Starts `command` on frames start to end - 1 in a free lane, waiting for
  // a stale run to end when no lane is free. False when it could not be
  // started (every lane holds a wanted run, or a lane cannot be made).
  bool start(const std::string& command, int start, int end) {
    int free = freeLane();
    if (free < 0) free = reclaimStale();
    if (free < 0) return false;
    const auto lane = static_cast<std::size_t>(free);
    if (!prepare(lane, start, end)) return false;
    const int run = runs_.startCommandLineIn(command, folderOf(lane));
    if (run < 0) return false;
    lanes_[lane] = Lane{command, run, false, false, {}};
    return true;
  }
  // Waits for the run of `command` and gives its lane, with what the tool
  // printed in *output; -1 when no such run is going.
  int take(const std::string& command, std::string* output) {
    const int i = find(command);
    if (i < 0) return -1;
    Lane& lane = lanes_[static_cast<std::size_t>(i)];
    if (!lane.ended) {
      if (runs_.waitForRun(lane.run, &lane.output) < 0) lane.output.clear();
      lane.ended = true;
    }
    *output = lane.output;
    return i;
  }
  // The lane's run has been looked at: the lane is free again.
  void release(int lane) { lanes_[static_cast<std::size_t>(lane)] = Lane{}; }
  std::filesystem::path movieOf(int lane) const {
    return folderOf(static_cast<std::size_t>(lane)) / imagecommon::kMovieFileName;
  }

 private:
  struct Lane {
    std::string command;
    int run = -1;
    bool ended = false;
    bool stale = false;
    std::string output;
  };

  std::filesystem::path folderOf(std::size_t lane) const {
    return folder_ / format("movie-lane-%d", static_cast<int>(lane));
  }
  int find(const std::string& command) const {
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
      if (lanes_[i].run >= 0 && !lanes_[i].stale && lanes_[i].command == command) return static_cast<int>(i);
    }
    return -1;
  }
  int freeLane() const {
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
      if (lanes_[i].run < 0) return static_cast<int>(i);
    }
    return -1;
  }
  int reclaimStale() {
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
      Lane& lane = lanes_[i];
      if (lane.run < 0 || !lane.stale) continue;
      std::string ignored;
      if (!lane.ended) runs_.waitForRun(lane.run, &ignored);
      lane = Lane{};
      return static_cast<int>(i);
    }
    return -1;
  }
  // The lane with links to the control pictures and the segment's frames,
  // and no movie.
  bool prepare(std::size_t lane, int start, int end) {
    namespace fs = std::filesystem;
    const fs::path folder = folderOf(lane);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return false;
    fs::remove(folder / imagecommon::kMovieFileName, ec);
    if (fs::exists(folder / imagecommon::kMovieFileName)) return false;
    std::vector<std::string> names{imagecommon::kNextButtonFileName, imagecommon::kPrevButtonFileName,
                                   imagecommon::kLoadingFileName};
    for (int f = start; f < end; ++f) names.push_back(frameFileName(f));
    for (const auto& name : names) {
      const fs::path linked = folder / name;
      const fs::path source = folder_ / name;
      if (fs::equivalent(linked, source, ec)) continue;
      fs::remove(linked, ec);
      // A file missing in the work folder stays missing in the lane, so
      // that vexmo says so just as it would there.
      if (!fs::exists(source, ec)) continue;
      ec.clear();
      fs::create_hard_link(source, linked, ec);
      if (ec && !fs::copy_file(source, linked, fs::copy_options::overwrite_existing, ec)) return false;
    }
    return true;
  }

  ToolRuns& runs_;
  const WorkFolder& folder_;
  std::vector<Lane> lanes_;
};

class Build {
 public:
  Build(const BuildRequest& request, Desktop& desktop, ToolRuns& runs, WorkFolder& folder)
      : desktop_(desktop),
        runs_(runs),
        folder_(folder),
        options_(request.options),
        seed_(request.seed),
        frames_(request.frames),
        n_(static_cast<int>(request.frames.size())),
        publish_(request.kind == BuildKind::Publish) {}

  BuildResult run();

 private:
  int normaliseFrames(const std::string& grayWord, FrameReader* reading);
  int buildSegments();
  // The end of the segment filled from `start`: frames while their sizes
  // stay below the fill.
  int fillFrom(int start) const;
  // vexmo's command line for segment s of frames start to end - 1.
  std::string movieCommand(int s, int start, int end) const;
  // Has vexmo run for segment s of frames start to end - 1 and the segments
  // that follow it if it is not shortened, up to a run per lane, beside
  // each other.
  void startMoviesFrom(int s, int start, int end);
  // Builds segment s from `start`, shortening `end` while the movie is too
  // large. 0 with out.swf accepted, -1 after a message.
  int buildMovie(int s, int start, int& end);
  // The user's files of frames start to end - 1, one a line.
  std::string framesOf(int start, int end) const;
  std::string frameTooLarge(int f) const {
    return frameTooLargeForAMovie(frames_[f], fileSize(folder_ / frameFileName(f)));
  }
  void progress(const std::string& text) { desktop_.setProgressText(text); }
  // The web edition keeps the author's colours whatever the grey-scale
  // mark says: that mark is for the phone data.
  webpages::Settings pagePictureSettings() const {
    webpages::Settings settings;
    settings.jobs = runs_.jobs();
    settings.cacheFolder = webpages::defaultCacheFolder();
    settings.outputFolder = folder_ / kPagePicturesFolderName;
    // Work files: a crash makes them scrap, the publication copies them whole.
    settings.durable = false;
    return settings;
  }
  std::string segmentName(int s) const { return makeSegmentName(seed_, comicByteSum_, s); }

  Desktop& desktop_;
  ToolRuns& runs_;
  WorkFolder& folder_;
  BuildOptions& options_;
  const std::int32_t seed_;
  const std::vector<std::string>& frames_;
  const int n_;
  const bool publish_;
  std::int32_t comicByteSum_ = 0;
  std::int64_t totalSize_ = 0;
  std::vector<std::string> builtFiles_;
  int segmentCount_ = 0;
  std::optional<MovieLanes> lanes_;          // with more than one job: the segments' runs
};

BuildResult Build::run() {
  BuildResult result;
  result.frameCount = n_;
  // A mark that cannot be read counts as grey-scale on.
  const std::string grayWord = options_.isGrayOn() != 0 ? "g" : "c";
  progress(format("Progress : 0 / %d  =0 %% ", n_));
  // Without its modules the build could only fail later for a reason that
  // is not the cause (a full disk leaves the frames as they were given).
  if (!folder_.prepare(desktop_)) return result;
  // The web edition's pictures are made from the author's own frames while
  // the rest is built; a build that stops early stops them too. They and
  // the normaliser work from one reading of each frame, taken at the start
  // (and outliving the pictures), so that a frame saved anew meanwhile
  // gives both editions the old frame or both the new one.
  std::optional<FrameReader> reading;
  std::optional<PagePictures> pictures;
  if (publish_ && options_.isWebReaderOn()) {
    reading.emplace(frames_, runs_.jobs(), folder_ / kFrameCopiesFolderName);
    pictures.emplace([&read = *reading](const std::atomic<bool>& stop) { return read.framesForPictures(stop); }, n_,
                     pagePictureSettings());
  }
  if (normaliseFrames(grayWord, reading ? &*reading : nullptr) != 0) return result;

  if (totalSize_ > kMaxComicBytes) {
    desktop_.showMessage(format(
        "ちょっとサイズが大きいです。長い作品は分割してください。\n現状、この作品は縮小後で%d "
        "byteあります。\n申し訳ないですが、1300kb以下でお願いします。",
        static_cast<int>(totalSize_ / 1000)));
    return result;
  }
  // A publication's mobile data is packed from the frames while the movies are made.
  std::optional<MobileData> mobile;
  if (publish_) mobile.emplace(runs_, folder_, desktop_);
  if (buildSegments() != 0) return result;

  progress(format("process : %d / %d  =100 %%  ", n_, n_));
  int chunks = 0;
  if (publish_) {
    progress(format("process : %d / %d  =100 %%  [iアプリ化処理をしてます。]", n_, n_));
    chunks = mobile->finish();
    for (int k = 0; k < chunks; ++k) builtFiles_.push_back(chunkFileName(k));
  } else {
    progress(format("process : %d / %d  =100 %%  【パブリッシュしないのでiアプリ化処理しません。】", n_, n_));
  }

  bool failed = false;
  if (publish_) {
    if (trace::on()) trace::note("the frames, movies and chunks are made: the publication's folder is asked for");
    const Published published = publishToFolder(desktop_, options_, folder_, builtFiles_,
                                                pictures ? &*pictures : nullptr, grayWord == "g");
    if (pictures) trimCacheFolder(webpages::defaultCacheFolder(), webpages::kCacheEntryExtension, kPageCacheLimit);
    if (published == Published::kFailed) {
      failed = true;  // the message named what could not be written
    } else if (published == Published::kNoFolder) {
      desktop_.showMessage("パブリッシュデータを作成しませんでした。");
    } else {
      progress(format("%d個のswfを生成しました。", segmentCount_) +
               (chunks >= 1 ? "iｱﾌﾟﾘﾃﾞｰﾀを生成しました。" : "iｱﾌﾟﾘﾃﾞｰﾀを生成しませんでした。"));
    }
  }

  result.movies.assign(builtFiles_.begin(), builtFiles_.begin() + segmentCount_);
  result.chunkCount = chunks;
  builtFiles_.clear();
  if (!publish_) {
    result.firstPage = folder_ / pageNameOf(segmentName(0));
    desktop_.openPage(result.firstPage);
  }
  folder_.finish();
  result.status = failed ? -1 : 0;
  return result;
}

int Build::normaliseFrames(const std::string& grayWord, FrameReader* reading) {
  FrameNormaliser normaliser(desktop_, options_, runs_, folder_, frames_, grayWord, reading);
  for (int i = 0; i < n_; ++i) {
    const std::string frame = frameFileName(i);
    normaliser.waitFor(i);
    if (!normaliser.stagingMessage(i).empty()) {
      normaliser.stopAt(i);
      desktop_.showMessage(normaliser.stagingMessage(i));
      return -1;
    }
    // A frame nubra wrote nothing for is still the user's file as staged:
    // its size and bytes say nothing about the comic, nubra's line says why.
    if (!normaliser.nubraFailure(i).empty()) {
      normaliser.stopAt(i);
      desktop_.showMessage(normaliserFailure(frames_[i], normaliser.nubraFailure(i)));
      return -1;
    }
    int width = 0;
    int height = 0;
    if (readPngSize(folder_ / frame, &width, &height, runs_.log()) != 0) {
      normaliser.stopAt(i);
      desktop_.showMessage(unreadableFrame(frames_[i]));
      return -1;
    }
    if (width > kMaxFrameSide && height > kMaxFrameSide) {
      normaliser.stopAt(i);
      desktop_.showMessage(
          "以下のファイルはタテ、ヨコともに240ピクセルより大きいです。\nもう少し、小さい画像に変更してください。\n" +
          frames_[i]);
      return -1;
    }
    comicByteSum_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(comicByteSum_) +
                                              static_cast<std::uint32_t>(fileByteSum(folder_ / frame, runs_.log())));
    totalSize_ += fileSize(folder_ / frame);
    if (trace::on()) trace::note(format("frame %d normalised", i));
  }
  return 0;
}

int Build::fillFrom(int start) const {
  int end = start;
  std::int64_t sum = 0;
  for (;;) {
    sum += fileSize(folder_ / frameFileName(end));
    if (sum >= kSegmentFillBytes) return end;
    if (end == n_ - 1) return n_;
    ++end;
  }
}

std::string Build::movieCommand(int s, int start, int end) const {
  std::string frameList;
  for (int f = start; f < end; ++f) frameList += frameFileName(f) + " ";
  if (end < n_) {
    return format(publish_ ? "vexmo %s %s " : "vexmo %s.html %s ", segmentName(s + 1).c_str(), frameList.c_str());
  }
  return format("vexmo %s %s ", publish_ ? "./" : "none", frameList.c_str());
}

void Build::startMoviesFrom(int s, int start, int end) {
  // The segments as they come when none is shortened: each starts where the
  // one before ends.
  struct Planned {
    std::string command;
    int start;
    int end;
  };
  std::vector<Planned> plan{{movieCommand(s, start, end), start, end}};
  const int lanes = std::max(1, runs_.jobs());
  while (static_cast<int>(plan.size()) < lanes && plan.back().end < n_) {
    const int next = plan.back().end;
    const int nextEnd = fillFrom(next);
    if (nextEnd == next) break;  // a frame no movie holds: the build stops there
    ++s;
    plan.push_back({movieCommand(s, next, nextEnd), next, nextEnd});
  }
  std::vector<std::string> wanted;
  for (const auto& p : plan) wanted.push_back(p.command);
  lanes_->keepOnly(wanted);
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (lanes_->has(plan[i].command)) continue;
    if (!lanes_->start(plan[i].command, plan[i].start, plan[i].end)) break;
  }
}

int Build::buildSegments() {
  // With more than one job the segments' movies are made side by side;
  // everything else happens in the order of one movie after another.
  if (runs_.jobs() > 1) lanes_.emplace(runs_, folder_, runs_.jobs());
  struct EndLanes {
    std::optional<MovieLanes>& lanes;
    ~EndLanes() { lanes.reset(); }
  } endLanes{lanes_};
  int start = 0;
  int s = 0;
  for (;;) {
    int end = fillFrom(start);
    if (trace::on()) trace::note(format("segment %d: frames %d to %d", s, start, end - 1));
    if (buildMovie(s, start, end) != 0) return -1;

    (void)folder_.enter();
    const std::string name = segmentName(s);
    CopyError why;
    // The segment's movie stays in the work folder (a publication copies it
    // out durably): a scratch copy.
    if (copyWholeFile(folder_ / name, folder_ / imagecommon::kMovieFileName, &why,
                      fileio::Sync::kScratch) < 0) {
      desktop_.showMessage("Flash の作成に失敗しました\n" +
                           writeFailure(why.source ? folder_ / imagecommon::kMovieFileName : folder_ / name, why.error));
      return -1;
    }
    builtFiles_.push_back(name);
    ++segmentCount_;
    progress(format("Progress : %d / %d  =%d %% ", end, n_, static_cast<int>(std::int64_t{end} * 100 / n_)));
    ++s;
    if (end == n_) return 0;
    start = end;
  }
}

int Build::buildMovie(int s, int start, int& end) {
  // A frame that reaches the fill alone leaves its segment empty: no movie
  // can hold it.
  if (end == start) {
    desktop_.showMessage("failed in wait loop\n" + frameTooLarge(start));
    return -1;
  }
  for (;;) {
    const std::string name = segmentName(s);
    if (!publish_) writePreviewPage(folder_, desktop_, pageNameOf(name), name);
    const std::string command = movieCommand(s, start, end);
    (void)folder_.enter();
    const std::filesystem::path movie = folder_ / imagecommon::kMovieFileName;
    std::error_code ec;
    std::filesystem::remove(movie, ec);
    std::string said;
    int lane = -1;
    if (lanes_) {
      startMoviesFrom(s, start, end);
      lane = lanes_->take(command, &said);
      // The lane's movie becomes the work folder's, as if made there.
      if (lane >= 0 && fileSize(lanes_->movieOf(lane)) >= 0) {
        std::filesystem::rename(lanes_->movieOf(lane), movie, ec);
        if (ec) {
          CopyError ignored;
          copyWholeFile(movie, lanes_->movieOf(lane), &ignored, fileio::Sync::kScratch);
        }
      }
      if (lane >= 0) lanes_->release(lane);
    }
    // The tool has run to its end: a movie that is not there now never comes.
    if (lane < 0) said = runs_.runCommandLine(command);
    const std::int64_t movieSize = fileSize(movie);
    if (movieSize < 0) {
      // vexmo ends on the line that says why; one that says the movie could
      // not be stored (a full disk) is about the work folder, not the frames.
      const std::string why = lastLineOf(said);
      const bool notStored = why.rfind("can not create ", 0) == 0 || why.rfind("can not write ", 0) == 0;
      desktop_.showMessage("failed in wait loop\nvexmo: " + why + (notStored ? "" : "\n" + framesOf(start, end)));
      return -1;
    }
    if (movieSize <= kMaxMovieBytes) return 0;
    --end;
    if (end == start) {
      desktop_.showMessage("can not make segment\n" + frameTooLarge(start));
      return -1;
    }
  }
}

std::string Build::framesOf(int start, int end) const {
  std::string lines;
  for (int f = start; f < end; ++f) {
    if (f > start) lines += "\n";
    lines += frames_[f];
  }
  return lines;
}

}  // namespace

BuildResult buildComic(const BuildRequest& request, Desktop& desktop, ToolRuns& tools, WorkFolder& workFolder) {
  if (request.frames.empty()) return {};
  assert(&tools.folder() == &workFolder);
  // The runs go through the trace while this build runs.
  ToolRunner& ownRunner = tools.runner();
  trace::restart();
  trace::TracedTools traced(ownRunner);
  tools.use(traced);
  struct Restore {
    ToolRuns& tools;
    ToolRunner& runner;
    ~Restore() { tools.use(runner); }
  } restore{tools, ownRunner};
  trace::note(format("build of %zu frames starts", request.frames.size()));
  BuildResult result = Build(request, desktop, tools, workFolder).run();
  trace::note("build ends");
  return result;
}

}  // namespace builder
