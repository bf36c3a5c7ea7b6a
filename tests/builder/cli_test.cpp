// brixola-cli as a user runs it. Each test runs its own copy of the program,
// so that each has a work folder (beside the executable) of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "builder/common/utf8.h"
#include "builder_fixture.h"
#include "cli_process.h"
#include "preview/http_client.h"
#include "support/gd_images.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace buildertest {
namespace {

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin);
    fs::copy_file(BRIXOLA_CLI_PATH, cli);
    // The program caches normalised frames here, never in the user's cache.
    const char* before = std::getenv("XDG_CACHE_HOME");
    if (before) cacheBefore = before;
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  }
  void TearDown() override {
    if (cacheBefore) {
      ::setenv("XDG_CACHE_HOME", cacheBefore->c_str(), 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
  }
  std::optional<std::string> cacheBefore;
  testsupport::ToolRun run(const std::vector<std::string>& args) { return testsupport::runTool(cli, args, dir.path()); }
  std::vector<std::string> frames(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      fs::path file = dir.path() / ("コマ " + std::to_string(i) + ".png");
      testsupport::writePng(file, 300, 200 + i * 40);
      paths.push_back(file.string());
    }
    return paths;
  }
  testsupport::TempDir dir{"cli"};
  fs::path bin = dir.path() / "bin";
  fs::path cli = bin / "brixola-cli";
};

TEST_F(Cli, UsageErrorsExitWithTwoAndSayNothingOnStandardOutput) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"preview", "--colors", "5", "a.png"}, {"publish", "a.png"}, {"--helpme"}, {"-v"}}) {
    const auto result = run(args);
    EXPECT_EQ(result.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(result.output, "") << (args.empty() ? "" : args[0]);
  }
}

TEST_F(Cli, HelpAndVersionPrintOnStandardOutput) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help"}, {"publish", "--help"}}) {
    const auto result = run(args);
    EXPECT_EQ(result.status, 0) << args[0];
    EXPECT_EQ(result.output.rfind("usage: brixola-cli preview", 0), 0u) << result.output;
    EXPECT_NE(result.output.find("--direction D"), std::string::npos);
  }
  const auto version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.output, std::regex("brixola-cli [0-9]+\\.[0-9]+(\\.[0-9]+)*\n")))
      << version.output;
  // Nothing was built or locked.
  EXPECT_FALSE(fs::exists(bin / "temp"));
}

