// A frame saved anew while a publication is being built (an editor saving,
// a sync client) reaches both editions or neither: the phone data and the
// web edition's pictures are made from one reading of each frame.
#include <gtest/gtest.h>

#include <mutex>

#include "builder/build/build_command.h"
#include "builder/build/frame_reader.h"
#include "builder_fixture.h"
#include "publication_check.h"

namespace fs = std::filesystem;

namespace buildertest {
namespace {

// What the seam does: once frame `after` is read, frame `frame`'s file is
// replaced by `by`, renamed over it as an editor saves.
struct Replacement {
  int after;
  int frame;
  fs::path file;
  fs::path by;
};
std::mutex replacementsMutex;
std::vector<Replacement> replacements;

void replaceAfterReading(int frame) {
  std::lock_guard lock(replacementsMutex);
  for (const Replacement& r : replacements) {
    if (r.after != frame) continue;
    const fs::path saving = r.file.string() + ".saving";
    fs::copy_file(r.by, saving, fs::copy_options::overwrite_existing);
    fs::rename(saving, r.file);
  }
}

class FramesReadOnce : public BuilderTest {
 protected:
  void SetUp() override {
    startSession(Tools::Real);
    platform->webReader = true;
  }
  void TearDown() override {
    builder::frameReadSeam = nullptr;
    replacements.clear();
    BuilderTest::TearDown();
  }

  std::vector<fs::path> draw(const std::string& tag, const std::vector<std::string>& how) {
    const fs::path folder = dir.path() / ("drawn-" + tag);
    std::vector<std::string> args{folder.string()};
    args.insert(args.end(), how.begin(), how.end());
    const auto run = testsupport::runTool(MAKE_SAMPLE_FRAMES_PATH, args, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<fs::path> files;
    for (const auto& name : entriesOf(folder)) files.push_back(folder / name);
    return files;
  }

  // The author's frames, copied where the build reads them.
  std::vector<std::string> place(const std::string& tag, const std::vector<fs::path>& drawn) {
    const fs::path folder = dir.path() / ("frames-" + tag);
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const fs::path file = folder / ("page " + std::to_string(i + 1) + ".png");
      fs::copy_file(drawn[i], file);
      paths.push_back(file.string());
    }
    return paths;
  }

  // Publishes `frames` into a folder of its own, with empty caches, and
  // reads the publication back.
  PublicationReading publish(const std::string& tag, const std::vector<std::string>& frames) {
    fs::remove_all(dir.path() / "cache");
    const fs::path out = dir.path() / ("published-" + tag);
    fs::create_directories(out);
    platform->pickAnswer = out.string();
    platform->messages.clear();
    session->setStartSeed(1200000000);
    EXPECT_EQ(builder::runBuildCommand(*session, frames, builder::BuildKind::Publish).status, 0);
    expectPublishedMessage(platform->messages, out, true);
    const PublicationReading reading = readPublication(out, true);
    EXPECT_TRUE(reading.whole()) << reading.faultText();
    EXPECT_FALSE(fs::exists(work() / builder::kFrameCopiesFolderName));
    return reading;
  }
};

TEST_F(FramesReadOnce, FrameSavedAnewDuringTheBuildGivesBothEditionsOneComic) {
  // Square pages, a tall strip and a spread: the pictures take each page's
  // shape from the frames too.
  const std::vector<fs::path> before = draw("before", {"5", "400x560", "400x560", "400x1400", "900x560", "400x560"});
  const std::vector<fs::path> after = draw("after", {"5", "400x560", "400x560", "400x1400", "900x560", "400x560",
                                                     "--manga"});
  const PublicationReading old = publish("old", place("old", before));
  const PublicationReading saved = publish("new", place("new", after));
  ASSERT_NE(old.data, saved.data);
  ASSERT_NE(old.flash, saved.flash);
  std::vector<fs::path> newThird = before;
  newThird[2] = after[2];
  const PublicationReading third = publish("third", place("third", newThird));
  ASSERT_NE(third.data, old.data);

  struct Case {
    const char* what;
    int jobs;
    bool eachAfterItsReading;  // else frame 2 once frame 0 is read
    const PublicationReading& expected;
  } cases[] = {
      // Every frame saved anew just after it was read: the comic as read.
      {"every frame saved once read, one job", 1, true, old},
      {"every frame saved once read, two jobs", 2, true, old},
      // One reading thread reads in order: frame 2 is read after it was saved.
      {"a frame saved before it was read", 1, false, third},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> frames = place("run" + std::to_string(run++), before);
    {
      std::lock_guard lock(replacementsMutex);
      replacements.clear();
      if (c.eachAfterItsReading) {
        for (int i = 0; i < 5; ++i) replacements.push_back({i, i, frames[i], after[i]});
      } else {
        replacements.push_back({0, 2, frames[2], after[2]});
      }
    }
    builder::frameReadSeam = replaceAfterReading;
    session->runs().setJobs(c.jobs);
    const PublicationReading reading = publish("run" + std::to_string(run), frames);
    builder::frameReadSeam = nullptr;
    EXPECT_TRUE(reading.data == c.expected.data) << "the phone data and the web edition are not those expected";
    EXPECT_TRUE(reading.flash == c.expected.flash) << "the movies are not those expected";
  }
}

class FramesReadOnceStopped : public BuilderTest {};

// A frame that cannot be read stops the build at its turn, as without the
// web edition; the pictures waiting for every frame stop with it, and the
// copies go.
TEST_F(FramesReadOnceStopped, AtAFrameThatCannotBeReadWithTheCopiesGone) {
  platform->webReader = true;
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) paths.push_back(userFrame("f" + std::to_string(i) + ".png", 200, 150, 3000));
  fs::remove(paths[3]);
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  platform->pickAnswer = out.string();
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    session->runs().setJobs(jobs);
    platform->messages.clear();
    EXPECT_EQ(builder::buildComic(*session, paths, builder::BuildKind::Publish).status, -1);
    ASSERT_EQ(platform->messages.size(), 1u);
    EXPECT_NE(platform->messages[0].find(paths[3]), std::string::npos) << platform->messages[0];
    EXPECT_NE(platform->messages[0].find(std::make_error_code(std::errc::no_such_file_or_directory).message()),
              std::string::npos)
        << platform->messages[0];
    EXPECT_FALSE(fs::exists(work() / builder::kFrameCopiesFolderName));
    EXPECT_TRUE(fs::is_empty(out));
  }
}

}  // namespace
}  // namespace buildertest
