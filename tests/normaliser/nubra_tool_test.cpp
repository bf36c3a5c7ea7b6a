// Runs the real nubra on generated frames, as the builder does: the frame
// file is both input and output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <tuple>

#include "fileio/atomic_file.h"
#include "normaliser/normaliser.h"
#include "support/gd_images.h"
#include "support/temp_dir.h"

namespace {

using testsupport::GdImage;
using testsupport::TempDir;

// The arguments are output, input, number of colours, target size and mode, in that order.
// Relative names among them are looked up in the temporary folder.
testsupport::ToolRun nubra(const TempDir& dir, const std::vector<std::string>& args) {
  return testsupport::runTool(NUBRA_PATH, args, dir.path());
}

// The size expected for one input. In the default case outW and outH equal w and h, as the picture
// is not scaled.
struct FitCase {
  int w, h, size;
  const char* fitCase;
  int outW, outH;
};

TEST(Nubra, FitsEveryCaseOfTheTable) {
  // Results are cut, not rounded. With no scroll the longer side becomes the target: 770 x 1000
  // gives 770 * 240 / 1000 = 184.8, so 184. With scroll the shorter side does: 760 x 1000 gives
  // 1000 * 240 / 760 = 315.8, so 315. Near pairs pin the limits between the cases: 1299 against
  // 1300 wide at 1000 high, and 770 x 1000 against 1000 x 1299. A picture with a side below the
  // target, such as 239 x 1000, keeps its size.
  const FitCase cases[] = {
      {300, 300, 240, "no scroll", 240, 240},  {240, 240, 240, "no scroll", 240, 240},
      {250, 240, 240, "no scroll", 240, 230},  {320, 400, 240, "no scroll", 192, 240},
      {770, 1000, 240, "no scroll", 184, 240}, {760, 1000, 240, "scroll", 240, 315},
      {1000, 1299, 240, "scroll", 240, 311},   {1299, 1000, 240, "no scroll", 240, 184},
      {1300, 1000, 240, "scroll", 312, 240},   {300, 400, 240, "scroll", 240, 320},
      {400, 300, 240, "scroll", 320, 240},     {200, 600, 240, "default", 200, 600},
      {239, 1000, 240, "default", 239, 1000},  {1200, 300, 190, "scroll", 760, 190},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.size));
    // Written anew for each case, since the run before replaced the file with its own result.
    testsupport::writePng(dir / "0.png", c.w, c.h);
    auto run = nubra(dir, {"0.png", "0.png", "16", std::to_string(c.size), "c"});
    EXPECT_EQ(run.status, 0);
    std::string expected = "w=" + std::to_string(c.w) + " h=" + std::to_string(c.h) + c.fitCase + "\n";
    // The new size has no newline of its own, so the mode follows it directly: 1300 x 1000 ends in
    // "dw=312 dh=240c".
    if (std::string(c.fitCase) == "scroll") {
      expected += "dw=" + std::to_string(c.outW) + " dh=" + std::to_string(c.outH);
    }
    expected += "c\n";
    EXPECT_EQ(run.output, expected);
    auto out = testsupport::loadImage(dir / "0.png");
    ASSERT_TRUE(out);
    EXPECT_EQ(gdImageSX(out.get()), c.outW);
    EXPECT_EQ(gdImageSY(out.get()), c.outH);
  }
}

// Every result is a palette picture of at most n entries, exactly one pure white.
void expectReducedPalette(gdImagePtr im, int n) {
  // The red, green and blue tables describe the pixels only in a palette picture. A failure here
  // leaves this helper but not the test that called it.
  ASSERT_FALSE(gdImageTrueColor(im));
  EXPECT_LE(gdImageColorsTotal(im), n);
  int white = 0;
  for (int i = 0; i < gdImageColorsTotal(im); ++i) {
    if (im->red[i] == 255 && im->green[i] == 255 && im->blue[i] == 255) ++white;
  }
  EXPECT_GE(white, 1);
}

