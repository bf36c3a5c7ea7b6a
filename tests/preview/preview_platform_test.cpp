// Preview's "open page" through the server, and its fallbacks to the file.

#include "builder/preview/preview_platform.h"
#include "builder/preview/ruffle_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "http_client.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Records what reaches the front end's own platform.
class RecordingPlatform : public builder::Platform {
 public:
  // The folder given here is what programFolder() later reports, and it is where the preview looks
  // for the player, so a test chooses the player's location through it.
  explicit RecordingPlatform(fs::path program) : program_(std::move(program)) {}
  void showMessage(const std::string& text) override { messages.push_back(text); }
  std::optional<std::string> pickFolder(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  void openPage(const fs::path& page) override { openedPages.push_back(page); }
  fs::path programFolder() override { return program_; }
  // This and the other process calls report a fixed -1 without starting anything; the tests here
  // only look at messages, opened pages and progress texts.
  int start(const std::vector<std::string>&, const fs::path&, const builder::ToolVariables&) override {
    return -1;
  }
  int wait(std::string*) override { return -1; }
  int run(const std::vector<std::string>&, const fs::path&, const builder::ToolVariables&, std::string*) override {
    return -1;
  }
  void setProgressText(const std::string& text) override { progress.push_back(text); }
  void selectFrame(int) override {}

  // Public so that tests can compare them directly. Entries stay in call order, and an empty list
  // proves that nothing was passed on.
  std::vector<std::string> messages;
  std::vector<fs::path> openedPages;
  std::vector<std::string> progress;

 private:
  fs::path program_;
};

class PreviewPlatformTest : public ::testing::Test {
 protected:
  // The loader goes into "ruffle" directly under dir_ because inner_ reports dir_ as its program
  // folder. The page name has a blank so that its address needs escaping.
  void SetUp() override {
    fs::create_directories(work());
    fs::create_directories(dir_ / "ruffle");
    testsupport::writeText(dir_ / "ruffle" / "ruffle.js", "loader");
    testsupport::writeText(work() / "a b.swf.html", "<html><body>a</body></html>");
  }
  fs::path work() const { return dir_ / "temp"; }
  // Builds the opener that stands in for starting a browser: it notes the address and returns
  // `result`, where 0 is a start that worked and -1 one that failed. It captures the fixture, so
  // it must not be called after the fixture is gone.
  builder::preview::PreviewPlatform::UrlOpener recordUrls(int result = 0) {
    return [this, result](const std::string& url) {
      urls_.push_back(url);
      return result;
    };
  }

  // Must stay declared before inner_, whose initializer reads dir_.path(); members are built in
  // declaration order.
  testsupport::TempDir dir_{"preview-platform"};
  RecordingPlatform inner_{dir_.path()};
  std::vector<std::string> urls_;
};

TEST_F(PreviewPlatformTest, HandsTheBrowserTheServedPage) {
  builder::preview::PreviewPlatform platform(inner_, recordUrls());
  // The emulator is found beside the program: inner_'s program folder.
  ASSERT_TRUE(platform.serve(work()).ok()) << platform.server().error();
  ASSERT_TRUE(platform.serving());
  // A bare name is taken as relative to the work folder, so it and the absolute path below must
  // give the same address.
  platform.openPage("a b.swf.html");
  platform.openPage(work() / "a b.swf.html");
  const std::string url = "http://127.0.0.1:" + std::to_string(platform.server().port()) +
                          "/a%20b.swf.html";
  EXPECT_EQ(urls_, (std::vector<std::string>{url, url}));
  EXPECT_TRUE(inner_.openedPages.empty());
  EXPECT_TRUE(inner_.messages.empty());

  // Fetches the page for real: the loader's path is not in the text SetUp wrote, so finding it
  // shows that the server added it.
  auto reply = previewtest::request(platform.server().port(), "GET", "/a%20b.swf.html");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("/_ruffle/ruffle.js"), std::string::npos);
}

TEST_F(PreviewPlatformTest, PagesOutsideTheWorkFolderGoToTheFrontEnd) {
  builder::preview::PreviewPlatform platform(inner_, recordUrls());
  ASSERT_TRUE(platform.serve(work()).ok());
  // Neither page exists. One is outside by its absolute path, the other climbs out with "..", and
  // both go to the front end without a message.
  platform.openPage(dir_ / "elsewhere.html");
  platform.openPage("../elsewhere.html");
  EXPECT_TRUE(urls_.empty());
  EXPECT_EQ(inner_.openedPages.size(), 2u);
  EXPECT_TRUE(inner_.messages.empty());
}

