#include "builder/build/build.h"
#include "builder/build/build_command.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "builder/common/build_failures.h"
#include "builder/build/naming.h"
#include "builder/common/probes.h"
#include "builder/publish/scramble.h"
#include "builder/common/text.h"
#include "builder_fixture.h"

namespace fs = std::filesystem;
using builder::BuildKind;

namespace buildertest {
namespace {

// Makes frames and recomputes the names the build gives its segments. Those names depend on the
// start seed and on the bytes of the frame files, so a test must ask for a name while the files
// still hold what was built.
class Build : public BuilderTest {
 protected:
  // User frames of the given sizes (all 200 x 150 unless told).
  std::vector<std::string> frames(const std::vector<std::size_t>& sizes) {
    // A file name depends only on the index, so a second call in the same test overwrites f00.png,
    // f01.png and so on, and paths from the first call then lead to the new contents.
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%02zu.png", i);
      paths.push_back(userFrame(name, 200, 150, sizes[i]));
    }
    return paths;
  }
  // The comic byte sum the build will find (the stand-in nubra leaves
  // frames as they are).
  std::int32_t byteSum(const std::vector<std::string>& paths) {
    std::int32_t sum = 0;
    for (const auto& p : paths) sum += builder::fileByteSum(p, log);
    return sum;
  }
  // The segment index s counts from zero. The fixture pins the start seed, so the name can be
  // worked out before or after the build.
  std::string name(const std::vector<std::string>& paths, int s) {
    return builder::makeSegmentName(session->startSeed(), byteSum(paths), s);
  }
  std::vector<std::string> vexmoRuns() const {
    std::vector<std::string> runs;
    // Keeps the recorded order, so element s is the run for segment s as long as no movie had to
    // be made again.
    for (const auto& c : platform->commands)
      if (c.rfind("vexmo", 0) == 0) runs.push_back(c);
    return runs;
  }
  // Work-folder entries apart from the stand-in's own notes.
  std::vector<std::string> leftInWork() const {
    // Removing the notes keeps the alphabetical order of entriesOf, which is why expected lists go
    // through sorted() before they are compared.
    auto names = entriesOf(work());
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.rfind("standin.", 0) == 0; }),
                names.end());
    return names;
  }
  // Segment names are computed from the seed and the bytes, so a test can't know which of two
  // sorts first.
  std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(Build, PreviewChainsPagesAndMoviesAndOpensTheFirstPage) {
  auto paths = frames({20000, 20000, 20000, 20000});
  ASSERT_EQ(builder::runBuildCommand(*session, paths, BuildKind::Preview).status, 0);
  const std::string n0 = name(paths, 0), n1 = name(paths, 1);

  std::vector<std::string> expected;
  // Each frame is normalised onto itself inside the work folder under its index, whatever the
  // user's file was called.
  for (int i = 0; i < 4; ++i) expected.push_back(builder::format("nubra %d.png %d.png 16 240 g", i, i));
  // Three frames make 60000 bytes and a fourth would make 80000, past the 71680 limit, so frame 3
  // gets its own segment. A preview movie links to the next segment's page, and the last one is
  // given "none".
  expected.push_back("vexmo " + n1 + ".html 0.png 1.png 2.png");
  expected.push_back("vexmo none 3.png");
  EXPECT_EQ(platform->commands, expected);
  EXPECT_EQ(platform->selections, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(platform->messages.empty());

  // After a successful build the tools and the numbered frames are gone; only a movie and its page
  // per segment remain.
  EXPECT_EQ(leftInWork(), sorted({n0, n0 + ".html", n1, n1 + ".html"}));
  ASSERT_EQ(platform->openedPages.size(), 1u);
  EXPECT_EQ(platform->openedPages[0], work() / (n0 + ".html"));
  EXPECT_EQ(session->producedFiles(), (std::vector<std::string>{n0, n1}));
  // The page must refer to its own movie, not to the one before or after it.
  auto page1 = testsupport::readBytes(work() / (n1 + ".html"));
  EXPECT_NE(std::string(page1.begin(), page1.end()).find("value=\"" + n1 + "\""), std::string::npos);
  // Each accepted movie is the one vexmo wrote for that segment.
  auto movie0 = testsupport::readBytes(work() / n0);
  const std::string head = "STANDIN-SWF link=" + n1 + ".html ";
  ASSERT_GT(movie0.size(), head.size());
  EXPECT_EQ(std::string(movie0.begin(), movie0.begin() + static_cast<long>(head.size())), head);
}

// Follows a publication from the frames to the chosen folder, including the packer run that a
// preview does not have.
TEST_F(Build, PublicationLinksMoviesAndPublishes) {
  auto paths = frames({20000, 20000, 20000, 20000});
  // The blank and the Japanese characters check that the path survives the picker, the copying and
  // default.ini unchanged.
  fs::path out = dir.path() / "公開 先";
  fs::create_directory(out);
  platform->pickAnswer = out.string();
  setToolEnv("STANDIN_CHUNKS", "153600,2000,0");
  ASSERT_EQ(builder::runBuildCommand(*session, paths, BuildKind::Publish).status, 0);
  const std::string n0 = name(paths, 0), n1 = name(paths, 1);

  // Published movies link to the next movie itself, without ".html", and the last one gets "./"
  // where a preview passes "none".
  EXPECT_EQ(vexmoRuns(), (std::vector<std::string>{"vexmo " + n1 + " 0.png 1.png 2.png", "vexmo ./ 3.png"}));
  // pelloc packs the normalised frames while the movies are made: it starts
  // after the last nubra and before the first vexmo.
  auto pelloc = std::find(platform->commands.begin(), platform->commands.end(), "pelloc");
  ASSERT_NE(pelloc, platform->commands.end());
  EXPECT_EQ(std::count(platform->commands.begin(), platform->commands.end(), "pelloc"), 1);
  // Stepping to the neighbours of the iterator is valid because nubra runs come before pelloc and
  // vexmo runs after it.
  EXPECT_EQ(*(pelloc - 1), "nubra 3.png 3.png 16 240 g");
  EXPECT_EQ((pelloc + 1)->rfind("vexmo", 0), 0u);
  EXPECT_EQ(entriesOf(out / "flash"), sorted({n0, n1, "mob.html", "pc.html"}));
  EXPECT_EQ(entriesOf(out / "docomo"), (std::vector<std::string>{"data0.zpk", "data1.zpk", "docomo.html"}));
  auto ini = testsupport::readBytes(programFolder / "default.ini");
  // The chosen folder is remembered byte for byte, with no newline added.
  EXPECT_EQ(std::string(ini.begin(), ini.end()), out.string());
  expectPublishedMessage(platform->messages, out, false);
  EXPECT_EQ(platform->progress.back(), "2個のswfを生成しました。iｱﾌﾟﾘﾃﾞｰﾀを生成しました。");
  EXPECT_TRUE(platform->openedPages.empty());
  // The published chunks are scrambled; the work folder keeps only the
  // movies and the packer's table and merged file.
  EXPECT_EQ(leftInWork(), sorted({n0, n1, "eft.bin", "merge"}));
  EXPECT_EQ(session->producedFiles(), (std::vector<std::string>{n0, n1}));
  auto chunk = testsupport::readBytes(out / "docomo" / "data1.zpk");
  // Applying the scramble a second time restores the bytes, so the published chunk can be compared
  // with plain packer output.
  builder::scrambleBytes(chunk);
  // The finished build has cleared its tools from the work folder, so they have to be unpacked
  // again before pelloc can be run by hand.
  session->folder().extractModules(session->desktop());
  session->runs().runCommandLine("pelloc");  // the stand-in writes the same chunks again
  EXPECT_EQ(chunk, testsupport::readBytes(work() / "data1.zpk"));
}

// An empty answer from the picker means the user cancelled. That is no failure: the status stays 0
// and the movies are kept, but nothing is published and no folder is remembered.
TEST_F(Build, CancelledPickerStillEndsTheBuild) {
  auto paths = frames({20000, 20000, 20000, 20000});
  platform->pickAnswer.reset();
  ASSERT_EQ(builder::runBuildCommand(*session, paths, BuildKind::Publish).status, 0);
  EXPECT_EQ(platform->messages, (std::vector<std::string>{"パブリッシュデータを作成しませんでした。"}));
  EXPECT_EQ(platform->progress.back(), "process : 4 / 4  =100 %  [iアプリ化処理をしてます。]");
  EXPECT_EQ(session->producedFiles(), (std::vector<std::string>{name(paths, 0), name(paths, 1)}));
  // The packer's table and merged file are here too, since packing does not wait for the picker's
  // answer.
  EXPECT_EQ(leftInWork(), sorted({name(paths, 0), name(paths, 1), "eft.bin", "merge"}));
  EXPECT_FALSE(fs::exists(programFolder / "default.ini"));
}

TEST_F(Build, PublicationWithoutChunksSaysSo) {
  auto paths = frames({20000, 20000, 20000, 20000});
  fs::path out = dir.path() / "out";
  fs::create_directory(out);
  platform->pickAnswer = out.string();
  ASSERT_EQ(builder::buildComic(*session, paths, BuildKind::Publish).status, 0);
  EXPECT_EQ(platform->progress.back(), "2個のswfを生成しました。iｱﾌﾟﾘﾃﾞｰﾀを生成しませんでした。");
}

// A segment takes frames while their sum stays below 71680 bytes. 30000 + 41680 reaches the limit,
// so frame 1 opens the next segment, while 30000 + 41679 = 71679 still fits.
TEST_F(Build, SegmentsFillBelow71680Bytes) {
  struct Case {
    std::vector<std::size_t> sizes;
    std::vector<std::string> lists;  // frame files of each vexmo run
  } cases[] = {
      {{30000, 41680, 10000, 10000}, {"0.png", "1.png 2.png 3.png"}},  // reaches exactly 71680 at frame 1
      {{30000, 41679, 10000, 10000}, {"0.png 1.png", "2.png 3.png"}},
      {{10000, 10000, 10000, 10000}, {"0.png 1.png 2.png 3.png"}},
  };
  for (const auto& c : cases) {
    platform->commands.clear();
    auto paths = frames(c.sizes);
    ASSERT_EQ(builder::buildComic(*session, paths, BuildKind::Publish).status, 0);
    auto runs = vexmoRuns();
    ASSERT_EQ(runs.size(), c.lists.size());
    for (std::size_t s = 0; s < runs.size(); ++s) {
      // Cuts off the tool name and the link by starting one character before the first ".png",
      // which works while frame numbers have a single digit.
      std::string list = runs[s].substr(runs[s].find(".png") - 1);
      EXPECT_EQ(list, c.lists[s]) << runs[s];
    }
  }
}

TEST_F(Build, OversizeMovieIsBuiltAgainShorterAndGainsASuccessor) {
  // All four frames fit one segment, but its movie is too large; without
  // the last frame it fits, and that frame becomes a new last segment.
  auto paths = frames({5000, 20000, 20000, 20000});
  setToolEnv("STANDIN_MOVIE_EXTRA", "35000");
  ASSERT_EQ(builder::buildComic(*session, paths, BuildKind::Preview).status, 0);
  const std::string n1 = name(paths, 1);
  // The retry also changes the link. The first try held every frame and was the last segment,
  // while the shorter one has a successor to point to.
  EXPECT_EQ(vexmoRuns(), (std::vector<std::string>{"vexmo none 0.png 1.png 2.png 3.png",
                                                   "vexmo " + n1 + ".html 0.png 1.png 2.png", "vexmo none 3.png"}));
  // The rejected movie reports no progress of its own; the entry after the opening one already
  // counts the three accepted frames.
  EXPECT_EQ(platform->progress[1], "Progress : 3 / 4  =75 % ");
  EXPECT_EQ(leftInWork(), sorted({name(paths, 0), name(paths, 0) + ".html", n1, n1 + ".html"}));
}

// The limit is inclusive. 40000 + 52160 = 92160 passes in one run; one byte more costs the
// rejected run, a run with three frames and a run for the frame left over.
TEST_F(Build, MovieOfExactly92160BytesIsAccepted) {
  struct Case {
    const char* extra;
    std::size_t runs;
  } cases[] = {{"52160", 1}, {"52161", 3}};  // four frames of 10000 bytes
  for (const auto& c : cases) {
    platform->commands.clear();
    setToolEnv("STANDIN_MOVIE_EXTRA", c.extra);
    ASSERT_EQ(builder::buildComic(*session, frames({10000, 10000, 10000, 10000}), BuildKind::Preview).status, 0);
    EXPECT_EQ(vexmoRuns().size(), c.runs) << c.extra;
  }
}

// Even one frame gives 10000 + 100000 = 110000 bytes, so shortening the segment can't help, and
// the build fails naming the first frame.
TEST_F(Build, SingleFrameTooLargeCannotMakeASegment) {
  setToolEnv("STANDIN_MOVIE_EXTRA", "100000");
  // Side by side, each shorter try also starts the segment that would
  // follow it, which is never used.
  struct Case {
    int jobs;
    std::size_t runs;
  } cases[] = {{1, 4}, {2, 7}};
  // One job tries 4, 3, 2 and 1 frames, which makes 4 runs. Two jobs add a successor for each of
  // the three shorter tries, 4 + 3 = 7.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jobs);
    session->runs().setJobs(c.jobs);
    platform->commands.clear();
    platform->messages.clear();
    auto paths = frames({10000, 10000, 10000, 10000});
    EXPECT_EQ(builder::buildComic(*session, paths, BuildKind::Preview).status, -1);
    EXPECT_EQ(vexmoRuns().size(), c.runs);
    EXPECT_EQ(platform->messages,
              std::vector<std::string>{"can not make segment\n" + builder::frameTooLargeForAMovie(paths[0], 10000)});
    EXPECT_TRUE(platform->openedPages.empty());
  }
}

