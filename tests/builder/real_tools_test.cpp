// The build with the tools that brixola-cli carries, on generated frames.
#include <gtest/gtest.h>

#include <elf.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "builder/build/build.h"
#include "builder/build/build_command.h"
#include "builder/common/probes.h"
#include "builder_fixture.h"
#include "support/gd_images.h"
#include "support/small_fs.h"
#include "support/zlib_bomb.h"

namespace fs = std::filesystem;
using builder::BuildKind;

namespace buildertest {
namespace {

class RealTools : public BuilderTest {
 protected:
  void SetUp() override { startSession(Tools::Real); }

  std::vector<std::string> sampleFrames(int count) {
    fs::path folder = dir.path() / "サンプル frames";
    auto run = testsupport::runTool(MAKE_SAMPLE_FRAMES_PATH, {folder.string(), std::to_string(count)}, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> paths;
    for (const auto& name : entriesOf(folder)) paths.push_back((folder / name).string());
    return paths;
  }
  static bool isMovie(const fs::path& file) {
    auto bytes = testsupport::readBytes(file);
    return bytes.size() > 8 && bytes[0] == 'F' && bytes[1] == 'W' && bytes[2] == 'S' && bytes[3] == 4;
  }
};

// The shared libraries an ELF executable names in its dynamic section.
std::vector<std::string> neededLibraries(const fs::path& file) {
  auto bytes = testsupport::readBytes(file);
  std::vector<std::string> needed;
  if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) return needed;
  Elf64_Ehdr eh;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  auto section = [&](std::size_t i) {
    Elf64_Shdr sh{};
    std::size_t at = eh.e_shoff + i * eh.e_shentsize;
    if (at + sizeof sh <= bytes.size()) std::memcpy(&sh, bytes.data() + at, sizeof sh);
    return sh;
  };
  for (std::size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr dyn = section(i);
    if (dyn.sh_type != SHT_DYNAMIC) continue;
    Elf64_Shdr strings = section(dyn.sh_link);
    for (std::size_t at = dyn.sh_offset; at + sizeof(Elf64_Dyn) <= dyn.sh_offset + dyn.sh_size; at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn d;
      std::memcpy(&d, bytes.data() + at, sizeof d);
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag == DT_NEEDED && strings.sh_offset + d.d_un.d_val < bytes.size())
        needed.emplace_back(reinterpret_cast<const char*>(bytes.data() + strings.sh_offset + d.d_un.d_val));
    }
  }
  return needed;
}

TEST_F(RealTools, NoProgramLoadsTheGdLibrary) {
  session->folder().prepare(session->desktop());
  std::vector<fs::path> programs{work() / "nubra", work() / "vexmo", work() / "pelloc", BRIXOLA_CLI_PATH};
  for (const auto& program : programs) {
    auto needed = neededLibraries(program);
    // Every one of them is dynamically linked against the C library at least.
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end()) << program;
    for (const auto& library : needed) EXPECT_EQ(library.rfind("libgd", 0), std::string::npos) << program << ": " << library;
  }
}

TEST_F(RealTools, NormaliserRunsAloneInTheWorkFolder) {
  session->folder().prepare(session->desktop());
  testsupport::writePng(work() / "0.png", 480, 300);
  session->runs().runCommandLine("nubra 0.png 0.png 8 200 g");
  int w = 0, h = 0;
  ASSERT_EQ(builder::readPngSize(work() / "0.png", &w, &h, log), 0);
  EXPECT_LT(w, 480);  // fitted towards the target size
  EXPECT_LT(h, 300);
  auto image = testsupport::loadImage(work() / "0.png");
  ASSERT_TRUE(image);
  EXPECT_FALSE(gdImageTrueColor(image.get()));
  EXPECT_LE(gdImageColorsTotal(image.get()), 8);
}

TEST_F(RealTools, PreviewLeavesAMovieAndAPagePerSegment) {
  auto frames = sampleFrames(12);
  ASSERT_EQ(builder::runBuildCommand(*session, frames, BuildKind::Preview).status, 0);
  EXPECT_TRUE(platform->messages.empty()) << platform->messages.front();
  const auto& movies = session->producedFiles();
  ASSERT_FALSE(movies.empty());
  std::vector<std::string> expected;
  for (const auto& m : movies) {
    EXPECT_TRUE(isMovie(work() / m)) << m;
    EXPECT_LE(builder::fileSize(work() / m), builder::kMaxMovieBytes);
    expected.push_back(m);
    expected.push_back(m + ".html");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entriesOf(work()), expected);
  ASSERT_EQ(platform->openedPages.size(), 1u);
  EXPECT_EQ(platform->openedPages[0], work() / (movies[0] + ".html"));
}

