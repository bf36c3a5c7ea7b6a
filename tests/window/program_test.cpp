// The run from start to exit around the real window: the work folder is made
// when missing, old movies go at start, and everything in it goes at exit,
// whichever way the dialog ends.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "builder/app/commands.h"
#include "builder/app/program.h"
#include "builder/app/qt_controls.h"
#include "builder/publish/publish.h"
#include "builder/workfolder/modules.h"
#include "builder/workfolder/session.h"
#include "qt_test_support.h"
#include "support/temp_dir.h"

namespace {

using namespace builder::app;
namespace fs = std::filesystem;
using testsupport::TempDir;

// Runs the whole program around a real window. The platform's program folder is a temporary folder
// of its own, so the work folder "temp" that is made and emptied there belongs to one test alone.
class ProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { windowtest::qtApp(); }
  TempDir program{"brixola-program"};
  windowtest::RecordingPlatform platform{program.path()};
  // A stream without a buffer drops what is written to it, so the session's output does not mix
  // with the test's.
  std::ostream quiet{nullptr};
  // Refers to the platform, for both of its first two arguments, and to quiet; these must
  // therefore be declared before it and outlive it.
  builder::Session session{platform, platform, builder::Modules{}, quiet};
};

TEST_F(ProgramTest, EveryWayOutEmptiesTheWorkFolderAndKeepsIt) {
  // The lambdas capture nothing and so convert to plain function pointers; each gets the window
  // that runProgram has just made.
  struct Way {
    const char* name;
    void (*end)(MainWindow&);
  } ways[] = {
      {"Escape",
       [](MainWindow& w) {
         QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&w, &press);
       }},
      {"button 終了", [](MainWindow& w) { w.button(kCmdExit)->click(); }},
      {"menu exit", [](MainWindow& w) { w.runCommand(kCmdMenuExit); }},
      {"close button", [](MainWindow& w) { w.close(); }},
  };
  const fs::path work = program / "temp";
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // Removed before each round, so each run has to make the folder again rather than use the one
    // the round before left behind.
    fs::remove_all(work);
    // Shows that the callback was called. Without it, a run that showed no window would skip the
    // checks inside and could still pass.
    bool ran = false;
    const int status = runProgram(session, platform, [&](MainWindow& window) {
      ran = true;
      // Started: the folder exists, and what a build leaves is in it now.
      EXPECT_TRUE(fs::is_directory(work));
      // A nested folder and a file without an extension show that the clearing at exit goes into
      // subfolders and does not choose by file type.
      fs::create_directories(work / "sub" / "deeper");
      testsupport::writeText(work / "sub" / "deeper" / "x.gif", "g");
      testsupport::writeText(work / "page.html", "p");
      testsupport::writeText(work / "merge", "m");
      EXPECT_EQ(window.windowTitle().toStdString(), kDialogCaption);
      way.end(window);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(status, 0);
    // Fatal on failure, because is_empty throws on a folder that does not exist.
    ASSERT_TRUE(fs::is_directory(work));
    EXPECT_TRUE(fs::is_empty(work));
  }
}

TEST_F(ProgramTest, StartDeletesOldMoviesOnly) {
  const fs::path work = program / "temp";
  fs::create_directories(work);
  // Put there before the start: the movie must be gone when the window appears, while the picture
  // stays until the program ends.
  testsupport::writeText(work / "a.swf", "old");
  testsupport::writeText(work / "b.png", "kept");
  runProgram(session, platform, [&](MainWindow& window) {
    EXPECT_FALSE(fs::exists(work / "a.swf"));
    EXPECT_TRUE(fs::exists(work / "b.png"));
    window.done(1);
  });
  EXPECT_TRUE(fs::is_empty(work));
}

TEST_F(ProgramTest, WorkFolderOfAnotherBrixolaIsLeftAlone) {
  const fs::path work = program / "temp";
  // A second platform on the same program folder, so both sessions arrive at the same work folder
  // while their messages are kept apart.
  windowtest::RecordingPlatform otherPlatform{program.path()};
  builder::Session other{otherPlatform, otherPlatform, builder::Modules{}, quiet};
  // The other session lives in this same process, which is why the refusal below is expected to
  // name this test's own process id.
  ASSERT_EQ(other.folder().lock(false), builder::WorkFolder::Lock::held);
  testsupport::writeText(work / "their.swf", "the other one's movie");
  bool shown = false;
  // A held folder ends the run with 1, before a window is shown; shown would turn true if the
  // callback were called.
  EXPECT_EQ(runProgram(session, platform, [&](MainWindow& window) {
              shown = true;
              window.done(1);
            }),
            1);
  EXPECT_FALSE(shown);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].find("別のbrixolaが作業フォルダ " + work.string() + " を使っています"), std::string::npos);
  EXPECT_NE(platform.messages[0].find("process " + std::to_string(::getpid())), std::string::npos);
  // A .swf is just what a normal start deletes. That it survives shows that the lock is tested
  // before the old movies are cleared.
  EXPECT_TRUE(fs::exists(work / "their.swf"));
}