// A frame is refused only when both sides exceed 241, although the message speaks of 240. 242 x
// 241 passes, and so does 241 x 5000, because one side is small enough.
TEST_F(Build, FramesLargerThan241BothWaysAreRefused) {
  struct Case {
    int w, h;
    bool refused;
  } cases[] = {{242, 242, true}, {242, 241, false}, {241, 5000, false}, {5000, 241, false}};
  session->runs().setJobs(1);  // one frame after another, as counted below
  for (const auto& c : cases) {
    platform->messages.clear();
    platform->commands.clear();
    auto paths = frames({3000, 3000, 3000, 3000});
    fs::path odd = dir.path() / "漫画 フォルダ" / "大きい コマ.png";
    fs::create_directories(odd.parent_path());
    writeFrame(odd, c.w, c.h, 3000);
    // Only the third frame is odd, so the two before it are normalised first and the refusal has
    // to name this path alone.
    paths[2] = odd.string();
    int status = builder::buildComic(*session, paths, BuildKind::Preview).status;
    if (c.refused) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(platform->messages,
                (std::vector<std::string>{"以下のファイルはタテ、ヨコともに240ピクセルより大きいです。\n"
                                          "もう少し、小さい画像に変更してください。\n" + odd.string()}));
      EXPECT_EQ(platform->commands.size(), 3u);  // nubra for frames 0 to 2, no movie
    } else {
      EXPECT_EQ(status, 0) << c.w << "x" << c.h;
      EXPECT_TRUE(platform->messages.empty());
    }
  }
}

