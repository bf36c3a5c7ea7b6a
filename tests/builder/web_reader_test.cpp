#include "builder/publish/web_reader.h"

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <zlib.h>

#include <cstdio>
#include <regex>
#include <set>

#include "builder/build/build.h"
#include "builder/build/build_command.h"
#include "builder/publish/host_hints.h"
#include "builder/publish/publish.h"
#include "builder/publish/scramble.h"
#include "builder/publish/web_text.h"
#include "builder_fixture.h"
#include "support/gd_images.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using builder::BuildKind;

namespace buildertest {
namespace {

// A page of a scan: paper, panel borders and strokes of lettering.
int scanPixel(int x, int y) {
  int v = 240;
  if (x % 9 < 2 && y % 14 < 10 && (x / 60 + y / 80) % 2 == 0) v = 20;
  if (x % 150 < 3 || y % 200 < 3) v = 30;
  if (x < 60) return (v << 16) | ((v / 2) << 8) | (v / 4);  // a coloured strip at the left
  return (v << 16) | (v << 8) | v;
}

class WebReader : public BuilderTest {
 protected:
  // Publishes four real frames (the stand-in tools do not read them; the
  // web edition's pictures are made from them) with two chunks into a new
  // folder `name`.
  fs::path publish(const std::string& name) {
    const std::vector<std::string> paths = frames();
    fs::path out = dir.path() / name;
    fs::create_directory(out);
    platform->pickAnswer = out.string();
    setToolEnv("STANDIN_CHUNKS", "153600,2000,0");
    EXPECT_EQ(builder::runBuildCommand(*session, paths, BuildKind::Publish).status, 0);
    return out;
  }
  // Three pages and a spread.
  std::vector<std::string> frames() {
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
      const fs::path file = dir.path() / "frames" / ("f" + std::to_string(i) + ".png");
      fs::create_directories(file.parent_path());
      // The stand-in normaliser keeps the size: one side at most 240 pixels.
      testsupport::writePng(file, i == 2 ? 400 : 200, i == 2 ? 200 : 300,
                            [this](int x, int y) { return scanPixel(x + variant, y); });
      paths.push_back(file.string());
    }
    return paths;
  }
  int variant = 0;  // another value draws other frames
  static std::string text(const fs::path& file) {
    auto bytes = testsupport::readBytes(file);
    return std::string(bytes.begin(), bytes.end());
  }
  static std::string field(const std::string& json, const std::string& name) {
    std::smatch m;
    const std::regex pattern("\"" + name + "\": (\"[^\"]*\"|\\[.*\\]),?\n");
    return std::regex_search(json, m, pattern) ? m[1].str() : std::string();
  }
};

TEST_F(WebReader, OffAtStartAndThePublicationStaysAsItWas) {
  const fs::path out = publish("plain");
  EXPECT_EQ(entriesOf(out), (std::vector<std::string>{"docomo", "flash"}));
}

TEST_F(WebReader, OnItWritesTheReaderThePicturesAndComicJsonBesideFlashAndDocomo) {
  platform->webReader = true;
  const fs::path out = publish("公開 \"先\"");
  EXPECT_EQ(entriesOf(out), (std::vector<std::string>{"_headers", "docomo", "flash", "web"}));
  EXPECT_EQ(entriesOf(out / "docomo"), (std::vector<std::string>{"data0.zpk", "data1.zpk", "docomo.html"}));
  expectPublishedMessage(platform->messages, out, true);

  // Every page, style sheet and script of the reader, byte for byte but
  // for the page and the manifest, which name the comic.
  std::vector<std::string> expected{".htaccess", "comic.json", "pages"};
  for (const auto& entry : fs::directory_iterator(READER_SOURCE_DIR)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".html" && ext != ".css" && ext != ".js" && ext != ".webmanifest") continue;
    expected.push_back(entry.path().filename().string());
    if (ext == ".html" || ext == ".webmanifest") continue;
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
  const std::string json = text(out / "web" / "comic.json");
  const std::string id = field(json, "id");
  EXPECT_TRUE(std::regex_match(id, std::regex("\"[0-9a-f]{16}\""))) << json;
  // Each chunk's size and CRC-32 as the file holds it, for the reader to
  // tell it from a chunk of another publication.
  std::string sums;
  for (const char* chunk : {"data0.zpk", "data1.zpk"}) {
    const std::vector<std::uint8_t> bytes = testsupport::readBytes(out / "docomo" / chunk);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08lx", crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    sums += std::string(sums.empty() ? "" : ", ") + "{\"size\": " + std::to_string(bytes.size()) +
            ", \"crc32\": \"" + crc + "\"}";
  }
  EXPECT_EQ(json.substr(0, json.find(",\n  \"version\"")),
            "{\n  \"title\": \"公開 \\\"先\\\"\",\n  \"id\": " + id +
                ",\n  \"frames\": " + std::to_string(frames < 0 ? 0 : frames) +
                ",\n  \"chunks\": [\"data0.zpk\", \"data1.zpk\"],\n  \"data\": \"../docomo/\",\n"
                "  \"chunkSums\": [" + sums + "]");
  EXPECT_EQ(field(json, "direction"), "\"rtl\"");
  EXPECT_TRUE(std::regex_match(field(json, "version"), std::regex("\"[0-9a-f]{16}\""))) << json;

  // One page a frame, each with its pictures in pages/, and nothing else there.
  const std::string pages = field(json, "pages");
  std::set<std::string> named;
  const std::regex src("\"src\":\"pages/([^\"]+)\"");
  for (std::sregex_iterator it(pages.begin(), pages.end(), src), end; it != end; ++it) named.insert((*it)[1].str());
  EXPECT_EQ(named.size(), 8u) << pages;  // four pages, a full and a small picture each
  const std::vector<std::string> files = entriesOf(out / "web" / "pages");
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), named);
  EXPECT_NE(pages.find("\"width\":400,\"height\":200,\"spread\":true"), std::string::npos) << pages;
  EXPECT_NE(pages.find("\"width\":200,\"height\":300,\"spread\":false"), std::string::npos) << pages;
  EXPECT_EQ(text(out / "web" / ".htaccess"), builder::htaccessText());
  EXPECT_EQ(text(out / "_headers"), builder::hostHeadersText(builder::webReaderFileNames(session->folder())));
}

