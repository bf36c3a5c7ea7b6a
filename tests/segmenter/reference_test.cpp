// Runs the real vexmo on copies of the reference inputs, as the builder
// does, and compares the movies with the reference library's, structure by
// structure.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/temp_dir.h"
#include "swf/compare.h"
#include "swf/reader.h"
#include "timeline_replay.h"

namespace {

namespace fs = std::filesystem;
// The two literals are joined by the compiler, so the macro must expand to a string literal.
const fs::path kReference = BRIXOLA_TEST_DATA "/reference-movies";

std::vector<std::string> splitBlanks(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// An empty movie in ours means that the tool left no out.swf, which some tests expect.
struct CaseRun {
  testsupport::ToolRun tool;
  std::vector<std::uint8_t> ours, reference;
};

// Copies a reference case to a fresh folder and runs its command line there.
CaseRun runCase(const std::string& name, const testsupport::TempDir& dir) {
  // The folder must not hold the case's files yet, since copy_file throws when its target exists.
  CaseRun run;
  for (const auto& entry : fs::directory_iterator(kReference / name)) {
    // The reference movie is left behind; otherwise a run that wrote nothing would seem to have
    // produced it.
    if (entry.path().filename() != "out.swf") fs::copy_file(entry.path(), dir / entry.path().filename().string());
  }
  std::ifstream command(kReference / name / "command.txt");
  std::string line;
  std::getline(command, line);
  auto words = splitBlanks(line);
  // Using at() makes an empty command line throw here, before the next line steps past the first
  // word.
  EXPECT_EQ(words.at(0), "vexmo");
  run.tool = testsupport::runTool(VEXMO_PATH, std::vector<std::string>(words.begin() + 1, words.end()), dir.path());
  if (fs::exists(dir / "out.swf")) run.ours = testsupport::readBytes(dir / "out.swf");
  run.reference = testsupport::readBytes(kReference / name / "out.swf");
  return run;
}

TEST(VexmoReference, MoviesMatchTheReferenceStructureByStructure) {
  for (const char* name : {"a", "b", "c"}) {
    SCOPED_TRACE(std::string("reference case ") + name);
    testsupport::TempDir dir;
    CaseRun run = runCase(name, dir);
    EXPECT_EQ(run.tool.status, 0) << run.tool.output;
    ASSERT_FALSE(run.ours.empty()) << "no out.swf";
    swf::ParsedMovie ours, reference;
    std::string error;
    ASSERT_TRUE(swf::parseMovie(run.ours, &ours, &error)) << error;
    ASSERT_TRUE(swf::parseMovie(run.reference, &reference, &error)) << error;
    EXPECT_EQ(swf::firstDifference(ours, reference), "");
    // The bytes need not be equal, only the parsed structure, so the size gets its own limit of
    // half a percent: against 100000 bytes, 99500 to 100500 pass.
    double ratio = static_cast<double>(run.ours.size()) / static_cast<double>(run.reference.size());
    EXPECT_LE(std::fabs(ratio - 1.0), 0.005) << run.ours.size() << " bytes against " << run.reference.size();
  }
}

// The comparison itself notices what matters.
TEST(VexmoReference, ComparisonReportsTheFirstDifference) {
  swf::ParsedMovie reference;
  std::string error;
  ASSERT_TRUE(swf::parseMovie(testsupport::readBytes(kReference / "a" / "out.swf"), &reference, &error));
  struct Case {
    const char* what;
    std::function<void(swf::ParsedMovie&)> change;
    const char* expected;
  };
  // The indexes belong to the movie of case a and must be found anew if that movie changes. In a
  // PlaceObject2 body, byte 0 holds flags and bytes 1 and 2 the depth, low byte first, so writing
  // 9 to byte 1 changes the depth; byte 7 lies in the matrix.
  const Case cases[] = {
      {"frame count", [](swf::ParsedMovie& m) { m.header.frameCount = 3; }, "3 frames instead of 2"},
      {"placement", [](swf::ParsedMovie& m) { m.tags[13].body[7] ^= 0x01; },
       "tag 13 (frame 0), PlaceObject2: matrix"},
      {"depth", [](swf::ParsedMovie& m) { m.tags[13].body[1] = 9; }, "tag 13 (frame 0), PlaceObject2: depth 9"},
      {"action", [](swf::ParsedMovie& m) { m.tags[1].body[25] = '1'; }, "tag 1 (frame 0), DoAction: bytes differ"},
      {"tag kind", [](swf::ParsedMovie& m) { m.tags[26].code = 28; }, "tag 26 (frame 0) is RemoveObject2"},
      {"tag count", [](swf::ParsedMovie& m) { m.tags.pop_back(); }, "49 tags instead of 50"},
  };
  for (const auto& c : cases) {
    // Each change is made to a new copy, so differences don't pile up and the first one found is
    // the one just made.
    swf::ParsedMovie changed = reference;
    c.change(changed);
    std::string difference = swf::firstDifference(changed, reference);
    // Searching from the end at position 0 only tests for a prefix, so a message may go on with
    // more detail.
    EXPECT_EQ(difference.rfind(c.expected, 0), 0u) << c.what << ": " << difference;
  }
  EXPECT_EQ(swf::firstDifference(reference, reference), "");
}

// The pictures are 240 by 240, 480 by 200 and 240 by 500, one for each of the three effects. They
// are opened before the link is printed and layout begins. Each later block ends with a stop frame
// that the next one takes up, as 22 does between the second and the third.
TEST(VexmoReference, PrintsEveryLineOfTheRun) {
  testsupport::TempDir dir;
  CaseRun run = runCase("b", dir);
  const std::string expected =
      "\n3.png\nfile:3.png width:240 height:240\nopened file:3.png width=240 height=240\nallocate img\n"
      "\n4.png\nfile:4.png width:480 height:200\nopened file:4.png width=480 height=200\nallocate img\n"
      "\n5.png\nfile:5.png width:240 height:500\nopened file:5.png width=240 height=500\nallocate img\n"
      "url=next.swf.html\n"
      "add.. getUrl(\"next.swf.html\")\n"
      "flame(0)no effect\n"
      "lastStopFlame =0 currentFlame =0 \n -----------------------------\n"
      "flame(1)push left\n"
      "lastStopFlame =0 currentFlame =1 \n set idle position\n"
      "lastStopFlame =1 currentFlame =22 \n -----------------------------\n"
      "flame(2)push down\n"
      "lastStopFlame =22 currentFlame =23 \n "
      "lastStopFlame =23 currentFlame =44 \n set idle position\n"
      "lastStopFlame =44 currentFlame =46 \n -----------------------------\n";
  EXPECT_EQ(run.tool.output, expected);
}

// The pictures are decoded and compressed on several threads unless
// VEXMO_THREADS=1 keeps them on one: the movie and the printed lines are the
// same byte for byte either way, also when a picture in the middle cannot be
// read.
TEST(VexmoReference, ThreadsMakeTheSameMovie) {
  struct Case {
    const char* name;
    bool damageMiddle;
  } cases[] = {{"b", false}, {"c", false}, {"b", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.damageMiddle ? " with a damaged picture" : ""));
    std::vector<CaseRun> runs;
    std::vector<std::unique_ptr<testsupport::TempDir>> dirs;
    // The single-threaded run comes first because the others are compared with it. The empty
    // string stands for leaving the variable unset.
    for (const char* threads : {"1", "4", ""}) {
      dirs.push_back(std::make_unique<testsupport::TempDir>());
      const auto& dir = *dirs.back();
      if (*threads) {
        ::setenv("VEXMO_THREADS", threads, 1);
      } else {
        ::unsetenv("VEXMO_THREADS");  // one per processor
      }
      if (c.damageMiddle) {
        // Runs once to have the folder, then again with 4.png cut short.
        runCase(c.name, dir);
        auto bytes = testsupport::readBytes(dir / "4.png");
        bytes.resize(bytes.size() / 2);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool reads the file.
        std::ofstream(dir / "4.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
        // The undamaged run left a movie here, which would otherwise be taken for the result of
        // the damaged one.
        fs::remove(dir / "out.swf");
        CaseRun again;
        // The tool is called directly with the arguments of case b, because runCase would try to
        // copy the files into this folder again.
        again.tool = testsupport::runTool(VEXMO_PATH, {"next.swf.html", "3.png", "4.png", "5.png"}, dir.path());
        if (fs::exists(dir / "out.swf")) again.ours = testsupport::readBytes(dir / "out.swf");
        runs.push_back(std::move(again));
      } else {
        runs.push_back(runCase(c.name, dir));
      }
    }
    ::unsetenv("VEXMO_THREADS");
    if (c.damageMiddle) {
      // One unreadable picture means no movie at all, even though the pictures around it are
      // sound.
      EXPECT_TRUE(runs[0].ours.empty());
      EXPECT_NE(runs[0].tool.output.find("can not read png file:4.png"), std::string::npos) << runs[0].tool.output;
    } else {
      // Without this check, runs that all failed to make a movie would agree with each other and
      // pass.
      ASSERT_FALSE(runs[0].ours.empty());
    }
    for (std::size_t i = 1; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].ours, runs[0].ours) << "run " << i;
      EXPECT_EQ(runs[i].tool.output, runs[0].tool.output) << "run " << i;
      EXPECT_EQ(runs[i].tool.status, runs[0].tool.status) << "run " << i;
    }
  }
}

// The three lines must follow each other directly. In case b, which has a link, a line about
// getUrl stands between the url and the first picture, so finding this text also shows that no
// such line was printed there.
TEST(VexmoReference, NoLinkPrintsAnEmptyUrlAndNoGetUrl) {
  testsupport::TempDir dir;
  CaseRun run = runCase("a", dir);
  EXPECT_NE(run.tool.output.find("allocate img\nurl=\nflame(0)no effect\n"), std::string::npos) << run.tool.output;
}

}  // namespace
