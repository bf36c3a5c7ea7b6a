// vexmo with its picture cache: the movies are the ones made without it,
// byte for byte, whether the cache is empty, full, damaged or holds another
// picture under a picture's name.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "segmenter/picture_cache.h"
#include "segmenter/picture_cache_names.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
const fs::path kReference = BRIXOLA_TEST_DATA "/reference-movies";

// The reference case's movie made in a fresh folder: its bytes, empty when
// vexmo made none.
Bytes movieOf(const std::string& name, const char* threads) {
  testsupport::TempDir dir;
  std::vector<std::string> args;
  for (const auto& entry : fs::directory_iterator(kReference / name)) {
    if (entry.path().filename() != "out.swf") fs::copy_file(entry.path(), dir / entry.path().filename().string());
  }
  std::ifstream command(kReference / name / "command.txt");
  std::string word;
  command >> word;  // vexmo
  while (command >> word) args.push_back(word);
  ::setenv("VEXMO_THREADS", threads, 1);
  auto run = testsupport::runTool(VEXMO_PATH, args, dir.path());
  ::unsetenv("VEXMO_THREADS");
  EXPECT_EQ(run.status, 0) << run.output;
  return fs::exists(dir / "out.swf") ? testsupport::readBytes(dir / "out.swf") : Bytes();
}

std::vector<fs::path> entriesIn(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == segmenter::kPictureEntryExtension) entries.push_back(entry.path());
  }
  return entries;
}

// Changes the last byte of an entry's compressed picture and makes its
// check value fit again: a sound entry that no fresh run would make.
void alterPicture(const fs::path& entry) {
  Bytes bytes = testsupport::readBytes(entry);
  ASSERT_GT(bytes.size(), 13u);
  bytes.back() ^= 0x01;
  const auto crc = static_cast<std::uint32_t>(crc32(0, bytes.data() + 12, static_cast<uInt>(bytes.size() - 12)));
  for (int i = 0; i < 4; ++i) bytes[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
  testsupport::writeBytes(entry, bytes);
}

class PictureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv(segmenter::kPictureCacheVariable, cache.path().c_str(), 1); }
  void TearDown() override { ::unsetenv(segmenter::kPictureCacheVariable); }
  testsupport::TempDir cache{"pictures"};
};

TEST_F(PictureCacheTest, SameMoviesEmptyFullAndDamaged) {
  for (const char* name : {"a", "b", "c"}) {
    SCOPED_TRACE(name);
    ::unsetenv(segmenter::kPictureCacheVariable);
    const Bytes fresh = movieOf(name, "1");
    ASSERT_FALSE(fresh.empty());
    ::setenv(segmenter::kPictureCacheVariable, cache.path().c_str(), 1);
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::string(threads) + " threads");
      fs::remove_all(cache.path());
      EXPECT_EQ(movieOf(name, threads), fresh) << "filling the cache";
      ASSERT_FALSE(entriesIn(cache.path()).empty());
      EXPECT_EQ(movieOf(name, threads), fresh) << "from the cache";
    }

    // A damaged entry is a miss, removed and made again.
    for (const auto& entry : entriesIn(cache.path())) {
      Bytes bytes = testsupport::readBytes(entry);
      bytes[bytes.size() / 2] ^= 0x40;
      testsupport::writeBytes(entry, bytes);
    }
    EXPECT_EQ(movieOf(name, "1"), fresh) << "damaged entries";
    EXPECT_EQ(movieOf(name, "1"), fresh) << "entries made again";

    // Another picture's entry under this picture's name is not taken.
    const auto entries = entriesIn(cache.path());
    if (entries.size() >= 2) {
      fs::copy_file(entries[0], entries[1], fs::copy_options::overwrite_existing);
      EXPECT_EQ(movieOf(name, "1"), fresh) << "another picture's entry";
    }
  }
}

// The cache is really read: a sound entry that says something else shows.
TEST_F(PictureCacheTest, KeptPicturesAreUsed) {
  const Bytes fresh = movieOf("a", "1");
  const auto entries = entriesIn(cache.path());
  ASSERT_FALSE(entries.empty());
  alterPicture(entries[0]);
  const Bytes altered = movieOf("a", "1");
  EXPECT_EQ(altered.size(), fresh.size());
  EXPECT_NE(altered, fresh);
}

// An entry holds its whole key, the build's ID with the picture's bytes: an
// entry found under another build's name, or another picture's, is a miss.
TEST_F(PictureCacheTest, EntryUnderAnotherKeysNameIsAMiss) {
  const std::string buildA(40, 'a'), buildB(40, 'b');
  const segmenter::PictureCache a(cache.path(), buildA), b(cache.path(), buildB);
  const Bytes picture = {1, 2, 3, 4, 5};
  const Bytes other = {1, 2, 3, 4, 6};
  const auto bitmap = swf::Bitmap::fromParts(0, 2, 2, false, 5, 0, Bytes(12, 7));
  a.keep(picture, *bitmap);
  b.keep(other, *bitmap);
  ASSERT_TRUE(a.find(picture));
  ASSERT_TRUE(b.find(other));
  auto entryOf = [&](const std::string& build) {
    for (const auto& entry : entriesIn(cache.path())) {
      if (entry.filename().string().rfind(build.substr(0, 16), 0) == 0) return entry;
    }
    return fs::path();
  };
  const fs::path entryA = entryOf(buildA), entryB = entryOf(buildB);
  ASSERT_FALSE(entryA.empty());
  ASSERT_FALSE(entryB.empty());
  // Build A's entry of the picture copied to the name build B looks it up by.
  const fs::path nameB = entryB.parent_path() / (buildB.substr(0, 16) + entryA.filename().string().substr(16));
  fs::copy_file(entryA, nameB);
  EXPECT_FALSE(b.find(picture)) << "another build's entry";
  // Build B's entry of the other picture swapped in under picture's name.
  fs::rename(entryB, entryA);
  EXPECT_FALSE(a.find(picture)) << "another picture's entry";
}

// A sparse entry of 8 GiB under a picture's name is refused by its size,
// unread, removed, and the picture kept again.
TEST_F(PictureCacheTest, HugeEntryIsAMissUnread) {
  const segmenter::PictureCache kept(cache.path(), std::string(40, 'a'));
  const Bytes picture = {1, 2, 3, 4, 5};
  const auto bitmap = swf::Bitmap::fromParts(0, 2, 2, false, 5, 0, Bytes(12, 7));
  kept.keep(picture, *bitmap);
  const auto entries = entriesIn(cache.path());
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(::truncate(entries[0].c_str(), std::int64_t{8} << 30), 0);
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  EXPECT_FALSE(kept.find(picture));
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
  EXPECT_FALSE(fs::exists(entries[0]));
  kept.keep(picture, *bitmap);
  EXPECT_TRUE(kept.find(picture));
}

TEST_F(PictureCacheTest, NothingKeptWithoutTheVariable) {
  ::unsetenv(segmenter::kPictureCacheVariable);
  movieOf("a", "4");
  EXPECT_TRUE(entriesIn(cache.path()).empty());
}

}  // namespace