// The page's head and the manifest name the comic before any script runs;
// with the address, a link shared shows its first page.
TEST_F(WebReader, ThePageAndTheManifestNameTheComic) {
  platform->webReader = true;
  platform->title = "</title><script>alert(\"&\")</script>\n第1話";
  platform->url = "https://example.org/漫画";
  const fs::path out = publish("named");
  const std::string html = text(out / "web" / "index.html");
  const std::string json = text(out / "web" / "comic.json");
  EXPECT_NE(html.find("<title>&lt;/title&gt;&lt;script&gt;alert(&quot;&amp;&quot;)&lt;/script&gt; 第1話</title>"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(json, m, std::regex("\"full\":\\[\\{\"src\":\"([^\"]+)\"")));
  EXPECT_NE(html.find("<meta property=\"og:image\" content=\"https://example.org/漫画/web/" + m[1].str() + "\">"),
            std::string::npos)
      << html;
  ASSERT_TRUE(std::regex_search(json, m, std::regex("\"small\":\\[\\{\"src\":\"([^\"]+)\"")));
  EXPECT_NE(html.find("<link rel=\"preload\" as=\"image\" href=\"" + m[1].str() + "\" fetchpriority=\"high\">"),
            std::string::npos)
      << html;
  const std::string manifest = text(out / "web" / "manifest.webmanifest");
  const std::string name = builder::jsonString(platform->title);
  EXPECT_NE(manifest.find("\"name\": " + name + ","), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("\"short_name\": " + name + ","), std::string::npos) << manifest;
}

// Readers keep their place under the id: a publication into the same
// folder keeps it, another folder is another comic.
TEST_F(WebReader, ARepublicationKeepsTheIdAndAnotherFolderGetsItsOwn) {
  platform->webReader = true;
  const std::string first = field(text(publish("same") / "web" / "comic.json"), "id");
  platform->title = "another title";
  const std::string again = field(text(publish("same") / "web" / "comic.json"), "id");
  const std::string other = field(text(publish("other") / "web" / "comic.json"), "id");
  EXPECT_TRUE(std::regex_match(first, std::regex("\"[0-9a-f]{16}\""))) << first;
  EXPECT_EQ(again, first);
  EXPECT_NE(other, first);
}

TEST_F(WebReader, TitleAndDirectionComeFromTheOptions) {
  platform->webReader = true;
  platform->title = "月の庭";
  platform->direction = "vertical";
  const std::string json = text(publish("folder") / "web" / "comic.json");
  EXPECT_EQ(field(json, "title"), "\"月の庭\"");
  EXPECT_EQ(field(json, "direction"), "\"vertical\"");
}

// From the cache the pictures are the same files; a publication replaces
// the pictures of the one before and keeps none of them.
TEST_F(WebReader, APublicationAgainGivesTheSameFilesAndTheVersionFollowsTheContent) {
  platform->webReader = true;
  platform->title = "T";
  const fs::path first = publish("first");
  const fs::path again = publish("again");
  EXPECT_EQ(entriesOf(first / "web" / "pages"), entriesOf(again / "web" / "pages"));
  for (const auto& name : entriesOf(first / "web" / "pages")) {
    EXPECT_EQ(testsupport::readBytes(first / "web" / "pages" / name),
              testsupport::readBytes(again / "web" / "pages" / name))
        << name;
  }
  // The same comic.json but for the id, each folder's own, and the version
  // that covers it; into the first folder again, the same to the byte.
  const std::regex ownLines("\n  \"(id|version)\": \"[0-9a-f]{16}\",");
  EXPECT_EQ(std::regex_replace(text(first / "web" / "comic.json"), ownLines, ""),
            std::regex_replace(text(again / "web" / "comic.json"), ownLines, ""));
  const std::string once = text(first / "web" / "comic.json");
  publish("first");
  EXPECT_EQ(text(first / "web" / "comic.json"), once);

  // Other frames in the same folder: other pictures, another version, and
  // the earlier ones gone.
  const std::string before = text(first / "web" / "comic.json");
  const std::vector<std::string> earlierFiles = entriesOf(first / "web" / "pages");
  variant = 1;
  publish("first");
  const std::string after = text(first / "web" / "comic.json");
  EXPECT_NE(field(after, "version"), field(before, "version"));
  for (const auto& name : entriesOf(first / "web" / "pages")) {
    EXPECT_EQ(std::find(earlierFiles.begin(), earlierFiles.end(), name), earlierFiles.end()) << name;
  }
}

// The grey-scale mark is for the phone data: the web edition's pictures
// keep the frames' colours with it on or off.
TEST_F(WebReader, ThePicturesKeepTheColoursWhateverTheGreyMark) {
  platform->webReader = true;
  platform->gray = 1;
  const fs::path grey = publish("grey-mark");
  // The closing message says which data are grey.
  ASSERT_FALSE(platform->messages.empty());
  EXPECT_NE(platform->messages.back().find("グレースケール"), std::string::npos) << platform->messages.back();
  platform->gray = 0;
  const fs::path colour = publish("colour-mark");
  EXPECT_EQ(platform->messages.back().find("グレースケール"), std::string::npos) << platform->messages.back();
  EXPECT_EQ(entriesOf(grey / "web" / "pages"), entriesOf(colour / "web" / "pages"));
  EXPECT_EQ(field(text(grey / "web" / "comic.json"), "pages"), field(text(colour / "web" / "comic.json"), "pages"));
  // Frame 0's strip at the left is orange in the picture too.
  const std::string pages = field(text(grey / "web" / "comic.json"), "pages");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(pages, m, std::regex("\"full\":\\[\\{\"src\":\"([^\"]+)\"")));
  const auto bytes = testsupport::readBytes(grey / "web" / m[1].str());
  int w = 0, h = 0;
  std::uint8_t* rgb = WebPDecodeRGB(bytes.data(), bytes.size(), &w, &h);
  ASSERT_NE(rgb, nullptr);
  int orange = 0, greyish = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * w + x) * 3;
      const bool tinted = p[0] > p[2] + 80;
      if (x < 50) orange += tinted;
      if (x > 70) greyish += !tinted;
    }
  }
  WebPFree(rgb);
  // The strip's dark strokes and borders carry little colour; its paper
  // carries much.
  EXPECT_GT(orange, 50 * h / 2);
  EXPECT_GT(greyish, (w - 71) * h * 9 / 10);
}

