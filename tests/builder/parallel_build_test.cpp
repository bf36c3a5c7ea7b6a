// Frames normalised side by side, and taken from the frame cache: every
// build leaves the same files, byte for byte, as one that runs nubra on one
// frame after another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "builder/build/build.h"
#include "builder/build/build_command.h"
#include "builder/build/frame_cache.h"
#include "builder/build/normalise_frames.h"
#include "builder/common/probes.h"
#include "builder/common/text.h"
#include "segmenter/picture_cache_names.h"
#include "builder_fixture.h"
#include "fileio/atomic_file.h"
#include "support/gd_images.h"

namespace fs = std::filesystem;
using builder::BuildKind;

namespace buildertest {
namespace {

std::string textOf(const fs::path& file) {
  const auto bytes = testsupport::readBytes(file);
  return {bytes.begin(), bytes.end()};
}

// Every sync asked of the file library while one lives, in place of the
// real ones (nothing reaches the disk): the folders synced by their paths,
// the files by their content, since a file is synced before it has a name.
class RecordedSyncs {
 public:
  RecordedSyncs() {
    std::lock_guard lock(mutex_);
    folders_.clear();
    files_.clear();
    previous_ = fileio::replaceSyncCall(&record);
  }
  ~RecordedSyncs() { fileio::replaceSyncCall(previous_); }
  RecordedSyncs(const RecordedSyncs&) = delete;
  RecordedSyncs& operator=(const RecordedSyncs&) = delete;

  std::vector<fs::path> folders() const {
    std::lock_guard lock(mutex_);
    return folders_;
  }
  std::multiset<std::string> files() const {
    std::lock_guard lock(mutex_);
    return files_;
  }

 private:
  static int record(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    std::lock_guard lock(mutex_);
    if (S_ISDIR(st.st_mode)) {
      std::error_code ec;
      folders_.push_back(fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec));
      return 0;
    }
    // The writer's descriptor may be write-only: the file is read anew.
    const std::string seen = "/proc/self/fd/" + std::to_string(fd);
    const int readable = ::open(seen.c_str(), O_RDONLY | O_CLOEXEC);
    if (readable < 0) return -1;
    std::string content(static_cast<std::size_t>(st.st_size), '\0');
    const ssize_t got = ::pread(readable, content.data(), content.size(), 0);
    ::close(readable);
    if (got != static_cast<ssize_t>(content.size())) return -1;
    files_.insert(content);
    return 0;
  }

  static inline std::mutex mutex_;
  static inline std::vector<fs::path> folders_;
  static inline std::multiset<std::string> files_;
  fileio::SyncCall previous_ = nullptr;
};

using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;

// Every file under `folder` by its relative path, with its bytes; the
// stand-in's own notes left out.
Snapshot snapshot(const fs::path& folder) {
  Snapshot files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string name = fs::relative(it->path(), folder).string();
    if (name.rfind("standin.", 0) == 0) continue;
    files[name] = testsupport::readBytes(it->path());
  }
  return files;
}

