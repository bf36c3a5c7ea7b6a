// Files that cannot be created or written: one line names the file, the run
// fails, and no chunk file is left behind.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"
#include "packer/merge.h"
#include "packer/pelloc.h"

namespace {

namespace fs = std::filesystem;
using packertest::Work;

// Something in the way of a name pelloc wants to write: a folder, or a link
// to a device; neither can be replaced by a new file, even by root. (A full
// disk is tried on a small file system of its own, with the builder.)
void blockWithFolder(const fs::path& p) { fs::create_directory(p); }
void blockWithDevice(const fs::path& p) { fs::create_symlink("/dev/full", p); }

struct FailureCase {
  const char* name;
  std::function<void(const fs::path&)> block;
  const char* file;
  const char* line;  // the last line printed
};

TEST(PellocFailure, ReportsTheFileAndLeavesNoChunks) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  const FailureCase cases[] = {
      {"layout table uncreatable", blockWithFolder, "eft.bin", "can not create eft.bin\n"},
      {"layout table on a device", blockWithDevice, "eft.bin", "can not create eft.bin\n"},
      {"second GIF uncreatable", blockWithFolder, "1.gif", "can not create 1.gif\n"},
      {"first GIF on a device", blockWithDevice, "0.gif", "can not create 0.gif\n"},
      {"merge uncreatable", blockWithFolder, "merge", "can not create merge\n"},
      {"merge on a device", blockWithDevice, "merge", "can not create merge\n"},
      {"first chunk uncreatable", blockWithFolder, "data0.zpk", "can not create data0.zpk\n"},
      {"first chunk on a device", blockWithDevice, "data0.zpk", "can not create data0.zpk\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Work work;
    packertest::writeFrame(work.dir / "0.png", 481, 200);
    c.block(work.dir / c.file);
    EXPECT_NE(packer::runPelloc(work.ws), 0);
    const std::string out = work.out.str();
    ASSERT_GE(out.size(), std::string(c.line).size());
    EXPECT_EQ(out.substr(out.size() - std::string(c.line).size()), c.line) << out;
    EXPECT_EQ(out.find("total="), std::string::npos);
    EXPECT_FALSE(packertest::anyChunkFile(work.dir.path())) << "a chunk file was left behind";
  }
}

TEST(PellocFailure, AMergeThatCouldNotBeFinishedIsRemoved) {
  Work work;
  packertest::craftSingleFrameInputs(work.dir.path(), 100);
  // The size table promises two GIFs; the second is missing.
  EXPECT_EQ(packer::divToZpk(work.ws, 2, 1, {208}), -1);
  EXPECT_EQ(work.out.str(), "can not read 1.gif\n");
  EXPECT_FALSE(fs::exists(work.dir / "merge"));
  EXPECT_FALSE(packertest::anyChunkFile(work.dir.path()));
}

struct ChunkFailure {
  const char* name;
  std::function<void(const fs::path&)> block;
  const char* file;
  const char* line;
};

// A chunk after the first fails: the chunks already written are taken back.
TEST(DivToZpkFailure, LaterChunkTakesBackTheEarlierOnes) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  const ChunkFailure cases[] = {
      {"third chunk uncreatable", blockWithFolder, "data2.zpk", "can not create data2.zpk\n"},
      {"third chunk on a device", blockWithDevice, "data2.zpk", "can not create data2.zpk\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Work work;
    const auto size = packertest::craftSingleFrameInputs(work.dir.path(), 400000);
    c.block(work.dir / c.file);
    EXPECT_EQ(packer::divToZpk(work.ws, 1, 1, {size}), -1);
    const std::string out = work.out.str();
    EXPECT_TRUE(out.ends_with(std::string("r=153600\nr=153600\n") + c.line)) << out;
    EXPECT_FALSE(packertest::anyChunkFile(work.dir.path())) << "a chunk file was left behind";
    EXPECT_TRUE(fs::exists(work.dir / "merge"));
  }
}

}  // namespace
