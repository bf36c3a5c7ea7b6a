#include "builder/build/build.h"

#include <optional>

#include "builder/common/build_failures.h"
#include "builder/build/naming.h"
#include "builder/build/frame_cache.h"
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

class Build {
 public:
  Build(const BuildRequest& request, Session& session)
      : session_(session),
        desktop_(session.desktop()),
        options_(request.options),
        frames_(request.frames),
        n_(static_cast<int>(request.frames.size())),
        publish_(request.kind == BuildKind::Publish) {}

  BuildResult run();

 private:
  int normaliseFrames(const std::string& grayWord);
  int buildSegments();
  // Builds segment s from `start`, shortening `end` while the movie is too
  // large. 0 with out.swf accepted, -1 after a message.
  int buildMovie(int s, int start, int& end);
  // The user's files of frames start to end - 1, one a line, each with the
  // normaliser's complaint when it wrote nothing for the frame.
  std::string framesOf(int start, int end) const;
  std::string frameTooLarge(int f) const {
    return frameTooLargeForAMovie(frames_[f], fileSize(session_.inWork(frameFileName(f))));
  }
  void progress(const std::string& text) { desktop_.setProgressText(text); }
  std::vector<std::filesystem::path> pagePictureFrames() const {
    return std::vector<std::filesystem::path>(frames_.begin(), frames_.end());
  }
  webpages::Settings pagePictureSettings(const std::string& grayWord) const {
    webpages::Settings settings;
    settings.grey = grayWord == "g";
    settings.jobs = session_.jobs();
    settings.cacheFolder = pageCacheFolder();
    settings.outputFolder = session_.inWork(kPagePicturesFolderName);
    // Work files: a crash makes them scrap, the publication copies them whole.
    settings.durable = false;
    return settings;
  }
  std::string segmentName(int s) const { return makeSegmentName(session_.startSeed(), comicByteSum_, s); }

  Session& session_;
  Desktop& desktop_;
  BuildOptions& options_;
  const std::vector<std::string>& frames_;
  const int n_;
  const bool publish_;
  std::int32_t comicByteSum_ = 0;
  std::int64_t totalSize_ = 0;
  std::vector<std::string> builtFiles_;
  int segmentCount_ = 0;
  std::vector<std::string> nubraFailures_;  // per frame: nubra's line when it wrote nothing
};

BuildResult Build::run() {
  BuildResult result;
  result.frameCount = n_;
  // A mark that cannot be read counts as grey-scale on.
  const std::string grayWord = options_.isGrayOn() != 0 ? "g" : "c";
  progress(format("Progress : 0 / %d  =0 %% ", n_));
  session_.folder().prepare(session_.desktop());
  // The web edition's pictures are made from the author's own frames while
  // the rest is built; a build that stops early stops them too.
  std::optional<PagePictures> pictures;
  if (publish_ && options_.isWebReaderOn()) pictures.emplace(pagePictureFrames(), pagePictureSettings(grayWord));
  if (normaliseFrames(grayWord) != 0) return result;

  if (totalSize_ > kMaxComicBytes) {
    session_.showMessage(format(
        "ちょっとサイズが大きいです。長い作品は分割してください。\n現状、この作品は縮小後で%d "
        "byteあります。\n申し訳ないですが、1300kb以下でお願いします。",
        static_cast<int>(totalSize_ / 1000)));
    return result;
  }
  // A publication's mobile data is packed from the frames while the movies are made.
  std::optional<MobileData> mobile;
  if (publish_) mobile.emplace(session_);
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
    const Published published = publishToFolder(session_, builtFiles_, pictures ? &*pictures : nullptr);
    if (pictures) trimCacheFolder(pageCacheFolder(), webpages::kCacheEntryExtension, kPageCacheLimit);
    if (published == Published::kFailed) {
      failed = true;  // the message named what could not be written
    } else if (published == Published::kNoFolder) {
      session_.showMessage("パブリッシュデータを作成しませんでした。");
    } else {
      progress(format("%d個のswfを生成しました。", segmentCount_) +
               (chunks >= 1 ? "iｱﾌﾟﾘﾃﾞｰﾀを生成しました。" : "iｱﾌﾟﾘﾃﾞｰﾀを生成しませんでした。"));
    }
  }

  result.movies.assign(builtFiles_.begin(), builtFiles_.begin() + segmentCount_);
  result.chunkCount = chunks;
  session_.recordProducedFiles(result.movies);
  builtFiles_.clear();
  if (!publish_) {
    result.firstPage = session_.inWork(pageNameOf(segmentName(0)));
    desktop_.openPage(result.firstPage);
  }
  session_.folder().finish();
  result.status = failed ? -1 : 0;
  return result;
}