// The limit applies to the sum of the normalised frames and is inclusive: 20 x 66560 = 1331200
// passes, and one byte more is refused before any movie is made.
TEST_F(Build, ComicOver1331200BytesIsRefused) {
  // Twenty frames of 66560 bytes make exactly 1331200; each is a segment.
  std::vector<std::size_t> sizes(20, 66560);
  ASSERT_EQ(builder::buildComic(*session, frames(sizes), BuildKind::Preview).status, 0);
  EXPECT_EQ(vexmoRuns().size(), 20u);
  EXPECT_TRUE(platform->messages.empty());

  platform->commands.clear();
  sizes[7] = 66561;
  EXPECT_EQ(builder::buildComic(*session, frames(sizes), BuildKind::Preview).status, -1);
  EXPECT_TRUE(vexmoRuns().empty());
  // The size shown is divided by 1000 and cut, 1331201 to 1331, while the 1300kb limit counts 1024
  // bytes each.
  EXPECT_EQ(platform->messages, (std::vector<std::string>{
                                    "ちょっとサイズが大きいです。長い作品は分割してください。\n"
                                    "現状、この作品は縮小後で1331 byteあります。\n"
                                    "申し訳ないですが、1300kb以下でお願いします。"}));
}

// Segments of 3, 2 and 2 frames give the counts 3, 5 and 7. Percentages are cut, not rounded: 3 of
// 7 is 42.86 and shows as 42.
TEST_F(Build, SevenFramesReportTheirProgress) {
  ASSERT_EQ(builder::buildComic(*session, frames({20000, 20000, 20000, 30000, 30000, 30000, 30000}),
                                BuildKind::Preview).status,
            0);
  EXPECT_EQ(platform->progress, (std::vector<std::string>{
                                    "Progress : 0 / 7  =0 % ",
                                    "Progress : 3 / 7  =42 % ",
                                    "Progress : 5 / 7  =71 % ",
                                    "Progress : 7 / 7  =100 % ",
                                    "process : 7 / 7  =100 %  ",
                                    "process : 7 / 7  =100 %  【パブリッシュしないのでiアプリ化処理しません。】",
                                }));
}

