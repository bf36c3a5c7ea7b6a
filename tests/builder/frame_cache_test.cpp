// The cache of normalised frames on its own: keys, entries, damage, trimming.
#include "builder/build/frame_cache.h"
#include "builder/build/frame_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>
#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace fs = std::filesystem;
using builder::Digest;
using builder::FrameCache;

namespace {

std::string text(const fs::path& file) {
  auto bytes = testsupport::readBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

// XXH3-128 as libxxhash's own sanity check has it, whole and in pieces.
TEST(FrameHash, KnownDigestsWholeAndInPieces) {
  EXPECT_EQ(builder::hexOf(builder::frameHash({})), "99aa06d3014798d86001c324468d497f");
  for (const std::size_t size : {std::size_t{1}, std::size_t{240}, std::size_t{1000000}}) {
    std::string input(size, '\0');
    for (std::size_t i = 0; i < size; ++i) input[i] = static_cast<char>(i * 31 + 7);
    const auto whole = builder::frameHash({reinterpret_cast<const std::uint8_t*>(input.data()), input.size()});
    builder::FrameHash pieces;
    for (std::size_t at = 0; at < input.size(); at += 37) pieces.update(input.substr(at, 37));
    EXPECT_EQ(pieces.finish(), whole) << size << " bytes";
    input.back() ^= 1;
    EXPECT_NE(builder::frameHash({reinterpret_cast<const std::uint8_t*>(input.data()), input.size()}), whole);
  }
}

TEST(FrameCache, KeyTakesEveryInput) {
  Digest frame{}, nubra{};
  frame[0] = 1;
  nubra[0] = 2;
  const std::string base = FrameCache::keyOf(frame, 16, 240, "g", nubra);
  Digest otherFrame = frame, otherNubra = nubra;
  otherFrame[15] = 9;
  otherNubra[15] = 9;
  for (const std::string& other : {FrameCache::keyOf(otherFrame, 16, 240, "g", nubra),
                                   FrameCache::keyOf(frame, 32, 240, "g", nubra),
                                   FrameCache::keyOf(frame, 16, 235, "g", nubra),
                                   FrameCache::keyOf(frame, 16, 240, "c", nubra),
                                   FrameCache::keyOf(frame, 162, 40, "g", nubra),
                                   FrameCache::keyOf(frame, 16, 240, "g", otherNubra)}) {
    EXPECT_NE(other, base);
  }
  EXPECT_EQ(FrameCache::keyOf(frame, 16, 240, "g", nubra), base);
  // The key names its hash, so entries of another hash are never taken.
  EXPECT_EQ(base.rfind("xxh3-128:", 0), 0u) << base;
  EXPECT_EQ(base.size(), 9u + 32u);
}

class FrameCacheFiles : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"frame-cache"};
  FrameCache cache{dir / "frames"};
  fs::path staged = dir / "0.png";
};

TEST_F(FrameCacheFiles, StoredEntryComesBackWhole) {
  testsupport::writeText(dir / "made.png", "normalised bytes");
  EXPECT_FALSE(cache.fetch("k1", staged));
  EXPECT_FALSE(fs::exists(staged));
  cache.store("k1", dir / "made.png");
  testsupport::writeText(staged, "as staged");
  ASSERT_TRUE(cache.fetch("k1", staged));
  EXPECT_EQ(text(staged), "normalised bytes");
  // Nothing is left behind under a temporary name.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "frames")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"k1.frame"}));
}

TEST_F(FrameCacheFiles, DamagedEntryIsAMissAndGoes) {
  testsupport::writeText(dir / "made.png", "normalised bytes");
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"a content byte changed", [](std::string& e) { e.back() ^= 1; }},
      {"cut short", [](std::string& e) { e.resize(e.size() - 3); }},
      {"shorter than its header", [](std::string& e) { e.resize(10); }},
      {"empty", [](std::string& e) { e.clear(); }},
      {"no mark", [](std::string& e) { e[0] = 'X'; }},
  };
  for (const auto& c : cases) {
    cache.store("k", dir / "made.png");
    std::string entry = text(cache.entryPath("k"));
    c.damage(entry);
    testsupport::writeText(cache.entryPath("k"), entry);
    testsupport::writeText(staged, "as staged");
    EXPECT_FALSE(cache.fetch("k", staged)) << c.what;
    EXPECT_EQ(text(staged), "as staged") << c.what;
    EXPECT_FALSE(fs::exists(cache.entryPath("k"))) << c.what;
  }
}

long peakRssKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// An entry larger than the cache is refused by its size before it is read:
// a sparse one of 8 GiB (a damaged file system, a hostile file) costs no
// reading, and a sound one over the limit was never meant to be kept.
TEST_F(FrameCacheFiles, EntryLargerThanTheCacheIsAMissUnread) {
  testsupport::writeText(dir / "made.png", std::string(1000, 'x'));
  struct Case {
    const char* what;
    std::int64_t limit;
    std::int64_t grownTo;  // 0: as stored
  } cases[] = {
      {"sparse entry of 8 GiB", builder::kFrameCacheLimit, std::int64_t{8} << 30},
      {"sound entry over a small cache's limit", 340, 0},
  };
  for (const Case& c : cases) {
    FrameCache limited(dir / "frames", c.limit);
    limited.store("k", dir / "made.png");
    if (c.grownTo) {
      ASSERT_EQ(::truncate(limited.entryPath("k").c_str(), c.grownTo), 0) << c.what;
    }
    testsupport::writeText(staged, "as staged");
    const long before = peakRssKiB();
    EXPECT_FALSE(limited.fetch("k", staged)) << c.what;
    EXPECT_LT(peakRssKiB() - before, 64 * 1024) << c.what;
    EXPECT_EQ(text(staged), "as staged") << c.what;
    EXPECT_FALSE(fs::exists(limited.entryPath("k"))) << c.what;
  }
}

// An entry holds its key: renamed or copied to another key's name it is a
// miss and goes, and the key's own entry is stored and found again.
TEST_F(FrameCacheFiles, EntryUnderAnotherKeysNameIsAMiss) {
  testsupport::writeText(dir / "a.png", "frame a normalised");
  testsupport::writeText(dir / "b.png", "frame b normalised");
  cache.store("xxh3-128:aa", dir / "a.png");
  cache.store("xxh3-128:bb", dir / "b.png");
  // Swapped names.
  fs::rename(cache.entryPath("xxh3-128:aa"), dir / "swap");
  fs::rename(cache.entryPath("xxh3-128:bb"), cache.entryPath("xxh3-128:aa"));
  fs::rename(dir / "swap", cache.entryPath("xxh3-128:bb"));
  for (const char* key : {"xxh3-128:aa", "xxh3-128:bb"}) {
    testsupport::writeText(staged, "as staged");
    EXPECT_FALSE(cache.fetch(key, staged)) << key;
    EXPECT_EQ(text(staged), "as staged") << key;
    EXPECT_FALSE(fs::exists(cache.entryPath(key))) << key;
  }
  // A key that is a prefix of the stored one, and one the stored key starts with.
  cache.store("xxh3-128:aaa", dir / "a.png");
  fs::copy_file(cache.entryPath("xxh3-128:aaa"), cache.entryPath("xxh3-128:aa"));
  EXPECT_FALSE(cache.fetch("xxh3-128:aa", staged));
  cache.store("xxh3-128:a", dir / "a.png");
  fs::copy_file(cache.entryPath("xxh3-128:a"), cache.entryPath("xxh3-128:ab"));
  EXPECT_FALSE(cache.fetch("xxh3-128:ab", staged));
  cache.store("xxh3-128:aa", dir / "a.png");
  ASSERT_TRUE(cache.fetch("xxh3-128:aa", staged));
  EXPECT_EQ(text(staged), "frame a normalised");
}

TEST_F(FrameCacheFiles, TrimmingDropsTheLeastRecentlyUsed) {
  // Entries of 27 + 100 bytes; the limit holds two of them.
  FrameCache small(dir / "frames", 340);
  testsupport::writeText(dir / "made.png", std::string(100, 'x'));
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 4; ++i) {
    small.store("e" + std::to_string(i), dir / "made.png");
    fs::last_write_time(small.entryPath("e" + std::to_string(i)), now - std::chrono::hours(10 - i));
  }
  // The oldest is used now, so it stays; e1 and e2 go.
  ASSERT_TRUE(small.fetch("e0", staged));
  testsupport::writeText(dir / "frames" / ".tmp-1-1-old", "left by a run that died");
  fs::last_write_time(dir / "frames" / ".tmp-1-1-old", now - std::chrono::hours(2));
  testsupport::writeText(dir / "frames" / ".tmp-1-2-new", "being written");
  small.trim();
  EXPECT_TRUE(fs::exists(small.entryPath("e0")));
  EXPECT_FALSE(fs::exists(small.entryPath("e1")));
  EXPECT_FALSE(fs::exists(small.entryPath("e2")));
  EXPECT_TRUE(fs::exists(small.entryPath("e3")));
  EXPECT_FALSE(fs::exists(dir / "frames" / ".tmp-1-1-old"));
  EXPECT_TRUE(fs::exists(dir / "frames" / ".tmp-1-2-new"));
}

TEST_F(FrameCacheFiles, UnwritableCacheOnlyMisses) {
  testsupport::writeText(dir / "frames", "a file where the folder should be");
  testsupport::writeText(dir / "made.png", "normalised bytes");
  cache.store("k", dir / "made.png");
  EXPECT_FALSE(cache.fetch("k", staged));
  cache.trim();
}

}  // namespace