TEST_F(WebReader, AFrameWithoutAPictureFailsThePublicationAndKeepsTheEarlierOne) {
  platform->webReader = true;
  const fs::path out = publish("kept");
  const std::string before = text(out / "web" / "comic.json");
  const std::vector<std::string> pagesBefore = entriesOf(out / "web" / "pages");

  // The stand-in tools take any bytes; the pictures need a picture.
  std::vector<std::string> paths = frames();
  paths[1] = userFrame("noise.png", 200, 150, 20000);
  platform->messages.clear();
  EXPECT_EQ(builder::runBuildCommand(*session, paths, BuildKind::Publish).status, -1);
  ASSERT_EQ(platform->messages.size(), 1u);
  const std::string& message = platform->messages[0];
  EXPECT_EQ(message.rfind(builder::kPublishRefusedMessage, 0), 0u) << message;
  EXPECT_EQ(message.find(builder::kPublishFailedMessage), std::string::npos) << "no file failed to be written: " << message;
  EXPECT_NE(message.find(paths[1]), std::string::npos) << message;
  EXPECT_NE(message.find(builder::kEarlierPublicationKeptMessage), std::string::npos) << message;
  EXPECT_EQ(text(out / "web" / "comic.json"), before);
  EXPECT_EQ(entriesOf(out / "web" / "pages"), pagesBefore);
  EXPECT_EQ(entriesOf(out), (std::vector<std::string>{"_headers", "docomo", "flash", "web"}));
}

