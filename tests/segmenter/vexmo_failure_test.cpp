// The real vexmo on bad input: one line, the status of the failure, and
// never an out.swf, also not a partial or empty one.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/gd_images.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  testsupport::TempDir dir;
  Folder() {
    for (const char* control : {"loading.png", "next_btn.png", "prev_btn.png"}) {
      fs::copy_file(fs::path(BRIXOLA_TEST_DATA "/reference-movies/a") / control, dir / control);
    }
    for (int i = 0; i < 3; ++i) testsupport::writePng(dir / (std::to_string(i) + ".png"), 200, 150);
  }
  // Runs the real program with the folder as its working directory, so the bare file names in args
  // are found there.
  testsupport::ToolRun run(const std::vector<std::string>& args) { return testsupport::runTool(VEXMO_PATH, args, dir.path()); }
  // Nothing but what the test put there: no movie, no temporary file.
  void expectNoMovie() {
    EXPECT_FALSE(fs::exists(dir / "out.swf"));
    for (const auto& e : fs::directory_iterator(dir.path())) {
      std::string name = e.path().filename().string();
      EXPECT_TRUE(name.ends_with(".png")) << "left behind: " << name;
    }
  }
};

// Keeps the low byte, so that -1 and 255 count as the same status.
int exitStatus(int status) { return status & 0xff; }

TEST(VexmoFailure, TooFewArguments) {
  // Neither list names a picture: the first is empty, the second holds only the link.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"none"}}) {
    Folder f;
    auto run = f.run(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    f.expectNoMovie();
  }
}

TEST(VexmoFailure, EveryCrasherFailsWithoutAMovie) {
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(BRIXOLA_TEST_DATA "/swf/crashers")) {
    SCOPED_TRACE(entry.path().filename().string());
    Folder f;
    // Folder has already written a good 1.png, and copy_file would refuse to replace it without
    // this option.
    fs::copy_file(entry.path(), f.dir / "1.png", fs::copy_options::overwrite_existing);
    auto run = f.run({"next.html", "0.png", "1.png", "2.png"});
    f.expectNoMovie();
    // Takes the last line with its newline. The search starts at size - 2 to step over the final
    // newline: in "a\nb\n" it finds index 1 and gives "b\n". When there is no earlier newline,
    // npos + 1 wraps to 0 and the whole output is taken.
    std::string last = run.output.substr(run.output.find_last_of('\n', run.output.size() - 2) + 1);
    if (last.starts_with("too larget to create comic.:1.png")) {
      EXPECT_EQ(run.status, 0);  // a refused size ends the run with status 0
    } else {
      EXPECT_EQ(exitStatus(run.status), 255) << run.output;
      EXPECT_TRUE(last.starts_with(" failed in get png size:1.png") || last.starts_with("can not read png file:1.png"))
          << last;
    }
    ++seen;
  }
  // An empty folder would pass the loop without checking anything, so a minimum number of files is
  // required.
  EXPECT_GE(seen, 15);
}

TEST(VexmoFailure, FailuresOfTheLoadingLoop) {
  // The damage is done to a fresh Folder before the run; lastLine is the exact end of the output
  // and may span several lines.
  struct Case {
    const char* what;
    std::function<void(Folder&)> damage;
    int status;
    std::string lastLine;
  };
  const Case cases[] = {
      {"missing frame", [](Folder& f) { fs::remove(f.dir / "1.png"); }, 255,
       "getPngSize:can not open 1.png...\n failed in get png size:1.png\n"},
      {"63 bytes", [](Folder& f) { testsupport::writeBytes(f.dir / "1.png", std::vector<std::uint8_t>(63, 1)); }, 255,
       "can not read png buffer\n failed in get png size:1.png\n"},
      {"249 x 249 in third place", [](Folder& f) { testsupport::writePng(f.dir / "2.png", 249, 249); }, 0,
       "\n2.png\nfile:2.png width:249 height:249\ntoo larget to create comic.:2.png\n"},
      {"unreadable frame", [](Folder& f) { fs::permissions(f.dir / "1.png", fs::perms::none); }, 0,
       "allocate img\ncan not open file:1.png\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "unreadable frame" && geteuid() == 0) {
      continue;  // root opens a file without read permission anyway
    }
    Folder f;
    c.damage(f);
    auto run = f.run({"./", "0.png", "1.png", "2.png"});
    // A refused size and an unreadable frame end with status 0, so the status alone does not show
    // that a run failed; the output and the absent movie do.
    EXPECT_EQ(exitStatus(run.status), c.status) << run.output;
    EXPECT_TRUE(run.output.ends_with(c.lastLine)) << run.output;
    f.expectNoMovie();
  }
}

TEST(VexmoFailure, MissingOrBrokenControlPicture) {
  for (const char* control : {"loading.png", "next_btn.png", "prev_btn.png"}) {
    SCOPED_TRACE(control);
    {
      Folder f;
      fs::remove(f.dir / control);
      auto run = f.run({"none", "0.png"});
      EXPECT_EQ(exitStatus(run.status), 255);
      EXPECT_TRUE(run.output.ends_with(std::string("can not open file:") + control + "\n")) << run.output;
      f.expectNoMovie();
    }
    {
      Folder f;
      // This file can be opened but is not a picture, so the run gets past the opening and must
      // fail with the other message.
      testsupport::writeBytes(f.dir / control, std::vector<std::uint8_t>(100, 'x'));
      auto run = f.run({"none", "0.png"});
      EXPECT_EQ(exitStatus(run.status), 255);
      EXPECT_NE(run.output.find(std::string("can not read picture:") + control), std::string::npos) << run.output;
      f.expectNoMovie();
    }
  }
}

TEST(VexmoFailure, SuccessLeavesOnlyTheMovie) {
  Folder f;
  auto run = f.run({"none", "0.png", "1.png"});
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(fs::exists(f.dir / "out.swf"));
  EXPECT_GT(fs::file_size(f.dir / "out.swf"), 1000u);
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(f.dir.path())) ++files;
  // 2.png is not passed to this run but still lies in the folder and counts.
  EXPECT_EQ(files, 7);  // three frames, three control pictures, the movie
}

}  // namespace