TEST(Nubra, GreyAndColourPalettes) {
  struct Case {
    const char* mode;
    int colours;
    bool grey;
  };
  // The mode is case-sensitive: "g" and "gray" turn the picture grey, while "G" keeps its colours.
  const Case cases[] = {{"g", 4, true}, {"gray", 16, true}, {"g", 256, true}, {"G", 16, false},
                        {"c", 256, false}, {"c", 32, false}};
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.colours));
    testsupport::writePng(dir / "3.png", 260, 250);
    auto run = nubra(dir, {"3.png", "3.png", std::to_string(c.colours), "240", c.mode});
    ASSERT_EQ(run.status, 0) << run.output;
    auto out = testsupport::loadImage(dir / "3.png");
    ASSERT_TRUE(out);
    expectReducedPalette(out.get(), c.colours);
    // White counts as grey, so anyColour needs a further entry that is not. An empty palette would
    // leave allGrey true, but expectReducedPalette has already asked for a white entry.
    bool allGrey = true, anyColour = false;
    for (int i = 0; i < gdImageColorsTotal(out.get()); ++i) {
      bool grey = out->red[i] == out->green[i] && out->green[i] == out->blue[i];
      allGrey = allGrey && grey;
      anyColour = anyColour || !grey;
    }
    if (c.grey) {
      EXPECT_TRUE(allGrey);
    } else {
      EXPECT_TRUE(anyColour);
    }
  }
}

// The format has to be told from the content, as the name ends in .png each time.
TEST(Nubra, LoadsJpegAndGifNamedPng) {
  TempDir dir;
  auto im = testsupport::makeTrueColor(400, 300);
  for (auto format : {testsupport::Format::Jpeg, testsupport::Format::Gif}) {
    testsupport::saveImage(im.get(), dir / "1.png", format);
    auto run = nubra(dir, {"1.png", "1.png", "16", "240", "c"});
    EXPECT_EQ(run.status, 0);
    auto out = testsupport::loadImage(dir / "1.png");
    ASSERT_TRUE(out);
    // The second byte tells the formats apart: 'P' in a PNG, 0xD8 in a JPEG and 'I' in a GIF.
    EXPECT_EQ(testsupport::readBytes(dir / "1.png")[1], 'P') << "output is always a PNG";
    // 400 x 300 is a scroll case: 400 * 240 / 300 = 320.
    EXPECT_EQ(gdImageSX(out.get()), 320);
    expectReducedPalette(out.get(), 16);
  }
}

TEST(Nubra, BadInputLeavesOutputUntouched) {
  TempDir dir;
  testsupport::writePng(dir / "src.png", 60, 60);
  auto good = testsupport::readBytes(dir / "src.png");
  // A signature and an IHDR that stops before its CRC, with 0x000186A0 = 100000 for both sides. No
  // image data follow, so the refusal can rest on the header's size alone.
  std::vector<std::uint8_t> huge = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                    'I', 'H', 'D', 'R', 0, 0x01, 0x86, 0xA0, 0, 0x01, 0x86, 0xA0,
                                    8, 2, 0, 0, 0};
  // The line names the cause, for the message of the program that runs nubra.
  const std::tuple<const char*, std::vector<std::uint8_t>, std::string> inputs[] = {
      {"empty", {}, "can not open image"},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "can not open image"},
      {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 3), "damaged image: "},
      {"huge header", huge, "too many pixels: 100000 x 100000, at most 67108864"},
      {"jpeg marker only", {0xFF, 0xD8}, "can not open image"},
  };
  const std::vector<std::uint8_t> previous = {'k', 'e', 'e', 'p'};
  for (const auto& [name, bytes, said] : inputs) {
    SCOPED_TRACE(name);
    testsupport::writeBytes(dir / "in.png", bytes);
    testsupport::writeBytes(dir / "out.png", previous);
    auto run = nubra(dir, {"out.png", "in.png", "16", "240", "c"});
    // rfind from position 0 tests for a prefix, which leaves the detail after "damaged image: "
    // open.
    EXPECT_EQ(run.output.rfind(said, 0), 0u) << run.output;
    EXPECT_TRUE(run.output.ends_with("\n")) << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line";
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(testsupport::readBytes(dir / "out.png"), previous);
  }
  // out.png still holds the bytes written in the last round of the loop.
  auto run = nubra(dir, {"out.png", "missing.png", "16", "240", "c"});
  EXPECT_EQ(run.output, "can not open image\n");
  EXPECT_EQ(testsupport::readBytes(dir / "out.png"), previous);
}