TEST_F(ProgramTest, CommandLineFramesFillTheListInTheirOrder) {
  const std::vector<std::string> frames{"/f/9.png", "/f/10.png", "/f/1.png"};
  // Filled inside the callback and compared after it, because the window exists only while
  // runProgram is running.
  std::vector<std::string> shown;
  runProgram(
      session, platform,
      [&](MainWindow& window) {
        for (int i = 0; i < window.frameList()->count(); ++i)
          shown.push_back(QtFrameListBox::pathOf(window.frameList()->item(i)).toStdString());
        window.done(1);
      },
      frames);
  EXPECT_EQ(shown, frames);  // the drop hint is gone, nothing is sorted
}

// SIGKILL cannot be caught, so no destructor or cleanup runs, as when the process is killed from
// outside. The argument 1 picks the moment after the first of the two switches.
void killAfterTheFirstSwitch(std::size_t switched) {
  if (switched == 1) ::raise(SIGKILL);
}

// "公開したコミックをブラウザで確認" opens the last publish folder as every
// program of ours does: a publication killed between switching its two
// subfolders is completed first, and its staging folder goes.
TEST_F(ProgramTest, CheckOfThePublicationCompletesOneKilledBetweenItsSwitches) {
  const fs::path out = program / "published";
  fs::create_directories(out);
  // Made by hand, since this test does not go through runProgram, which would otherwise create it.
  fs::create_directories(session.workFolder());
  // What the recording platform answers when the publication asks for a folder.
  platform.folderChoice = out.string();
  // Each movie has its own name as its content and the chunk gets the given text, so the two
  // subfolders can later be told apart as old or new.
  const auto publish = [&](const std::string& movie, const std::string& data) {
    testsupport::writeText(session.workFolder() / movie, movie);
    testsupport::writeText(session.workFolder() / "data0.zpk", data);
    return builder::publishToFolder(session.desktop(), session.options(), session.folder(), {movie, "data0.zpk"});
  };
  // A complete first publication, so that the interrupted one has something to replace. Its
  // closing message is the one counted at the end.
  ASSERT_EQ(publish("old.swf", "old chunk"), builder::Published::kDone);
  // The kill happens in a child process. It works on the same files, but the seam it sets exists
  // only in its copy of the memory, so later publications in the parent are not interrupted. The
  // child leaves with _exit if it is not killed, and so never returns into the test run.
  const pid_t pid = ::fork();
  if (pid == 0) {
    builder::publishSwitchSeam = killAfterTheFirstSwitch;
    ::_exit(publish("new.swf", "new chunk") == builder::Published::kDone ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // An ordinary exit would mean that the seam was not reached and that there is no half-done state
  // to repair.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  const auto text = [](const fs::path& file) {
    const auto bytes = testsupport::readBytes(file);
    return std::string(bytes.begin(), bytes.end());
  };
  // Killed between the two: the new movies beside the old chunks.
  ASSERT_NE(text(out / "flash" / "mob.html").find("new.swf"), std::string::npos);
  // The new page with the old data proves that flash is switched before docomo and that the kill
  // fell in between.
  ASSERT_EQ(text(out / "docomo" / "data0.zpk"), "old chunk");

  ::setenv("BROWSER", "true", 1);
  // The repair is a side effect of looking at the publication: nothing else is called between the
  // kill and the checks below.
  builderServices(session).showPublication();
  ::unsetenv("BROWSER");
  EXPECT_NE(text(out / "flash" / "mob.html").find("new.swf"), std::string::npos);
  EXPECT_EQ(text(out / "docomo" / "data0.zpk"), "new chunk");
  EXPECT_FALSE(fs::exists(out / builder::kPublishStagingName));
  // Nothing said beyond the first publication's closing message: the
  // check found a publication and served it.
  EXPECT_EQ(platform.messages.size(), 1u);
}

}  // namespace