std::vector<std::string> namesOf(const Snapshot& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

// What a build left and told.
struct Outcome {
  int status = 0;
  Snapshot work;
  Snapshot published;
  std::vector<std::string> messages;
  std::vector<std::string> progress;
  std::vector<std::string> produced;
  std::vector<int> selections;
  std::vector<std::string> nubraRuns;  // the frame files nubra ran on
};

// The ways a build may run its frames: one at a time as before, or several
// at once with runs ending in another order than they started.
struct Way {
  const char* name;
  int jobs;
  FakePlatform::Runs runs;
};
constexpr Way kWays[] = {
    {"one job", 1, FakePlatform::Runs::InOrder},
    {"three jobs, last started ends first", 3, FakePlatform::Runs::LastFirst},
    {"three jobs side by side", 3, FakePlatform::Runs::SideBySide},
    {"as many jobs as processors", 0, FakePlatform::Runs::SideBySide},
};

class ParallelBuild : public BuilderTest {
 protected:
  Outcome build(const std::vector<std::string>& frames, BuildKind kind, const Way& way) {
    platform->messages.clear();
    platform->progress.clear();
    platform->selections.clear();
    platform->commands.clear();
    platform->runs = way.runs;
    session->runs().setJobs(way.jobs);
    fs::path out = dir.path() / "published";
    fs::remove_all(out);
    if (kind == BuildKind::Publish) {
      fs::create_directory(out);
      platform->pickAnswer = out.string();
    }
    for (const char* count : {"standin.vexmo.count", "standin.log"}) fs::remove(work() / count);
    Outcome o;
    o.status = builder::runBuildCommand(*session, frames, kind).status;
    o.work = snapshot(work());
    if (kind == BuildKind::Publish) o.published = snapshot(out);
    o.messages = platform->messages;
    o.progress = platform->progress;
    o.produced = session->producedFiles();
    o.selections = platform->selections;
    for (const auto& c : platform->commands)
      if (c.rfind("nubra ", 0) == 0) o.nubraRuns.push_back(c.substr(6, c.find(' ', 6) - 6));
    std::sort(o.nubraRuns.begin(), o.nubraRuns.end());
    return o;
  }

  static void expectSame(const Outcome& got, const Outcome& want, const std::string& way) {
    EXPECT_EQ(got.status, want.status) << way;
    EXPECT_EQ(namesOf(got.work), namesOf(want.work)) << way;
    EXPECT_TRUE(got.work == want.work) << way << ": a work-folder file differs";
    EXPECT_EQ(namesOf(got.published), namesOf(want.published)) << way;
    EXPECT_TRUE(got.published == want.published) << way << ": a published file differs";
    EXPECT_EQ(got.messages, want.messages) << way;
    EXPECT_EQ(got.progress, want.progress) << way;
    EXPECT_EQ(got.produced, want.produced) << way;
    // The selection follows finished frames: it never goes back.
    EXPECT_TRUE(std::is_sorted(got.selections.begin(), got.selections.end())) << way;
    EXPECT_EQ(got.selections.empty(), want.selections.empty()) << way;
    if (!got.selections.empty() && !want.selections.empty()) {
      EXPECT_EQ(got.selections.back(), want.selections.back()) << way;
    }
  }

  std::vector<std::string> standInFrames(const std::vector<std::size_t>& sizes, int w = 200, int h = 150) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%02zu.png", i);
      paths.push_back(userFrame(name, w, h, sizes[i]));
    }
    return paths;
  }
};

TEST_F(ParallelBuild, EveryWayLeavesTheSameFiles) {
  // Nine frames in three segments; the first movie is too large with all its
  // frames and is built again shorter. The publication packs the frames
  // beside the movies.
  auto frames = standInFrames({9000, 20000, 20000, 20000, 8000, 30000, 30000, 12000, 5000});
  setToolEnv("STANDIN_MOVIE_PERCENT", "135");
  setToolEnv("STANDIN_CHUNKS", "153600,2000,0");
  for (BuildKind kind : {BuildKind::Preview, BuildKind::Publish}) {
    SCOPED_TRACE(kind == BuildKind::Preview ? "preview" : "publication");
    Outcome first = build(frames, kind, kWays[0]);
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.selections, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(first.nubraRuns.size(), 9u);
    for (const Way& way : kWays) expectSame(build(frames, kind, way), first, way.name);
  }
}

TEST_F(ParallelBuild, RefusedFrameStopsEveryWayAlike) {
  auto frames = standInFrames({9000, 9000, 9000, 9000, 9000, 9000, 9000, 9000});
  fs::path odd = dir.path() / "大きい コマ.png";
  writeFrame(odd, 300, 300, 9000);
  frames[3] = odd.string();
  Outcome first = build(frames, BuildKind::Preview, kWays[0]);
  EXPECT_EQ(first.status, -1);
  EXPECT_EQ(first.messages, (std::vector<std::string>{"以下のファイルはタテ、ヨコともに240ピクセルより大きいです。\n"
                                                      "もう少し、小さい画像に変更してください。\n" +
                                                      odd.string()}));
  // The frames after the refused one are not left staged, however many ran.
  EXPECT_TRUE(first.work.count("3.png"));
  EXPECT_FALSE(first.work.count("4.png"));
  for (const Way& way : kWays) expectSame(build(frames, BuildKind::Preview, way), first, way.name);
}

TEST_F(ParallelBuild, SegmentationThatStopsLeavesTheSameFilesEveryWay) {
  // The movies that follow a segment start beside it; when the build stops
  // at a later segment, what it made so far is all that is left.
  struct Case {
    const char* what;
    std::vector<std::size_t> sizes;
    const char* moviePercent;
  } cases[] = {
      {"a frame no movie holds", {20000, 20000, 20000, 20000, 80000, 20000}, "100"},
      {"a frame whose movie is too large", {20000, 20000, 20000, 50000, 20000}, "190"},
  };
  // A stopped build's movies stay until the program ends: each build starts without them.
  auto withoutMovies = [&] {
    for (const auto& name : entriesOf(work()))
      if (name.ends_with(".swf")) fs::remove(work() / name);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setToolEnv("STANDIN_MOVIE_PERCENT", c.moviePercent);
    auto frames = standInFrames(c.sizes);
    withoutMovies();
    Outcome first = build(frames, BuildKind::Preview, kWays[0]);
    EXPECT_EQ(first.status, -1);
    ASSERT_EQ(first.messages.size(), 1u);
    for (const Way& way : kWays) {
      withoutMovies();
      expectSame(build(frames, BuildKind::Preview, way), first, way.name);
    }
  }
}

