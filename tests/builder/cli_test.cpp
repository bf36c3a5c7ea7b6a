// brixola-cli as a user runs it. Each test runs its own copy of the program,
// so that each has a work folder (beside the executable) of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>

#include "builder_fixture.h"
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

}  // namespace
}  // namespace buildertest