TEST_F(Build, MissingMovieStopsAtOnceNamingTheSegmentsFrames) {
  struct Case {
    const char* silentRun;
    const char* vexmoLine;
    std::vector<int> frames;  // of the failing segment
  } cases[] = {{"1", "vexmo: can not load 0.png", {0, 1, 2}}, {"2", "vexmo: can not load 3.png", {3}}};
  for (const auto& [c, jobs] : {std::pair{cases[0], 1}, {cases[1], 1}, {cases[0], 2}, {cases[1], 2}}) {
    SCOPED_TRACE(std::string(c.silentRun) + " of " + std::to_string(jobs) + " jobs");
    session->runs().setJobs(jobs);
    platform->events.clear();
    platform->messages.clear();
    fs::remove(work() / "standin.vexmo.count");
    setToolEnv("STANDIN_VEXMO_SILENT_RUN", c.silentRun);
    auto paths = frames({20000, 20000, 20000, 20000});
    fs::remove(work() / name(paths, 0));  // a stopped build's movie stays until the program ends
    EXPECT_EQ(builder::buildComic(*session, paths, BuildKind::Preview).status, -1);
    std::string expected = std::string("failed in wait loop\n") + c.vexmoLine;
    for (int f : c.frames) expected += "\n" + paths[f];
    EXPECT_EQ(platform->messages, std::vector<std::string>{expected});
    // vexmo has ended without a movie: nothing to wait for. (Side by side,
    // the failing run started before the segment ahead of it was kept.)
    EXPECT_EQ(platform->events.back(), "message: " + expected);
    // Steps back from the event before the message, over progress reports, to the last thing that
    // ran. With one job there is no report in between, so the pointer must not have moved.
    auto lastRun = platform->events.end() - 2;
    while (lastRun != platform->events.begin() && lastRun->rfind("progress: ", 0) == 0) --lastRun;
    EXPECT_EQ(lastRun->rfind("run: vexmo", 0), 0u) << *lastRun;
    if (jobs == 1) {
      EXPECT_EQ(lastRun, platform->events.end() - 2);
    }
    EXPECT_TRUE(platform->openedPages.empty());
    // A stopped build leaves its modules and frames for the next one.
    EXPECT_TRUE(fs::exists(work() / "nubra"));
    EXPECT_TRUE(fs::exists(work() / "3.png"));
    // When the second run is the silent one, segment 0 already has its movie, and the stopped
    // build leaves it in place.
    EXPECT_EQ(fs::exists(work() / name(paths, 0)), std::string(c.silentRun) == "2");
  }
}