class RealParallelBuild : public ParallelBuild {
 protected:
  void SetUp() override { startSession(Tools::Real); }

  std::vector<std::string> sampleFrames(int count) {
    fs::path folder = dir.path() / "scans";
    auto run = testsupport::runTool(MAKE_SAMPLE_FRAMES_PATH, {folder.string(), std::to_string(count), "600x850",
                                                              "800x600", "500x900"},
                                    dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> paths;
    for (const auto& name : entriesOf(folder)) paths.push_back((folder / name).string());
    return paths;
  }
  // Points the frame cache, and vexmo's picture cache as the programs name
  // it, at a folder of their own, empty when new.
  void useCache(const std::string& name) {
    setToolEnv("XDG_CACHE_HOME", (dir.path() / name).string());
    setToolEnv(segmenter::kPictureCacheVariable, builder::pictureCacheFolder().string());
  }
  fs::path cacheFolder(const std::string& name) { return dir.path() / name / "brixola" / "frames"; }
};

TEST_F(RealParallelBuild, OneJobManyJobsAndACachedRepeatLeaveTheSameFiles) {
  auto frames = sampleFrames(10);
  // Frame 7 is no picture nubra can read; it stays as staged and is refused
  // by its size.
  fs::path refused = dir.path() / "refused.png";
  writeFrame(refused, 900, 900, 5000);
  auto withRefused = frames;
  withRefused.insert(withRefused.begin() + 7, refused.string());

  struct Case {
    const char* what;
    std::vector<std::string> frames;
    BuildKind kind;
    int gray;
    std::size_t runsOneJob;  // nubra runs of the build one frame after another
  } cases[] = {
      {"grey preview", frames, BuildKind::Preview, 1, 10},
      {"colour publication", frames, BuildKind::Publish, 0, 10},
      {"refused frame", withRefused, BuildKind::Preview, 1, 8},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform->gray = c.gray;
    const std::string tag = std::to_string(n++);
    useCache("one-" + tag);
    Outcome one = build(c.frames, c.kind, kWays[0]);
    EXPECT_EQ(one.nubraRuns.size(), c.runsOneJob);
    useCache("many-" + tag);
    Outcome many = build(c.frames, c.kind, kWays[3]);
    expectSame(many, one, "many jobs");
    // (The build stopped by the refused frame makes no movie.)
    if (c.frames.size() == frames.size()) {
      EXPECT_TRUE(fs::exists(builder::pictureCacheFolder()) && !fs::is_empty(builder::pictureCacheFolder()))
          << "vexmo kept no picture";
    }
    // Again with the caches the last build filled: nubra does not run, and
    // vexmo takes its pictures from its cache.
    Outcome cached = build(c.frames, c.kind, kWays[3]);
    expectSame(cached, one, "cached");
    // Only the refused frame, which nubra leaves as it is, is never kept;
    // frames the stopped build had started past it may or may not have been.
    if (c.kind == BuildKind::Preview && c.frames.size() > frames.size()) {
      ASSERT_FALSE(cached.nubraRuns.empty());
      EXPECT_NE(std::find(cached.nubraRuns.begin(), cached.nubraRuns.end(), "7.png"), cached.nubraRuns.end());
      for (const auto& f : cached.nubraRuns) EXPECT_GE(std::stoi(f), 7) << f;
    } else {
      EXPECT_TRUE(cached.nubraRuns.empty());
    }
  }
}

// Entries of either cache swapped by name, two at a time: the next build
// leaves what a build with empty caches leaves.
TEST_F(RealParallelBuild, SwappedCacheEntriesGiveTheEmptyCacheBuild) {
  auto frames = sampleFrames(10);
  platform->gray = 0;
  useCache("empty");
  const Outcome empty = build(frames, BuildKind::Publish, kWays[0]);
  ASSERT_EQ(empty.status, 0);
  struct Case {
    const char* cache;
    std::string extension;
  } cases[] = {{"frames", ".frame"}, {"pictures", segmenter::kPictureEntryExtension}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cache);
    useCache(std::string("swapped-") + c.cache);
    build(frames, BuildKind::Publish, kWays[3]);
    const fs::path folder = cacheFolder(std::string("swapped-") + c.cache).parent_path() / c.cache;
    std::vector<fs::path> entries;
    for (const auto& name : entriesOf(folder)) {
      if (fs::path(name).extension() == c.extension) entries.push_back(folder / name);
    }
    ASSERT_GE(entries.size(), 4u);
    for (std::size_t k = 0; k + 1 < entries.size(); k += 2) {
      fs::rename(entries[k], folder / "swap");
      fs::rename(entries[k + 1], entries[k]);
      fs::rename(folder / "swap", entries[k + 1]);
    }
    for (const Way& way : {kWays[0], kWays[3]}) expectSame(build(frames, BuildKind::Publish, way), empty, way.name);
  }
}