TEST_F(PreviewPlatformTest, EverythingElsePassesThrough) {
  // serve() is not called, since these calls do not depend on a running server.
  builder::preview::PreviewPlatform platform(inner_, recordUrls());
  platform.showMessage("m");
  platform.setProgressText("p");
  EXPECT_EQ(inner_.messages, std::vector<std::string>{"m"});
  EXPECT_EQ(inner_.progress, std::vector<std::string>{"p"});
}

TEST_F(PreviewPlatformTest, WithoutThePlayerOpensTheFileAndTellsOnce) {
  builder::preview::PreviewPlatform platform(inner_, recordUrls());
  // An empty player folder given explicitly counts as no player, even though SetUp put a loader
  // beside the program.
  EXPECT_FALSE(platform.serve(work(), fs::path()).ok());
  EXPECT_FALSE(platform.serving());
  platform.openPage("a b.swf.html");
  platform.openPage("a b.swf.html");
  EXPECT_TRUE(urls_.empty());
  // The front end gets the path exactly as the caller gave it, not joined to the work folder.
  EXPECT_EQ(inner_.openedPages, (std::vector<fs::path>{"a b.swf.html", "a b.swf.html"}));
  ASSERT_EQ(inner_.messages.size(), 1u);
  EXPECT_NE(inner_.messages[0].find("Ruffle"), std::string::npos);
  EXPECT_NE(inner_.messages[0].find("scripts/setup.sh"), std::string::npos);
}

TEST_F(PreviewPlatformTest, WithoutTheServerOpensTheFileAndTellsOnce) {
  builder::preview::PreviewPlatform platform(inner_, recordUrls());  // serve() never called
  platform.openPage("a b.swf.html");
  platform.openPage("a b.swf.html");
  EXPECT_TRUE(urls_.empty());
  EXPECT_EQ(inner_.openedPages.size(), 2u);
  ASSERT_EQ(inner_.messages.size(), 1u);
  // The text must name the server here, where the test above expects the player and its setup
  // script.
  EXPECT_NE(inner_.messages[0].find("サーバー"), std::string::npos);
}

TEST_F(PreviewPlatformTest, ABrowserThatDoesNotStartLeavesTheAddress) {
  // The server runs, but the opener reports failure with -1. The user is then told the address,
  // and the file is not opened in its place.
  builder::preview::PreviewPlatform platform(inner_, recordUrls(-1));
  ASSERT_TRUE(platform.serve(work()).ok());
  platform.openPage("a b.swf.html");
  ASSERT_EQ(inner_.messages.size(), 1u);
  EXPECT_NE(inner_.messages[0].find(platform.lastUrl()), std::string::npos);
  EXPECT_TRUE(inner_.openedPages.empty());
}

// The build tree keeps Ruffle beside the programs, an installation in
// share/brixola beside bin/.
TEST(RuffleFiles, FoundBesideTheProgramOrInTheInstallationsDataFolder) {
  testsupport::TempDir dir{"ruffle-files"};
  struct Case {
    const char* name;
    const char* loader;  // where ruffle.js is, or none
    const char* found;   // the folder expected, or none
  } cases[] = {
      {"build tree", "tree/bin/ruffle/ruffle.js", "tree/bin/ruffle"},
      {"installed", "usr/share/brixola/ruffle/ruffle.js", "usr/share/brixola/ruffle"},
      {"folder without the loader", "opt/share/brixola/ruffle/core.wasm", nullptr},
      {"nowhere", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own root, so a loader written for one case cannot be found by another.
    const fs::path root = dir / c.name;
    // The program folder is "bin" under the first part of the loader's path:
    // "tree/bin/ruffle/ruffle.js" gives "tree/bin", and "usr/share/brixola/ruffle/ruffle.js" gives
    // "usr/bin". Without a loader, "x/bin" gives "x/bin".
    const fs::path bin = root / fs::path(c.loader ? c.loader : "x/bin").begin()->string() / "bin";
    fs::create_directories(bin);
    if (c.loader) {
      fs::create_directories((root / c.loader).parent_path());
      testsupport::writeText(root / c.loader, "loader");
    }
    const fs::path found = builder::preview::findRuffleFolder(bin);
    // The comparison is by spelling, so a result such as "usr/bin/../share/brixola/ruffle" would
    // fail; the expected folder is canonical. fs::canonical throws for a missing path, hence it is
    // used only where a folder is expected.
    EXPECT_EQ(found, c.found ? fs::canonical(root / c.found) : fs::path());
  }
}

}  // namespace