// Frames read ahead on worker threads come out as reading them in turn
// gives them: the same bytes, their digest, and the reason for a frame
// that cannot be read, in frame order.
TEST(FrameReader, SameReadsWithAndWithoutWorkers) {
  testsupport::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) {
    const fs::path file = dir / ("frame" + std::to_string(i) + ".png");
    if (i != 5) testsupport::writeText(file, std::string(static_cast<std::size_t>(1000 * i + 1), char('a' + i)));
    paths.push_back(file.string());  // frame 5 is missing
  }
  for (const int threads : {0, 1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " workers");
    builder::FrameReader reader(paths, true, threads, 2);
    for (int i = 0; i < 12; ++i) {
      builder::FrameRead read = reader.take(i);
      if (i == 5) {
        EXPECT_EQ(read.status, 1);
        EXPECT_TRUE(read.error.source);
        EXPECT_EQ(read.error.error, ENOENT);
        continue;
      }
      ASSERT_EQ(read.status, 0) << i;
      EXPECT_EQ(read.bytes.size(), static_cast<std::size_t>(1000 * i + 1));
      EXPECT_EQ(read.digest, builder::frameHash({read.bytes.data(), read.bytes.size()}));
      const auto onDisk = testsupport::readBytes(paths[static_cast<std::size_t>(i)]);
      EXPECT_TRUE(std::equal(read.bytes.begin(), read.bytes.end(), onDisk.begin(), onDisk.end()));
    }
  }
  // A build that stops early drops the frames read ahead without waiting on them.
  builder::FrameReader stopped(paths, true, 2, 4);
  EXPECT_EQ(stopped.take(0).status, 0);
}

// Read into copies, every frame is read at once, whatever is taken; the
// copies hold the bytes read and their hash, and the pictures get them
// under the author's names, with that hash.
TEST(FrameReader, CopiesHoldWhatWasReadUntilTheReaderGoes) {
  testsupport::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    const fs::path file = dir / ("frame" + std::to_string(i) + ".png");
    // Frame 4 larger than the reader's buffer, frame 2 missing.
    if (i != 2) testsupport::writeText(file, std::string(i == 4 ? 2500000 : 1000 * i + 1, char('a' + i)));
    paths.push_back(file.string());
  }
  const fs::path copies = dir / "work" / builder::kFrameCopiesFolderName;
  testsupport::writeText(copies / "left by a build that died", "x");
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " workers");
    {
      builder::FrameReader reader(paths, threads, copies);
      std::atomic<bool> stop{false};
      const auto frames = reader.framesForPictures(stop);
      ASSERT_TRUE(frames.has_value());
      // Saved anew once read: the copies stay as read.
      for (const std::string& path : paths) {
        if (fs::exists(path)) testsupport::writeText(path, "saved anew");
      }
      for (int i = 0; i < 6; ++i) {
        const builder::FrameRead read = reader.take(i);
        const webpages::Frame& frame = (*frames)[static_cast<std::size_t>(i)];
        EXPECT_EQ(frame.name, paths[static_cast<std::size_t>(i)]);
        EXPECT_EQ(frame.file, read.copy);
        if (i == 2) {
          EXPECT_EQ(read.status, 1);
          EXPECT_TRUE(read.error.source);
          EXPECT_EQ(read.error.error, ENOENT);
          EXPECT_FALSE(fs::exists(frame.file));
          EXPECT_EQ(frame.hash, "");
          continue;
        }
        ASSERT_EQ(read.status, 0) << i;
        EXPECT_TRUE(read.bytes.empty());
        const auto copied = testsupport::readBytes(read.copy);
        EXPECT_EQ(copied.size(), i == 4 ? 2500000u : static_cast<std::size_t>(1000 * i + 1));
        EXPECT_EQ(read.digest, builder::frameHash(copied));
        EXPECT_EQ(frame.hash, builder::hexOf(read.digest));
      }
      EXPECT_EQ(std::distance(fs::directory_iterator(copies), fs::directory_iterator()), 5);
    }
    EXPECT_FALSE(fs::exists(copies));
    for (int i = 0; i < 6; ++i) {
      if (i != 2) testsupport::writeText(paths[static_cast<std::size_t>(i)], std::string(i == 4 ? 2500000 : 1000 * i + 1, char('a' + i)));
    }
  }
  // A copy that cannot be written is the work folder's failure.
  testsupport::writeText(dir / "no folder", "a file where the copies' folder would be");
  builder::FrameReader unwritable(paths, 1, dir / "no folder" / "copies");
  const builder::FrameRead read = unwritable.take(0);
  EXPECT_EQ(read.status, -1);
  EXPECT_FALSE(read.error.source);
  EXPECT_EQ(read.error.error, ENOTDIR);
}

// Pictures of a build that stops before every frame is read get nothing,
// and do not wait for the rest.
std::atomic<bool> readingHeld{false};
void holdReading(int) {
  while (readingHeld.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(FrameReader, PicturesStoppedWhileFramesAreReadGetNothing) {
  testsupport::TempDir dir;
  std::vector<std::string> paths{(dir / "a.png").string(), (dir / "b.png").string()};
  for (const std::string& path : paths) testsupport::writeText(path, "frame");
  readingHeld = true;
  builder::frameReadSeam = holdReading;
  {
    builder::FrameReader reader(paths, 1, dir / "copies");
    std::atomic<bool> stop{false};
    std::thread stopping([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stop = true;
    });
    EXPECT_FALSE(reader.framesForPictures(stop).has_value());
    stopping.join();
    readingHeld = false;
  }
  builder::frameReadSeam = nullptr;
}
