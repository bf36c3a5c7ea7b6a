// Files written whole or not at all, and files opened only to read them.
#include "fileio/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>

#include "fileio/read_file.h"
#include "support/ordinary_user.h"
#include "support/small_fs.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::TempDir;

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Sorted, because a directory iterator gives its entries in no particular order and the tests
// compare whole lists.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, ReplacesTheTargetOnlyWhenCommitted) {
  TempDir dir;
  testsupport::writeText(dir / "page.html", "old page");
  {
    fileio::AtomicFile file(dir / "page.html");
    ASSERT_TRUE(file.ok());
    file.write(std::string_view("new "));
    // Half written: readers still see the old file, and the new one has no
    // name yet that a killed writer could leave behind.
    EXPECT_EQ(readBytes(dir / "page.html"), bytesOf("old page"));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"page.html"});
    file.write(std::string_view("page"));
    EXPECT_TRUE(file.commit().ok());
  }
  EXPECT_EQ(readBytes(dir / "page.html"), bytesOf("new page"));
  {
    fileio::AtomicFile dropped(dir / "page.html");
    // Leaves the scope without commit(), so the destructor has to discard what was written and
    // leave the target alone.
    dropped.write(std::string_view("never committed"));
  }
  EXPECT_EQ(readBytes(dir / "page.html"), bytesOf("new page"));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"page.html"});  // no temporary left
}

TEST(AtomicFile, WritesThroughTheStreamAndKeepsTheMode) {
  TempDir dir;
  fileio::AtomicFile file(dir / "tool", 0755);
  ASSERT_NE(file.stream(), nullptr);
  // The bytes may still sit in the stream's buffer, so commit() has to flush them before the file
  // takes its name.
  std::fputs("#!", file.stream());
  ASSERT_TRUE(file.commit().ok());
  EXPECT_EQ(readBytes(dir / "tool"), bytesOf("#!"));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "tool").c_str(), &st), 0);
  // The mode given to the constructor must reach the finished file; otherwise a tool written this
  // way could not be started.
  EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST(AtomicFile, FailuresGiveTheReasonAndLeaveTheTarget) {
  TempDir dir;
  fs::create_directory(dir / "a folder");
  // The parent folder does not exist, so there is nowhere to write. The caller gets the system's
  // error value as well as its text.
  const fileio::Status missing = fileio::writeWholeFile(dir / "no such folder" / "x", std::string_view("x"));
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_EQ(missing.message(), fileio::reason(ENOENT));
  // A folder in the target's place stays a folder.
  EXPECT_EQ(fileio::writeWholeFile(dir / "a folder", std::string_view("x")).error(), EISDIR);
  EXPECT_TRUE(fs::is_directory(dir / "a folder"));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a folder"});
}

TEST(AtomicFile, FullDiskLeavesTheOldFileWhole) {
  testsupport::SmallFileSystem small(64);
  // Where the small file system cannot be mounted, the test is skipped with the reason instead of
  // failing.
  if (!small.mounted()) GTEST_SKIP() << small.why();
  const std::vector<std::uint8_t> old(20000, 'o');
  ASSERT_TRUE(fileio::writeWholeFile(small / "out.png", old).ok());
  // The disk is filled only after the old file is in place, so that it is the replacement that
  // runs out of room.
  testsupport::fillUp(small.path());
  const std::vector<std::uint8_t> larger(30000, 'n');
  // The old 20000 bytes are kept until the new file is complete, so the 30000 new ones need space
  // of their own, and there is none.
  EXPECT_EQ(fileio::writeWholeFile(small / "out.png", larger).error(), ENOSPC);
  EXPECT_EQ(readBytes(small / "out.png"), old);
  // "filler" comes from fillUp(); any further name would be a partly written file left behind.
  EXPECT_EQ(entries(small.path()), (std::vector<std::string>{"filler", "out.png"}));
}

TEST(OpenForReading, ReadsReadOnlyFilesAndRefusesAllButRegularFiles) {
  TempDir dir;
  testsupport::writeText(dir / "read-only.png", "PNG");
  fs::permissions(dir / "read-only.png", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir.path(), fs::perms::all);
  // Run as an ordinary user, since root could open the file for writing as well, and a needless
  // request for write access would go unnoticed.
  EXPECT_EQ(testsupport::asOrdinaryUser([&] { return fileio::openForReading(dir / "read-only.png") ? 1 : 0; }), 1);

  ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0644), 0);
  fs::create_directory(dir / "folder.png");
  for (const char* name : {"fifo.png", "folder.png"}) {
    SCOPED_TRACE(name);
    // Cleared so that the EINVAL checked below is known to come from this call.
    errno = 0;
    EXPECT_EQ(fileio::openForReading(dir / name), nullptr);  // at once: a FIFO without a writer never blocks it
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(fileio::openForReading(dir / "missing"), nullptr);
  EXPECT_EQ(fileio::openForReading(""), nullptr);
}