// The author's panel file: its panels, in its order, in comic.json; a page
// it names that the comic does not have fails the publication at its line.
TEST_F(WebReader, ThePanelFileSetsThePanelsOrFailsNamingItsLine) {
  platform->webReader = true;
  const fs::path out = publish("panels");
  const std::string before = text(out / "web" / "comic.json");
  const fs::path file = dir.path() / "コマ.txt";
  testsupport::writeText(file, "# four pages\n1: 0,0,10,10 0,20,10,10\n\n5: off\n");
  platform->panels = file.string();
  platform->messages.clear();
  EXPECT_EQ(builder::runBuildCommand(*session, frames(), BuildKind::Publish).status, -1);
  ASSERT_EQ(platform->messages.size(), 1u);
  EXPECT_EQ(platform->messages[0], std::string(builder::kPublishRefusedMessage) + "\n" + file.string() +
                                       ":4: page 5 does not exist (the comic has 4 pages)\n" +
                                       builder::kEarlierPublicationKeptMessage);
  EXPECT_EQ(text(out / "web" / "comic.json"), before);

  testsupport::writeText(file, "1: 0,0,10,10 0,20,10,10\n");
  EXPECT_EQ(builder::runBuildCommand(*session, frames(), BuildKind::Publish).status, 0);
  EXPECT_NE(text(out / "web" / "comic.json").find("\"panels\":[[0,0,10,10],[0,20,10,10]]"), std::string::npos);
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

TEST(WebReaderFiles, ComicJsonEscapesTheTitleAndLeavesOutWhatIsNotGiven) {
  struct Case {
    builder::ComicDescription comic;
    std::string text;
  } cases[] = {
      {{"a\\b\"c\n\x01日本", 3, {"data0.zpk"}, "", "", ""},
       "{\n  \"title\": \"a\\\\b\\\"c\\u000a\\u0001日本\",\n  \"frames\": 3,\n  \"chunks\": [\"data0.zpk\"],\n"
       "  \"data\": \"../docomo/\"\n}\n"},
      {{"", 0, {}, "", "", ""},
       "{\n  \"title\": \"\",\n  \"frames\": 0,\n  \"chunks\": [],\n  \"data\": \"../docomo/\"\n}\n"},
      {{"T", 2, {"data0.zpk", "data1.zpk"}, "0123abcd", "rtl", "[{\"width\":1}]"},
       "{\n  \"title\": \"T\",\n  \"frames\": 2,\n  \"chunks\": [\"data0.zpk\", \"data1.zpk\"],\n"
       "  \"data\": \"../docomo/\",\n  \"version\": \"0123abcd\",\n  \"direction\": \"rtl\",\n"
       "  \"pages\": [{\"width\":1}]\n}\n"},
      {{"T", 2, {"data0.zpk", "data1.zpk"}, "", "", "", "", {{153600, 0x0000abcd}, {9, 0xcbf43926}}},
       "{\n  \"title\": \"T\",\n  \"frames\": 2,\n  \"chunks\": [\"data0.zpk\", \"data1.zpk\"],\n"
       "  \"data\": \"../docomo/\",\n  \"chunkSums\": [{\"size\": 153600, \"crc32\": \"0000abcd\"}, "
       "{\"size\": 9, \"crc32\": \"cbf43926\"}]\n}\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(builder::comicJsonText(c.comic), c.text);
}

TEST(WebReaderFiles, AChunkSumIsItsSizeAndZlibsCrc32) {
  const std::string check = "123456789";  // the CRC-32 check value's input
  const builder::ChunkSum sum = builder::chunkSumOf(
      std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()));
  EXPECT_EQ(sum.size, 9u);
  EXPECT_EQ(sum.crc32, 0xcbf43926u);
  EXPECT_EQ(builder::chunkSumOf({}).crc32, 0u);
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
