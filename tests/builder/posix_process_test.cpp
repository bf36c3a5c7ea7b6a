#include "builder/platform/posix_process.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(builder::posix::spawnAndWait({(dir / "nubra").string()}, dir.path()), -1);
  EXPECT_EQ(builder::posix::spawnAndWait({STANDIN_TOOL_PATH}, dir / "no such folder"), -1);
  EXPECT_EQ(builder::posix::spawnAndWait({}, dir.path()), -1);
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
  setenv("BROWSER", (std::string("/no/such/browser:") + STANDIN_TOOL_PATH + " --new-window %s ;x").c_str(), 1);
  int status = builder::posix::openInBrowser("/tmp/a page.html");
  unsetenv("BROWSER");
  fs::path log = dir / "standin.log";
  for (int i = 0; i < 100 && !fs::exists(log); ++i) builder::posix::sleepMilliseconds(20);
  builder::posix::sleepMilliseconds(50);
  fs::current_path(here);
  EXPECT_EQ(status, 0);
  auto bytes = testsupport::readBytes(log);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "builder_standin_tool --new-window /tmp/a page.html ;x\n");
}

}  // namespace
