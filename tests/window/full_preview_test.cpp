// A whole preview from the real window with the real tools: four frames are
// dropped, Preview is pressed, and the first page reaches the browser call,
// the one thing replaced here. A message box, should one open, is read and
// closed, and fails the test.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>

#include "builder/app/commands.h"
#include "builder/app/program.h"
#include "builder/workfolder/modules.h"
#include "builder/common/probes.h"
#include "builder/workfolder/session.h"
#include "qt_test_support.h"
#include "support/gd_images.h"
#include "support/temp_dir.h"

namespace {

using namespace builder::app;
namespace fs = std::filesystem;

class BrowserRecorder : public QtPlatform {
 public:
  std::vector<fs::path> pages;
  void openPage(const fs::path& page) override { pages.push_back(page); }
};

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FullPreview, FourFramesOpenTheFirstPage) {
  windowtest::qtApp();
  testsupport::TempDir frames{"brixola-comic"};
  // The build caches its normalised frames here, never in the user's cache.
  ::setenv("XDG_CACHE_HOME", (frames / "cache").c_str(), 1);
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back((frames / ("frame " + std::to_string(i) + ".png")).string());
    testsupport::writePng(paths.back(), 300, 200 + 40 * i);
  }

  BrowserRecorder platform;
  std::ostream quiet(nullptr);
  builder::Session session(platform, platform, builder::embeddedModules(), quiet);
  std::vector<std::string> boxes;
  QTimer watchdog;
  watchdog.setInterval(50);
  QObject::connect(&watchdog, &QTimer::timeout, [&boxes] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxes.push_back(box->text().toStdString());
      box->accept();
    }
  });
  watchdog.start();

  std::string page;
  std::vector<std::string> movies;
  std::string progress;
  auto previewAndCheck = [&](MainWindow& window) {
    window.dropPaths(paths);
    window.button(kCmdPreview)->click();
    progress = window.progressLine()->text().toStdString();
    ASSERT_EQ(platform.pages.size(), 1u);
    page = platform.pages[0].string();
    EXPECT_EQ(platform.pages[0].parent_path(), session.workFolder());
    ASSERT_TRUE(fs::exists(platform.pages[0]));
    movies = session.producedFiles();
    for (const auto& m : movies) EXPECT_GT(builder::fileSize(session.inWork(m)), 0) << m;
    // The page embeds the first movie.
    ASSERT_FALSE(movies.empty());
    EXPECT_NE(readText(platform.pages[0]).find(movies[0]), std::string::npos);
  };
  runProgram(session, platform, [&](MainWindow& window) {
    previewAndCheck(window);
    window.done(1);  // also after a failed assertion, so the test never hangs
  });
  EXPECT_TRUE(boxes.empty()) << boxes.front() << (boxes.size() > 1 ? " ..." : "");
  EXPECT_EQ(progress, "process : 4 / 4  =100 %  【パブリッシュしないのでiアプリ化処理しません。】");
  EXPECT_FALSE(page.empty());
  EXPECT_TRUE(fs::is_empty(session.workFolder()));
}

}  // namespace