int Build::normaliseFrames(const std::string& grayWord) {
  nubraFailures_.assign(static_cast<std::size_t>(n_), std::string());
  FrameNormaliser normaliser(session_, frames_, grayWord);
  for (int i = 0; i < n_; ++i) {
    const std::string frame = frameFileName(i);
    normaliser.waitFor(i);
    if (!normaliser.stagingMessage(i).empty()) {
      normaliser.stopAt(i);
      session_.showMessage(normaliser.stagingMessage(i));
      return -1;
    }
    nubraFailures_[i] = normaliser.nubraFailure(i);
    const std::string nubraLine = nubraFailures_[i].empty() ? "" : "\n" + nubraFailures_[i];
    int width = 0;
    int height = 0;
    if (readPngSize(session_.inWork(frame), &width, &height, session_.log()) != 0) {
      normaliser.stopAt(i);
      session_.showMessage(unreadableFrame(frames_[i]) + nubraLine);
      return -1;
    }
    if (width > kMaxFrameSide && height > kMaxFrameSide) {
      normaliser.stopAt(i);
      session_.showMessage(
          "以下のファイルはタテ、ヨコともに240ピクセルより大きいです。\nもう少し、小さい画像に変更してください。\n" +
          frames_[i] + nubraLine);
      return -1;
    }
    comicByteSum_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(comicByteSum_) +
                                              static_cast<std::uint32_t>(fileByteSum(session_.inWork(frame), session_.log())));
    totalSize_ += fileSize(session_.inWork(frame));
    if (trace::on()) trace::note(format("frame %d normalised", i));
  }
  return 0;
}

int Build::buildSegments() {
  int start = 0;
  int s = 0;
  for (;;) {
    int end = start;
    std::int64_t sum = 0;
    for (;;) {
      sum += fileSize(session_.inWork(frameFileName(end)));
      if (sum >= kSegmentFillBytes) break;
      if (end == n_ - 1) {
        end = n_;
        break;
      }
      ++end;
    }
    if (trace::on()) trace::note(format("segment %d: frames %d to %d", s, start, end - 1));
    if (buildMovie(s, start, end) != 0) return -1;

    session_.folder().enter();
    const std::string name = segmentName(s);
    CopyError why;
    // The segment's movie stays in the work folder (a publication copies it
    // out durably): a scratch copy.
    if (copyWholeFile(session_.inWork(name), session_.inWork(imagecommon::kMovieFileName), &why,
                      fileio::Sync::kScratch) < 0) {
      session_.showMessage("Flash の作成に失敗しました\n" +
                           writeFailure(why.source ? session_.inWork(imagecommon::kMovieFileName) : session_.inWork(name), why.error));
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
    session_.showMessage("failed in wait loop\n" + frameTooLarge(start));
    return -1;
  }
  for (;;) {
    std::string frameList;
    for (int f = start; f < end; ++f) frameList += frameFileName(f) + " ";
    const std::string name = segmentName(s);
    std::string command;
    if (!publish_) writePreviewPage(session_, pageNameOf(name), name);
    if (end < n_) {
      command = format(publish_ ? "vexmo %s %s " : "vexmo %s.html %s ", segmentName(s + 1).c_str(), frameList.c_str());
    } else {
      command = format("vexmo %s %s ", publish_ ? "./" : "none", frameList.c_str());
    }
    session_.folder().enter();
    std::error_code ec;
    std::filesystem::remove(session_.inWork(imagecommon::kMovieFileName), ec);
    // The tool has run to its end: a movie that is not there now never comes.
    const std::string said = session_.runCommandLine(command);
    const std::int64_t movieSize = fileSize(session_.inWork(imagecommon::kMovieFileName));
    if (movieSize < 0) {
      session_.showMessage("failed in wait loop\nvexmo: " + firstLineOf(said) + "\n" + framesOf(start, end));
      return -1;
    }
    if (movieSize <= kMaxMovieBytes) return 0;
    --end;
    if (end == start) {
      session_.showMessage("can not make segment\n" + frameTooLarge(start));
      return -1;
    }
  }
}

std::string Build::framesOf(int start, int end) const {
  std::string lines;
  for (int f = start; f < end; ++f) {
    if (f > start) lines += "\n";
    lines += frames_[f];
    if (!nubraFailures_[f].empty()) lines += " (" + nubraFailures_[f] + ")";
  }
  return lines;
}

}  // namespace

BuildResult buildComic(const BuildRequest& request, Desktop& desktop, ToolRunner& tools, Session& workFolder) {
  if (request.frames.empty()) return {};
  // The session's own messages and tool runs go where the request's do
  // while it builds.
  Desktop& ownDesktop = workFolder.desktop();
  ToolRunner& ownTools = workFolder.tools();
  BuildOptions& ownOptions = workFolder.options();
  trace::restart();
  trace::TracedTools traced(tools);
  workFolder.use(desktop, traced, request.options);
  struct Restore {
    Session& session;
    Desktop& desktop;
    ToolRunner& tools;
    BuildOptions& options;
    ~Restore() { session.use(desktop, tools, options); }
  } restore{workFolder, ownDesktop, ownTools, ownOptions};
  trace::note(format("build of %zu frames starts", request.frames.size()));
  BuildResult result = Build(request, workFolder).run();
  trace::note("build ends");
  return result;
}

BuildResult buildComic(Session& session, const std::vector<std::string>& framePaths, BuildKind kind) {
  return buildComic(BuildRequest{framePaths, kind, session.options()}, session.desktop(), session.tools(), session);
}

}  // namespace builder