// 80000 bytes reach the 71680 limit with a single frame, so this segment can't be formed at all.
// Segment 0, with 40000 bytes, is finished by then and already links to the successor that never
// comes.
TEST_F(Build, FrameThatFillsASegmentAloneIsNamedWithItsSize) {
  auto paths = frames({20000, 20000, 80000, 20000});
  EXPECT_EQ(builder::buildComic(*session, paths, BuildKind::Preview).status, -1);
  // Segment 0 was built; no movie is tried for the frame alone.
  EXPECT_EQ(vexmoRuns(), std::vector<std::string>{"vexmo " + name(paths, 1) + ".html 0.png 1.png"});
  EXPECT_EQ(platform->messages,
            std::vector<std::string>{"failed in wait loop\n" + builder::frameTooLargeForAMovie(paths[2], 80000)});
  EXPECT_NE(platform->messages[0].find(paths[2] + ": 縮小後 80000 byte"), std::string::npos);
  EXPECT_TRUE(fs::exists(work() / name(paths, 0)));
}

// A frame nubra wrote nothing for is still the user's file as given: its
// size, sides and bytes are not the comic's, so the build stops there with
// the cause nubra named and never blames the frame's size instead.
TEST_F(Build, FrameTheNormaliserRefusedIsOneMessageNamingItsCause) {
  struct Case {
    const char* said;   // nubra's last line
    const char* cause;  // what the message says about it
  } cases[] = {
      {"can not open image", "以下のファイルはPNG画像として読めませんでした。"},
      {"too many pixels: 2481 x 30000, at most 67108864",
       "以下のファイルは 2481 × 30000 ピクセルあり、扱える 67108864 ピクセルを超えています。"},
      {"damaged image: a chunk runs past the end of the file", "以下のファイルは壊れているか"},
      {"can not write 1.png: No space left on device", "以下のファイルを縮小しましたが、作業フォルダに書き込めませんでした。"},
      {"can not reduce colours", "以下のファイルを縮小できませんでした。"},
      {"-", "以下のファイルを縮小できませんでした。"},  // killed before it said anything
  };
  // As given, the frame is over 240 pixels both ways, or fills a movie
  // alone, or makes the comic larger than any allowed.
  struct Frame {
    int w, h;
    std::size_t size;
  } given[] = {{300, 300, 3000}, {200, 150, 80000}, {200, 150, 1400000}};
  setToolEnv("STANDIN_NUBRA_FAIL", "1.png");
  for (int jobs : {1, 2}) {
    for (const auto& c : cases) {
      for (const auto& g : given) {
        SCOPED_TRACE(std::string(c.said) + ", " + std::to_string(jobs) + " jobs, frame of " +
                     std::to_string(g.size) + " bytes");
        session->runs().setJobs(jobs);
        setToolEnv("STANDIN_NUBRA_SAYS", c.said);
        platform->messages.clear();
        platform->commands.clear();
        auto paths = frames({3000, 3000, 3000, 3000});
        writeFrame(paths[1], g.w, g.h, g.size);
        EXPECT_EQ(builder::buildComic(*session, paths, BuildKind::Preview).status, -1);
        ASSERT_EQ(platform->messages.size(), 1u);
        const std::string& message = platform->messages[0];
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(message.rfind(c.cause, 0), 0u) << message;
        const std::string line = std::string(c.said) == "-" ? "no output" : c.said;
        // The pixel message already carries the numbers from nubra's line, so that line is not
        // repeated after the path. For the other causes it follows as "nubra: ...", with "no
        // output" for a tool that said nothing.
        if (line.rfind("too many pixels", 0) != 0) {
          EXPECT_TRUE(message.ends_with("\n" + paths[1] + "\nnubra: " + line)) << message;
        } else {
          EXPECT_TRUE(message.ends_with("\n" + paths[1])) << message;
        }
        EXPECT_TRUE(vexmoRuns().empty());
        EXPECT_TRUE(platform->openedPages.empty());
      }
    }
  }
}

