#include "builder/publish/web_reader.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "builder/build/build.h"
#include "builder/build/build_command.h"
#include "builder/publish/publish.h"
#include "builder/publish/scramble.h"
#include "builder_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using builder::BuildKind;

namespace buildertest {
namespace {

class WebReader : public BuilderTest {
 protected:
  // Publishes four stand-in frames with two chunks into a new folder `name`.
  fs::path publish(const std::string& name) {
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) paths.push_back(userFrame("f" + std::to_string(i) + ".png", 200, 150, 20000));
    fs::path out = dir.path() / name;
    fs::create_directory(out);
    platform->pickAnswer = out.string();
    setToolEnv("STANDIN_CHUNKS", "153600,2000,0");
    EXPECT_EQ(builder::runBuildCommand(*session, paths, BuildKind::Publish).status, 0);
    return out;
  }
  static std::string text(const fs::path& file) {
    auto bytes = testsupport::readBytes(file);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(WebReader, OffAtStartAndThePublicationStaysAsItWas) {
  const fs::path out = publish("plain");
  EXPECT_EQ(entriesOf(out), (std::vector<std::string>{"docomo", "flash"}));
}

TEST_F(WebReader, OnItWritesTheReaderAndComicJsonBesideFlashAndDocomo) {
  platform->webReader = true;
  const fs::path out = publish("公開 \"先\"");
  EXPECT_EQ(entriesOf(out), (std::vector<std::string>{"docomo", "flash", "web"}));
  EXPECT_EQ(entriesOf(out / "docomo"), (std::vector<std::string>{"data0.zpk", "data1.zpk", "docomo.html"}));
  expectPublishedMessage(platform->messages, out, true);

  // Every page, style sheet and script of the reader, byte for byte.
  std::vector<std::string> expected{"comic.json"};
  for (const auto& entry : fs::directory_iterator(READER_SOURCE_DIR)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".html" && ext != ".css" && ext != ".js" && ext != ".webmanifest") continue;
    expected.push_back(entry.path().filename().string());
    EXPECT_EQ(testsupport::readBytes(out / "web" / entry.path().filename()), testsupport::readBytes(entry.path()))
        << entry.path();
  }
  // The web app's icons, drawn from the program's icon.
  for (const char* icon : {"icon-192.png", "icon-512.png"}) {
    expected.push_back(icon);
    const auto bytes = testsupport::readBytes(out / "web" / icon);
    ASSERT_GT(bytes.size(), 8u) << icon;
    EXPECT_EQ(bytes[1], 'P') << icon;
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entriesOf(out / "web"), expected);
  EXPECT_NE(std::find(expected.begin(), expected.end(), "index.html"), expected.end());

  const std::int32_t frames = builder::frameCountOfChunk(out / "docomo" / "data0.zpk");
  EXPECT_EQ(text(out / "web" / "comic.json"),
            "{\n  \"title\": \"公開 \\\"先\\\"\",\n  \"frames\": " + std::to_string(frames < 0 ? 0 : frames) +
                ",\n  \"chunks\": [\"data0.zpk\", \"data1.zpk\"],\n  \"data\": \"../docomo/\"\n}\n");
}

TEST_F(WebReader, AFileInTheWayFailsThePublicationNamingIt) {
  platform->webReader = true;
  const fs::path out = dir.path() / "blocked";
  fs::create_directory(out);
  testsupport::writeText(out / "web", "not a folder");
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) paths.push_back(userFrame("f" + std::to_string(i) + ".png", 200, 150, 20000));
  platform->pickAnswer = out.string();
  setToolEnv("STANDIN_CHUNKS", "153600,2000,0");
  EXPECT_EQ(builder::runBuildCommand(*session, paths, BuildKind::Publish).status, -1);
  EXPECT_EQ(platform->messages,
            (std::vector<std::string>{std::string(builder::kPublishFailedMessage) + "\n" + (out / "web").string() +
                                      ": " + std::make_error_code(std::errc::not_a_directory).message() +
                                      "\n" + builder::kNothingPublishedMessage}));
  // All or nothing: nothing else of the publication is written.
  EXPECT_EQ(entriesOf(out), (std::vector<std::string>{"web"}));
}

TEST(WebReaderFiles, ComicJsonEscapesTheTitle) {
  EXPECT_EQ(builder::comicJsonText("a\\b\"c\n\x01日本", 3, {"data0.zpk"}),
            "{\n  \"title\": \"a\\\\b\\\"c\\u000a\\u0001日本\",\n  \"frames\": 3,\n  \"chunks\": [\"data0.zpk\"],\n"
            "  \"data\": \"../docomo/\"\n}\n");
  EXPECT_EQ(builder::comicJsonText("", 0, {}),
            "{\n  \"title\": \"\",\n  \"frames\": 0,\n  \"chunks\": [],\n  \"data\": \"../docomo/\"\n}\n");
}

TEST(WebReaderFiles, FrameCountComesFromTheUnscrambledHeader) {
  testsupport::TempDir dir("web-reader");
  struct Case {
    std::vector<std::uint8_t> plain;
    std::int32_t frames;
  } cases[] = {
      {{'B', 'E', 'E', 'F', 1, 0, 0, 0, 12, 0, 0, 0, 0x2C, 0x01, 0, 0, 9, 9, 9}, 300},
      {{'B', 'E', 'E', 'F', 1, 0, 0, 0, 12, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}, -1},  // negative
      {{'B', 'E', 'E', 'F', 1, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0}, -1},                    // too short
  };
  for (auto& c : cases) {
    builder::scrambleBytes(c.plain);
    const fs::path file = dir.path() / "data0.zpk";
    testsupport::writeBytes(file, c.plain);
    EXPECT_EQ(builder::frameCountOfChunk(file), c.frames);
  }
  EXPECT_EQ(builder::frameCountOfChunk(dir.path() / "missing.zpk"), -1);
}

}  // namespace
}  // namespace buildertest