// A frame taken from the cache is the file a fresh nubra run makes of it, in
// colour and in grey, after the frames moved in the list.
TEST_F(RealParallelBuild, CachedFrameIsWhatNubraMakes) {
  auto frames = sampleFrames(4);
  for (int gray : {1, 0}) {
    SCOPED_TRACE(gray ? "grey" : "colour");
    platform->gray = gray;
    const std::string grayWord = gray ? "g" : "c";
    useCache(std::string("fresh-") + grayWord);
    std::vector<std::vector<std::uint8_t>> fresh;
    session->folder().prepare(session->desktop());
    {
      builder::FrameNormaliser normaliser(session->desktop(), session->options(), session->runs(), session->folder(), frames, grayWord);
      for (int i = 0; i < 4; ++i) {
        normaliser.waitFor(i);
        fresh.push_back(testsupport::readBytes(work() / builder::format("%d.png", i)));
      }
    }
    ASSERT_EQ(platform->commands.size(), 4u);
    // Each frame became a palette picture of its own.
    auto image = testsupport::loadImage(work() / "0.png");
    ASSERT_TRUE(image);
    EXPECT_FALSE(gdImageTrueColor(image.get()));

    platform->commands.clear();
    std::vector<std::string> moved = {frames[2], frames[0], frames[3], frames[1]};
    const int from[] = {2, 0, 3, 1};
    {
      builder::FrameNormaliser normaliser(session->desktop(), session->options(), session->runs(), session->folder(), moved, grayWord);
      for (int i = 0; i < 4; ++i) {
        normaliser.waitFor(i);
        EXPECT_EQ(testsupport::readBytes(work() / builder::format("%d.png", i)), fresh[static_cast<std::size_t>(from[i])])
            << "frame " << i;
      }
    }
    EXPECT_TRUE(platform->commands.empty());
    EXPECT_EQ(entriesOf(cacheFolder(std::string("fresh-") + grayWord)).size(), 4u);
    platform->commands.clear();
  }
}

TEST_F(RealParallelBuild, OnlyWhatIsPublishedIsSynced) {
  const auto paths = sampleFrames(6);
  useCache("cache");
  fs::path out = dir.path() / "out";
  fs::create_directory(out);
  platform->pickAnswer = out.string();
  {
    // A preview writes the work folder and the frame cache, both scrap
    // after a crash: frames, movies, pages, modules, cache entries.
    RecordedSyncs syncs;
    ASSERT_EQ(builder::buildComic(*session, paths, BuildKind::Preview).status, 0);
    ASSERT_FALSE(fs::is_empty(cacheFolder("cache")));
    EXPECT_TRUE(syncs.files().empty()) << syncs.files().size() << " files synced";
    EXPECT_EQ(syncs.folders(), std::vector<fs::path>{});
  }
  RecordedSyncs syncs;
  ASSERT_EQ(builder::buildComic(*session, paths, BuildKind::Publish).status, 0);
  // Each published file and the remembered folder were synced, with the
  // content they have now; nothing else was (the scrambled chunks in the
  // work folder are not the published ones' first versions).
  std::multiset<std::string> published{textOf(programFolder / "default.ini")};
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (entry.is_regular_file()) published.insert(textOf(entry.path()));
  }
  ASSERT_GE(published.size(), 6u);  // a movie and two pages, a chunk and a page at least
  std::multiset<std::string> synced = syncs.files();
  // The journal of the switch is synced too, in the publication's own folder.
  ASSERT_EQ(synced.size(), published.size() + 1);
  for (const auto& content : published) {
    const auto it = synced.find(content);
    ASSERT_NE(it, synced.end()) << "not synced: " << content.substr(0, 40);
    synced.erase(it);
  }
  const fs::path workFolder = fs::canonical(work());
  for (const auto& folder : syncs.folders()) {
    EXPECT_NE(folder.string().rfind(workFolder.string(), 0), 0u) << folder;
    EXPECT_NE(folder.string().rfind(fs::canonical(cacheFolder("cache")).string(), 0), 0u) << folder;
  }
}

}  // namespace
}  // namespace buildertest