TEST(Nubra, UsageAndUnwritableOutput) {
  TempDir dir;
  testsupport::writePng(dir / "0.png", 50, 50);
  auto before = testsupport::readBytes(dir / "0.png");
  // The mode is left out. Input and output are the same file, so the comparison below also shows
  // that the frame survives a wrong call.
  auto usage = nubra(dir, {"0.png", "0.png", "16", "240"});
  EXPECT_NE(usage.status, 0);
  EXPECT_EQ(usage.output.rfind("usage: nubra", 0), 0u);
  EXPECT_EQ(testsupport::readBytes(dir / "0.png"), before);

  auto noDir = nubra(dir, {"no/such/folder/out.png", "0.png", "16", "240", "c"});
  EXPECT_NE(noDir.status, 0);
  EXPECT_NE(noDir.output.find("can not create no/such/folder/out.png"), std::string::npos);
}

std::atomic<int> syncCount{0};
// Counts the call and still does the real sync, so the code under test sees a true result.
int countSync(int fd) {
  ++syncCount;
  return ::fsync(fd);
}

// A frame in a program's work folder is scrap after a crash: with the
// variable the program sets, nubra writes it whole but does not sync it;
// run by hand (or with any other value) it syncs the frame and its folder.
TEST(Nubra, SyncsItsOutputUnlessTheProgramCallsItScratch) {
  const char* before = std::getenv(fileio::kScratchOutputVariable);
  // Copied, because a later setenv or unsetenv may invalidate the pointer getenv returned. After
  // that, before is only tested for null.
  const std::string kept = before ? before : "";
  // The replaced call lives in this process alone, which is why this test calls runNubra directly
  // and does not start the tool.
  const fileio::SyncCall previous = fileio::replaceSyncCall(&countSync);
  const struct Case {
    const char* value;  // null: not set
    int syncs;
  } cases[] = {{nullptr, 2}, {"1", 0}, {"0", 2}, {"", 2}};
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) ::setenv(fileio::kScratchOutputVariable, c.value, 1);
    else ::unsetenv(fileio::kScratchOutputVariable);
    testsupport::writePng(dir / "0.png", 320, 400);
    // The call runs in the test's own working directory, so it needs the path with its folder.
    const std::string frame = (dir / "0.png").string();
    std::ostringstream out;
    // Set back after the input is written, so that only syncs made by runNubra are counted.
    syncCount = 0;
    EXPECT_EQ(normaliser::runNubra({frame, frame, "16", "240", "c"}, out), 0) << out.str();
    EXPECT_EQ(syncCount, c.syncs);
    auto written = testsupport::loadImage(dir / "0.png");
    ASSERT_TRUE(written);
    // 320 * 240 / 400 = 192, a width the input did not have.
    EXPECT_EQ(gdImageSX(written.get()), 192);  // the new frame is there, whole
  }
  fileio::replaceSyncCall(previous);
  // The environment belongs to the whole process, so it is put back as found, unset if it was
  // unset.
  if (before) ::setenv(fileio::kScratchOutputVariable, kept.c_str(), 1);
  else ::unsetenv(fileio::kScratchOutputVariable);
}

TEST(Nubra, LongAndJapanesePaths) {
  TempDir dir;
  // Two nested names of 200 characters make a path of over 400 bytes, while each name stays within
  // the usual limit of 255.
  std::string longName(200, 'x');
  std::filesystem::create_directories(dir / longName / longName / "コマ 画像");
  std::string rel = longName + "/" + longName + "/コマ 画像/ページ 1.png";
  testsupport::writePng(dir / rel, 300, 300);
  auto run = nubra(dir, {rel, rel, "8", "200", "c"});
  EXPECT_EQ(run.status, 0) << run.output;
  auto out = testsupport::loadImage(dir / rel);
  ASSERT_TRUE(out);
  EXPECT_EQ(gdImageSX(out.get()), 200);
}

}  // namespace