TEST(ReadWholeFile, ReadsEveryByteOfRegularFilesOnly) {
  TempDir dir;
  std::vector<std::uint8_t> big(200000);
  // The values run through all 256 bytes before they repeat (i = 36 gives 252, i = 37 gives 259,
  // stored as 3), so lost or shifted data shows unless the shift is a multiple of 256.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  testsupport::writeBytes(dir / "big", big);
  testsupport::writeBytes(dir / "empty", {});
  const auto read = fileio::readWholeFile(dir / "big");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, big);
  const auto empty = fileio::readWholeFile(dir / "empty");
  // An empty file is a success with no bytes, which callers can tell apart from a failed read.
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  // The buffer that is not cleared first holds the same bytes.
  const auto unfilled = fileio::readWholeFileUnfilled(dir / "big");
  ASSERT_TRUE(unfilled.ok());
  // The form with four iterators compares the lengths too, so a short read cannot pass as equal.
  EXPECT_TRUE(std::equal(unfilled->begin(), unfilled->end(), big.begin(), big.end()));
  EXPECT_TRUE(fileio::readWholeFileUnfilled(dir / "empty")->empty());

  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  // A folder and a FIFO give EINVAL because they are not regular files; a missing path keeps the
  // system's ENOENT. Both readers must agree on each.
  const struct {
    fs::path path;
    int error;
  } refused[] = {{dir / "fifo", EINVAL}, {dir / "missing", ENOENT}, {dir.path(), EINVAL}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.path);
    const auto failed = fileio::readWholeFile(r.path);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.status().error(), r.error);
    EXPECT_EQ(fileio::readWholeFileUnfilled(r.path).status().error(), r.error);
  }
}

// Cache entries: replaced whole through a temporary name, which never stays.
TEST(ReplaceFile, ReplacesWholeOrLeavesTheTarget) {
  TempDir dir;
  testsupport::writeText(dir / "entry", "old");
  EXPECT_TRUE(fileio::replaceFile(dir / "entry", bytesOf("new content")).ok());
  EXPECT_EQ(readBytes(dir / "entry"), bytesOf("new content"));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"entry"});

  // With no folder to hold the temporary file, the call fails with the system's error and creates
  // no folder.
  EXPECT_EQ(fileio::replaceFile(dir / "no-such-folder" / "entry", bytesOf("x")).error(), ENOENT);
  // A folder in the way: the rename fails and the temporary file goes.
  fs::create_directory(dir / "folder");
  testsupport::writeText(dir / "folder" / "inside", "kept");
  EXPECT_FALSE(fileio::replaceFile(dir / "folder", bytesOf("x")).ok());
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"entry", "folder"}));
}

}  // namespace

namespace syncs {

// Counts the calls that would flush to the disk, in place of fsync.
std::atomic<int> count{0};
// Passes the call on to the real fsync, so the code under test still gets a true result.
int countSync(int fd) {
  ++count;
  return ::fsync(fd);
}

// Puts the counter in place for one test.
struct Counting {
  // This initializer runs before the constructor's body: it installs the counter and keeps the
  // former call, which the destructor puts back so that later tests are not counted.
  fileio::SyncCall previous = fileio::replaceSyncCall(&countSync);
  Counting() { count = 0; }
  ~Counting() { fileio::replaceSyncCall(previous); }
};

}  // namespace syncs

TEST(AtomicFile, DurableWritesSyncAndScratchWritesDoNot) {
  TempDir dir;
  syncs::Counting counting;
  struct Case {
    const char* name;
    std::function<fileio::Status(const fs::path&)> write;
    // A durable write costs two syncs because flushing the file saves its content, while its new
    // name is saved only by flushing the folder. Scratch writes skip both.
    int syncs;  // the file and its folder, or nothing
  };
  const Case cases[] = {
      {"writeWholeFile, default", [](const fs::path& p) { return fileio::writeWholeFile(p, "a"); }, 2},
      {"writeWholeFile, durable",
       [](const fs::path& p) { return fileio::writeWholeFile(p, "a", 0666, fileio::Sync::kDurable); }, 2},
      {"writeWholeFile, scratch",
       [](const fs::path& p) { return fileio::writeWholeFile(p, "a", 0666, fileio::Sync::kScratch); }, 0},
      {"AtomicFile, scratch",
       [](const fs::path& p) {
         fileio::AtomicFile file(p, 0666, fileio::Sync::kScratch);
         file.write(std::string_view("abc"));
         return file.commit();
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, since Counting clears the count only once, when it is built.
    syncs::count = 0;
    testsupport::writeText(dir / "f", "old");
    EXPECT_TRUE(c.write(dir / "f").ok());
    // The cases write different texts, so this only asks that the old content is gone.
    EXPECT_NE(readBytes(dir / "f"), bytesOf("old"));
    EXPECT_EQ(syncs::count, c.syncs);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"f"});
  }
}
