#include "builder/platform/posix_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(PosixProcess, RunsInTheGivenFolderAndWaitsForTheEnd) {
  testsupport::TempDir dir;
  fs::path work = dir / "作業 folder";
  fs::create_directory(work);
  // The stand-in tool appends its command line to standin.log in its
  // current folder; the file is there as soon as the call returns.
  ASSERT_EQ(builder::posix::spawnAndWait({STANDIN_TOOL_PATH, "a b", "c"}, work), 0);
  auto log = testsupport::readBytes(work / "standin.log");
  EXPECT_EQ(std::string(log.begin(), log.end()), "builder_standin_tool a b c\n");
}

TEST(PosixProcess, MissingProgramIsReported) {
  testsupport::TempDir dir;
  // A missing program, a missing working folder and an empty command line all give the same -1.
  EXPECT_EQ(builder::posix::spawnAndWait({(dir / "nubra").string()}, dir.path()), -1);
  EXPECT_EQ(builder::posix::spawnAndWait({STANDIN_TOOL_PATH}, dir / "no such folder"), -1);
  EXPECT_EQ(builder::posix::spawnAndWait({}, dir.path()), -1);
}

TEST(PosixProcess, ChildrenSideBySideAreReportedAsTheyEnd) {
  testsupport::TempDir dir;
  builder::posix::ChildRuns runs;
  // The slow child starts first, so getting the quick one back first shows that waitAny goes by
  // the order of ending.
  int slow = runs.start({"/bin/sleep", "0.6"}, dir.path());
  int quick = runs.start({"/bin/sleep", "0.05"}, dir.path());
  ASSERT_GE(slow, 0);
  ASSERT_GE(quick, 0);
  EXPECT_NE(slow, quick);
  // A failed start takes no place among the runs: the count below stays at 2.
  EXPECT_EQ(runs.start({(dir / "missing").string()}, dir.path()), -1);
  EXPECT_EQ(runs.running(), 2);
  EXPECT_EQ(runs.waitAny(), quick);
  EXPECT_EQ(runs.waitAny(), slow);
  EXPECT_EQ(runs.waitAny(), -1);
  // A child of this process that the runs did not start is left alone.
  pid_t other = ::fork();
  // _exit skips the exit handlers and buffered output that the fork copied from the test process.
  if (other == 0) ::_exit(3);
  int started = runs.start({"/bin/sleep", "0.2"}, dir.path());
  EXPECT_EQ(runs.waitAny(), started);
  int status = 0;
  // Had waitAny reaped this child too, waitpid would find nothing to wait for and return -1.
  EXPECT_EQ(::waitpid(other, &status, 0), other);
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(PosixProcess, ToolsGetTheAllocatorSettingsBeforeTheUsersOwn) {
  testsupport::TempDir dir;
  const std::string ours = builder::posix::kToolTunables;
  for (const char* users : {"", "glibc.malloc.top_pad=0"}) {
    if (*users) {
      ::setenv("GLIBC_TUNABLES", users, 1);
    } else {
      ::unsetenv("GLIBC_TUNABLES");
    }
    ASSERT_EQ(builder::posix::spawnAndWait({"/bin/sh", "-c", "printf %s \"$GLIBC_TUNABLES\" > env.txt"}, dir.path()), 0);
    auto got = testsupport::readBytes(dir / "env.txt");
    // Without a user setting the value is ours alone, with no trailing colon; otherwise the user's
    // part follows after one.
    EXPECT_EQ(std::string(got.begin(), got.end()), *users ? ours + ":" + users : ours);
  }
  ::unsetenv("GLIBC_TUNABLES");
}

TEST(PosixProcess, PauseLastsAtLeastItsTime) {
  auto start = std::chrono::steady_clock::now();
  builder::posix::sleepMilliseconds(500);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(PosixProcess, ExecutableFolderIsTheTestsOwn) {
  EXPECT_EQ(builder::posix::executableFolder(), fs::path(TEST_BINARY_FOLDER));
}

}  // namespace

namespace {

TEST(PosixProcess, BrowserListIsTriedInOrderWithoutAShell) {
  testsupport::TempDir dir;
  // The stand-in tool notes its arguments in standin.log of its current
  // folder, which a detached child inherits from us: run it from `dir`.
  fs::path here = fs::current_path();
  fs::current_path(dir.path());
  // The first entry does not exist, so the second must be tried. A shell would end the command at
  // ";", whereas here ";x" has to arrive as a plain argument.
  setenv("BROWSER", (std::string("/no/such/browser:") + STANDIN_TOOL_PATH + " --new-window %s ;x").c_str(), 1);
  int status = builder::posix::openInBrowser("/tmp/a page.html");
  unsetenv("BROWSER");
  fs::path log = dir / "standin.log";
  // The browser is not waited for, so poll for up to 100 * 20 ms = 2 s. The log can exist before
  // its text is written, hence the further pause.
  for (int i = 0; i < 100 && !fs::exists(log); ++i) builder::posix::sleepMilliseconds(20);
  builder::posix::sleepMilliseconds(50);
  // Go back before `dir` is removed, or later tests would start in a deleted folder.
  fs::current_path(here);
  EXPECT_EQ(status, 0);
  auto bytes = testsupport::readBytes(log);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "builder_standin_tool --new-window /tmp/a page.html ;x\n");
}

}  // namespace