TEST_F(Cli, RefusedFrameListFailsAndStartsNothing) {
  auto paths = frames(3);
  std::vector<std::string> args{"preview"};
  args.insert(args.end(), paths.begin(), paths.end());
  EXPECT_EQ(run(args).status, 1);  // three frames are too few

  testsupport::writeText(dir.path() / "notes.png", "not an image");
  args.push_back((dir.path() / "notes.png").string());
  auto result = run(args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(fs::is_directory(bin / "temp"));
  EXPECT_FALSE(fs::exists(bin / "temp" / "nubra"));
}

TEST_F(Cli, StartRemovesEarlierMoviesAndPagesOnly) {
  fs::create_directories(bin / "temp");
  testsupport::writeText(bin / "temp" / "old.swf", "x");
  testsupport::writeText(bin / "temp" / "old.swf.html", "x");
  testsupport::writeText(bin / "temp" / "notes.txt", "x");
  run({"preview", "only-one.png"});
  EXPECT_FALSE(fs::exists(bin / "temp" / "old.swf"));
  EXPECT_FALSE(fs::exists(bin / "temp" / "old.swf.html"));
  EXPECT_TRUE(fs::exists(bin / "temp" / "notes.txt"));
}

TEST_F(Cli, PreviewPrintsTheFirstPageAndLeavesTheChain) {
  auto paths = frames(6);
  std::vector<std::string> args{"preview", "--colors", "8", "--size", "220"};
  args.insert(args.end(), paths.begin(), paths.end());
  auto result = run(args);
  ASSERT_EQ(result.status, 0);
  ASSERT_FALSE(result.output.empty());
  fs::path page = result.output.substr(0, result.output.size() - 1);
  EXPECT_EQ(page.parent_path(), bin / "temp");
  EXPECT_TRUE(fs::exists(page));
  std::string movie = page.stem().string();  // the page is the movie's name + ".html"
  EXPECT_TRUE(fs::exists(bin / "temp" / movie));
  EXPECT_FALSE(fs::exists(bin / "temp" / "nubra"));
  EXPECT_FALSE(fs::exists(bin / "temp" / "0.png"));
}

// A folder that holds no publication gets no address that would only be 404.
TEST_F(Cli, ServeRefusesAFolderWithoutAPublication) {
  const fs::path empty = dir.path() / "nothing published";
  fs::create_directories(empty / "docomo");
  const auto result = run({"serve", empty.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
}

TEST_F(Cli, PublishWritesTheFolderAndRemembersIt) {
  auto paths = frames(5);
  fs::path out = dir.path() / "公開 先";
  fs::create_directory(out);
  std::vector<std::string> args{"publish", "--out", "公開 先"};  // relative to the current folder
  args.insert(args.end(), paths.begin(), paths.end());
  auto result = run(args);
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(fs::exists(out / "flash" / "mob.html"));
  EXPECT_TRUE(fs::exists(out / "docomo" / "docomo.html"));
  auto ini = testsupport::readBytes(bin / "default.ini");
  EXPECT_EQ(std::string(ini.begin(), ini.end()), out.string());
  // Nothing of a publication is for the browser: the work folder is emptied.
  EXPECT_TRUE(fs::is_directory(bin / "temp"));
  EXPECT_TRUE(fs::is_empty(bin / "temp"));
}

// A frame's name is the author's bytes: escape sequences in it are shown in
// the message that names the frame, never obeyed by the terminal.
TEST_F(Cli, NamesReachTheTerminalShownNotObeyed) {
  auto paths = frames(4);
  const std::string hostile = "\x1B]0;owned\x07\x1B[2J\xC2\x9B" "1m\r.png";
  testsupport::writeText(dir.path() / hostile, "not an image");
  paths.push_back((dir.path() / hostile).string());
  std::vector<std::string> args{"preview", "--no-serve"};
  args.insert(args.end(), paths.begin(), paths.end());
  CliProcess process(cli, args, dir.path(), dir.path() / "hostile");
  ASSERT_TRUE(process.waitFor(60));
  EXPECT_EQ(process.status(), 1);
  const std::string err = process.err();
  EXPECT_NE(err.find((dir.path() / "\\x1b]0;owned\\x07\\x1b[2J\\u009b1m\\x0d.png").string()), std::string::npos) << err;
  for (const char control : {'\x1B', '\x07', '\r'}) EXPECT_EQ(err.find(control), std::string::npos) << int(control);
  EXPECT_EQ(err.find("\xC2\x9B"), std::string::npos);
}

// The web edition is read by browsers and by whatever else reads JSON: a
// title that is not UTF-8 is refused before anything is built, and a
// publish folder whose name is in another encoding (the title when none is
// given) still gives files that a strict parser takes.
TEST_F(Cli, WebEditionIsStrictUtf8WhateverTheNames) {
  auto paths = frames(4);
  const fs::path out = dir.path() / "Caf\xE9";  // "Café" in Latin-1
  std::vector<std::string> refused{"publish", "--web", "--title", "\x8C\x8E", "--out", out.string()};
  refused.insert(refused.end(), paths.begin(), paths.end());
  CliProcess badTitle(cli, refused, dir.path(), dir.path() / "title");
  ASSERT_TRUE(badTitle.waitFor(30));
  EXPECT_EQ(badTitle.status(), 2);
  EXPECT_NE(badTitle.err().find("--title must be UTF-8 text: byte 1 (0x8c) is not part of a character"),
            std::string::npos)
      << badTitle.err();
  EXPECT_FALSE(fs::exists(out));

  std::vector<std::string> args{"publish", "--web", "--out", out.string()};
  args.insert(args.end(), paths.begin(), paths.end());
  const auto published = run(args);
  ASSERT_EQ(published.status, 0);
  const auto strictlyParsed = [&](const fs::path& file) {
    return testsupport::runTool(NODE_PATH,
                                {"-e",
                                 "const text = new TextDecoder('utf-8', {fatal: true})"
                                 ".decode(require('fs').readFileSync(process.argv[1]));"
                                 "process.stdout.write(JSON.parse(text).name ?? JSON.parse(text).title);",
                                 file.filename().string()},
                                file.parent_path());  // Node would read the folder's name as UTF-8
  };
  const std::string shown = "Caf\xEF\xBF\xBD";  // U+FFFD for the byte that is not UTF-8
  for (const char* file : {"comic.json", "manifest.webmanifest"}) {
    const auto parsed = strictlyParsed(out / "web" / file);
    EXPECT_EQ(parsed.status, 0) << file;
    EXPECT_EQ(parsed.output, shown) << file;
  }
  const auto page = testsupport::readBytes(out / "web" / "index.html");
  const std::string html(page.begin(), page.end());
  EXPECT_EQ(builder::firstInvalidUtf8(html), std::nullopt);
  EXPECT_NE(html.find("<title>" + shown + "</title>"), std::string::npos);
}

// A web folder that is a link (to a web server's folder, say) is written
// through by publish, and serve answers at the address it prints; a link
// to a folder that holds no publication is not followed.
TEST_F(Cli, ServeAnswersForTheLinkPublishWroteThrough) {
  auto paths = frames(4);
  const fs::path out = dir.path() / "out";
  const fs::path site = dir.path() / "site" / "comic web";
  fs::create_directories(out);
  fs::create_directories(site);
  fs::create_directory_symlink(site, out / "web");
  std::vector<std::string> args{"publish", "--web", "--out", out.string()};
  args.insert(args.end(), paths.begin(), paths.end());
  ASSERT_EQ(run(args).status, 0);
  ASSERT_TRUE(fs::is_symlink(out / "web"));
  ASSERT_TRUE(fs::is_regular_file(site / "comic.json"));
  // The phone data swapped for a link to the author's private folder.
  fs::create_directories(dir.path() / "private");
  testsupport::writeText(dir.path() / "private" / "secret.txt", "secret");
  fs::remove_all(out / "docomo");
  fs::create_directory_symlink(dir.path() / "private", out / "docomo");

  CliProcess served(cli, {"serve", out.string()}, dir.path(), dir.path() / "serve");
  // The match points into `printedText`, which outlives it.
  std::smatch address;
  std::string printedText;
  const std::regex printed("http://127\\.0\\.0\\.1:([0-9]+)(/[^\n]*)\n");
  for (int i = 0; i < 1000 && served.running(); ++i) {
    printedText = served.out();
    if (std::regex_search(printedText, address, printed)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(address.empty()) << served.err();
  const auto port = static_cast<std::uint16_t>(std::stoi(address[1]));
  EXPECT_EQ(address[2], "/web/index.html");
  const auto page = previewtest::request(port, "GET", address[2]);
  EXPECT_EQ(page.status, 200);
  const auto onDisk = testsupport::readBytes(site / "index.html");
  EXPECT_EQ(page.body, std::string(onDisk.begin(), onDisk.end()));
  EXPECT_EQ(previewtest::request(port, "GET", "/web/comic.json").status, 200);
  EXPECT_EQ(previewtest::request(port, "GET", "/flash/mob.html").status, 200);
  EXPECT_EQ(previewtest::request(port, "GET", "/docomo/secret.txt").status, 404);
  EXPECT_NE(served.err().find((out / "docomo").string() + " is a link to " + (dir.path() / "private").string() +
                              ", which holds no docomo/docomo.html of a publication; it is not served"),
            std::string::npos)
      << served.err();
  served.kill();
}

}  // namespace
}  // namespace buildertest