TEST_F(RealTools, PublicationWritesMoviesAndScrambledChunks) {
  auto frames = sampleFrames(8);
  fs::path out = dir.path() / "公開";
  fs::create_directory(out);
  platform->pickAnswer = out.string();
  ASSERT_EQ(builder::runBuildCommand(*session, frames, BuildKind::Publish).status, 0);
  expectPublishedMessage(platform->messages, out, false);
  for (const auto& m : session->producedFiles()) EXPECT_TRUE(isMovie(out / "flash" / m)) << m;
  EXPECT_TRUE(fs::exists(out / "flash" / "mob.html"));
  EXPECT_TRUE(fs::exists(out / "docomo" / "data0.zpk"));
  EXPECT_TRUE(fs::exists(out / "docomo" / "docomo.html"));
  EXPECT_TRUE(fs::exists(work() / "eft.bin"));
  EXPECT_TRUE(fs::exists(work() / "merge"));
  EXPECT_EQ(platform->progress.back().rfind("iｱﾌﾟﾘﾃﾞｰﾀを生成しました。"), platform->progress.back().size() - std::string("iｱﾌﾟﾘﾃﾞｰﾀを生成しました。").size());
}

// On a full disk no tool replaces an earlier output by a cut one.
TEST_F(RealTools, FullDiskLeavesEveryEarlierOutputWhole) {
  testsupport::SmallFileSystem small(65536);  // room for the tools first
  if (!small.mounted()) GTEST_SKIP() << small.why();
  programFolder = small / "program";
  startSession(Tools::Real);
  session->folder().prepare(session->desktop());
  ASSERT_TRUE(platform->messages.empty()) << platform->messages.front();
  const auto normalised = [&](int i, int w, int h) {
    const std::string name = std::to_string(i) + ".png";
    testsupport::writePng(work() / name, w, h);
    session->runs().runCommandLine("nubra " + name + " " + name + " 16 240 c");
  };
  for (int i = 0; i < 4; ++i) normalised(i, 400, 300 + 20 * i);
  const std::string vexmoSaid = session->runs().runCommandLine("vexmo none 0.png 1.png 2.png 3.png ");
  const std::string pellocSaid = session->runs().runCommandLine("pelloc");
  ASSERT_TRUE(fs::exists(work() / "out.swf")) << vexmoSaid;
  ASSERT_TRUE(fs::exists(work() / "data0.zpk")) << pellocSaid;
  // New inputs, whose outputs would all differ.
  normalised(2, 300, 420);
  normalised(3, 250, 250);
  std::map<std::string, std::vector<std::uint8_t>> before;
  for (const auto& name : entriesOf(work())) before[name] = testsupport::readBytes(work() / name);

  testsupport::fillUp(small.path());
  const std::string nubraSaid = session->runs().runCommandLine("nubra 0.png 0.png 8 200 g");
  EXPECT_NE(nubraSaid.find("can not write 0.png: No space left on device"), std::string::npos) << nubraSaid;
  session->runs().runCommandLine("vexmo none 0.png 1.png 2.png 3.png ");
  session->runs().runCommandLine("pelloc");
  for (const auto& name : entriesOf(work())) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(before.count(name)) << "new file";  // no temporary file left either
    EXPECT_TRUE(testsupport::readBytes(work() / name) == before[name]);
  }
  EXPECT_EQ(entriesOf(work()).size(), before.size());
}

// A PNG of an 8-bit RGB header of w x h and one IDAT chunk of `data`.
std::vector<std::uint8_t> pngOf(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& body) {
    put32(static_cast<std::uint32_t>(body.size()));
    const std::size_t from = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), body.begin(), body.end());
    put32(static_cast<std::uint32_t>(crc32(0, file.data() + from, static_cast<uInt>(file.size() - from))));
  };
  std::vector<std::uint8_t> header;
  for (std::uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<std::uint8_t>(v >> shift));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", data);
  chunk("IEND", {});
  return file;
}