// A module the work folder refuses is named once and the build stops before
// any tool runs: without it the build would go on and fail later for a
// cause that is not the one (frames left as given, a tool that is missing).
TEST_F(Build, ModuleThatCannotBeWrittenIsTheOnlyMessage) {
  struct Case {
    const char* module;
    bool inProgram;  // false: the program was built without it
  } cases[] = {{"vexmo", true}, {"nubra", true}, {"pelloc", true}, {"vexmo", false}, {"nubra", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.module) + (c.inProgram ? " in the way" : " missing"));
    builder::Modules modules = standInModules();
    // Edits this case's own copy of the module set; the next case gets a fresh one from the
    // fixture.
    if (!c.inProgram) (std::string(c.module) == "vexmo" ? modules.segmenter : modules.normaliser).bytes.reset();
    platform->messages.clear();
    platform->commands.clear();
    {
      // The inner scope ends this session before the obstacle is removed, and it shares the
      // fixture's platform so that its messages are recorded there.
      builder::Session s(*platform, *platform, modules, log);
      fs::remove_all(work() / c.module);
      // The nested folder keeps the obstacle from being empty, so a plain remove can't clear it.
      // The pelloc case fails a preview too, although a preview never runs pelloc.
      if (c.inProgram) fs::create_directories(work() / c.module / "a folder in the way");
      EXPECT_EQ(builder::buildComic(s, frames({3000, 3000, 3000, 3000}), BuildKind::Preview).status, -1);
    }
    const std::string expected = c.inProgram ? (work() / c.module).string() + ": Is a directory" : "can not open res";
    ASSERT_EQ(platform->messages.size(), 1u) << platform->messages.back();
    EXPECT_TRUE(platform->messages[0].ends_with(expected)) << platform->messages[0];
    EXPECT_TRUE(platform->commands.empty());
    fs::remove_all(work() / c.module);
  }
}