// Files the real nubra refuses, among good frames: the build names the file
// and the cause nubra found, once, and never the size the file has as given
// (it is no frame of the comic).
TEST_F(RealTools, RefusedFrameIsNamedWithItsCauseOnce) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* cause;
  } cases[] = {
      // A webtoon page of white rows, honest but over the pixel limit.
      {"webtoon 2481 x 30000.png", pngOf(2481, 30000, testsupport::zlibOfZeros(213)),
       "以下のファイルは 2481 × 30000 ピクセルあり、扱える 67108864 ピクセルを超えています。"},
      {"claims 65536 x 65536.png", pngOf(65536, 65536, testsupport::zlibOfZeros(1)),
       "以下のファイルは 65536 × 65536 ピクセルあり、扱える 67108864 ピクセルを超えています。"},
      {"claims 4294967295 x 4294967295.png", pngOf(0xFFFFFFFFu, 0xFFFFFFFFu, testsupport::zlibOfZeros(1)),
       "以下のファイルは 4294967295 × 4294967295 ピクセルあり"},
      {"1 MB inflating to 1 GiB.png", pngOf(240, 240, testsupport::zlibOfZeros(1024)), "以下のファイルは壊れているか"},
      {"74 bytes claiming 8192 x 8192.png", pngOf(8192, 8192, std::vector<std::uint8_t>(17, 0)),
       "以下のファイルは壊れているか"},
  };
  auto paths = sampleFrames(4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform->messages.clear();
    platform->commands.clear();
    const fs::path file = dir.path() / c.name;
    testsupport::writeBytes(file, c.bytes);
    auto withRefused = paths;
    withRefused[2] = file.string();
    EXPECT_EQ(builder::runBuildCommand(*session, withRefused, BuildKind::Preview).status, -1);
    ASSERT_EQ(platform->messages.size(), 1u) << platform->messages.back();
    const std::string& message = platform->messages[0];
    EXPECT_EQ(message.rfind(c.cause, 0), 0u) << message;
    EXPECT_NE(message.find("\n" + file.string()), std::string::npos) << message;
    for (const auto& command : platform->commands) EXPECT_EQ(command.rfind("vexmo", 0), std::string::npos);
  }
}

// vexmo ends on the line that says why it made no movie: a movie the work
// folder will not take is named with the system's reason, and the frames of
// its segment, which are not to blame, are not listed.
TEST_F(RealTools, MovieThatCannotBeStoredIsNamedWithItsCause) {
  session->runs().setJobs(1);  // the movie is made in the work folder itself
  fs::create_directories(work() / "out.swf" / "in the way");
  EXPECT_EQ(builder::runBuildCommand(*session, sampleFrames(4), BuildKind::Preview).status, -1);
  ASSERT_EQ(platform->messages.size(), 1u);
  const std::string& message = platform->messages[0];
  EXPECT_EQ(message.rfind("failed in wait loop\nvexmo: can not ", 0), 0u) << message;
  EXPECT_TRUE(message.ends_with("out.swf: Is a directory")) << message;
}

// What a full work folder refuses first is a module: that one is named
// with the system's reason, once, and no tool runs, where the build went on
// with the frames as given and blamed their size or the tools it could not
// find.
TEST_F(RealTools, FullDiskIsOneMessageNamingTheModule) {
  const builder::Modules& modules = session->folder().modules();
  const auto sizeOf = [](const builder::Module& m) { return static_cast<std::size_t>(m.bytes->size()); };
  const std::size_t pictures = sizeOf(modules.loading) + sizeOf(modules.nextButton) + sizeOf(modules.prevButton);
  const struct {
    const char* tool;
    std::size_t room;  // bytes that fit: the modules before it and half of it
  } cases[] = {
      {"vexmo", pictures + sizeOf(modules.segmenter) / 2},
      {"nubra", pictures + sizeOf(modules.segmenter) + sizeOf(modules.normaliser) / 2},
      {"pelloc", pictures + sizeOf(modules.segmenter) + sizeOf(modules.normaliser) + sizeOf(modules.packer) / 2},
  };
  auto paths = sampleFrames(4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    testsupport::SmallFileSystem small(c.room / 1024);
    if (!small.mounted()) GTEST_SKIP() << small.why();
    programFolder = small / "program";
    startSession(Tools::Real);
    EXPECT_EQ(builder::runBuildCommand(*session, paths, BuildKind::Preview).status, -1);
    ASSERT_EQ(platform->messages.size(), 1u) << platform->messages.back();
    EXPECT_TRUE(platform->messages[0].ends_with((work() / c.tool).string() + ": No space left on device"))
        << platform->messages[0];
    EXPECT_TRUE(platform->commands.empty());
    session.reset();  // lets go of the folder before it is unmounted
  }
}

}  // namespace
}  // namespace buildertest