// Calls the build directly with a path that is already gone. Frame 0 is normalised, then the
// system's reason for frame 1 is reported, and frames 2 and 3 are not touched.
TEST_F(Build, FrameThatVanishesIsNamed) {
  auto paths = frames({3000, 3000, 3000, 3000});
  fs::remove(paths[1]);
  session->runs().setJobs(1);  // one frame after another: nothing past the vanished one runs
  EXPECT_EQ(builder::buildComic(*session, paths, BuildKind::Preview).status, -1);
  EXPECT_EQ(platform->messages, std::vector<std::string>{paths[1] + " を読めませんでした: No such file or directory"});
  EXPECT_EQ(platform->commands, std::vector<std::string>{"nubra 0.png 0.png 16 240 g"});
}

// Colour count, size and the grey mark become nubra's last three arguments. Only a mark of 0
// selects "c"; both 1 and -1 give "g".
TEST_F(Build, OptionsReachTheNormaliser) {
  struct Case {
    int colors, size, gray;
    const char* command;
  } cases[] = {
      {16, 240, 1, "nubra 0.png 0.png 16 240 g"},
      {8, 190, 0, "nubra 0.png 0.png 8 190 c"},
      {256, 215, -1, "nubra 0.png 0.png 256 215 g"},  // an unreadable mark counts as grey
  };
  for (const auto& c : cases) {
    platform->commands.clear();
    platform->colors = c.colors;
    platform->size = c.size;
    platform->gray = c.gray;
    // The outcome of the build doesn't matter here, since the first nubra command is recorded
    // either way.
    builder::buildComic(*session, frames({1000, 1000, 1000, 1000}), BuildKind::Preview).status;
    EXPECT_EQ(platform->commands.front(), c.command);
  }
}

TEST_F(Build, WorksFromFoldersWithBlanksAndJapaneseNames) {
  // The program folder is read when a session starts, so changing it needs a new session. Four
  // frames of 30000 bytes pair up into two segments.
  programFolder = dir.path() / "漫画 ツール";
  startSession(Tools::StandIn);
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) paths.push_back(userFrame("第" + std::to_string(i) + "話 コマ.png", 200, 150, 30000));
  ASSERT_EQ(builder::runBuildCommand(*session, paths, BuildKind::Preview).status, 0);
  EXPECT_TRUE(platform->messages.empty());
  EXPECT_EQ(vexmoRuns().size(), 2u);
  ASSERT_EQ(platform->openedPages.size(), 1u);
  EXPECT_EQ(platform->openedPages[0].parent_path(), programFolder / "temp");
  EXPECT_TRUE(fs::exists(platform->openedPages[0]));
}

// The checks run before any tool, in the order shown: a single frame is turned down without a
// message, fewer than four get the request for more, and then the files must be PNG.
TEST_F(Build, CommandChecksTheFrameListFirst) {
  testsupport::writeText(work() / "old.swf", "previous build");
  session->recordProducedFiles({"old.swf"});
  auto paths = frames({1000, 1000, 1000, 1000});

  EXPECT_EQ(builder::runBuildCommand(*session, {paths[0]}, BuildKind::Preview).status, -1);
  // The earlier build's recorded files are deleted even though this call is turned down.
  EXPECT_FALSE(fs::exists(work() / "old.swf"));
  EXPECT_TRUE(platform->messages.empty());

  EXPECT_EQ(builder::runBuildCommand(*session, {paths[0], paths[1], paths[2]}, BuildKind::Preview).status, -1);
  EXPECT_EQ(platform->messages.back(),
            "最低四コマ分の画像をドロップしてほしいです。\nやっぱり、それくらいないとぼくは...");

  fs::path jpeg = dir.path() / "写真 1.png";
  // The name ends in .png but the bytes start like a JPEG, so the check has to read the contents.
  // The missing file in the same list is not named in this message.
  testsupport::writeBytes(jpeg, {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F'});
  std::vector<std::string> withJpeg = {paths[0], jpeg.string(), (dir.path() / "missing.png").string(), paths[3]};
  EXPECT_EQ(builder::runBuildCommand(*session, withJpeg, BuildKind::Preview).status, -1);
  EXPECT_EQ(platform->messages.back(),
            "残念ながら、以下のファイルはPNG形式ではないようです。\n\n\t" + jpeg.string());
  EXPECT_EQ(platform->messages.size(), 2u);
  EXPECT_TRUE(platform->commands.empty());
}

TEST_F(Build, OnlyRegularFilesAreFrames) {
  // A FIFO would block a reader for good; a folder is no file.
  auto paths = frames({1000, 1000, 1000, 1000});
  const fs::path fifo = dir.path() / "frames" / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const fs::path folder = dir.path() / "frames" / "folder.png";
  fs::create_directory(folder);
  for (const fs::path& odd : {fifo, folder}) {
    SCOPED_TRACE(odd);
    platform->messages.clear();
    auto withOdd = paths;
    // Replacing a frame keeps the count at four, so the refusal comes from the kind of file and
    // not from the length of the list.
    withOdd[2] = odd.string();
    EXPECT_EQ(builder::runBuildCommand(*session, withOdd, BuildKind::Preview).status, -1);
    EXPECT_EQ(platform->messages, std::vector<std::string>{builder::kNotPngMessagePrefix + odd.string()});
  }
  EXPECT_TRUE(platform->commands.empty());
}

// A frame without write permission must still build, which shows that the user's file is only
// read. Folder permissions are opened up so that another user can reach the frames.
TEST_F(Build, ReadOnlyFramesBuild) {
  auto paths = frames({1000, 1000, 1000, 1000});
  fs::permissions(paths[1], fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // As an ordinary user in a program folder of its own (root reads anything).
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(dir.path() / "frames", fs::perms::all);
  const fs::path program = dir.path() / "user program";
  fs::create_directory(program);
  fs::permissions(program, fs::perms::all);
  // Prepared before the switch of user, so the tool bytes are already in memory when the ordinary
  // user's session needs them.
  const builder::Modules modules = standInModules();
  const int status = asOrdinaryUser([&] {
    FakePlatform user(program);
    // A stream without a buffer discards what is written to it.
    std::ostream quiet(nullptr);
    builder::Session s(user, user, modules, quiet);
    (void)s.startProgram();
    // Status 1 stands for a failed build or an unexpected message, and 2 for a number of opened
    // pages other than one.
    if (builder::runBuildCommand(s, paths, BuildKind::Preview).status != 0 || !user.messages.empty()) return 1;
    return user.openedPages.size() == 1 ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace buildertest
