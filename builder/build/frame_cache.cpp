/*
 * Keeps normalised frames on disk as checked entries and trims cache folders by size. A caller
 * makes a key with keyOf and tries fetch; after a miss it makes the frame itself and hands it to
 * store under the same key. fetch and store must agree byte for byte on the entry's layout, and
 * both get the hash from entryDigest. The files' modification times are the only record of use:
 * fetch renews them and trimCacheFolder sorts by them. With an empty folder, fetch misses and the
 * storing and trimming do nothing.
 */
#include "builder/build/frame_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builder/common/status.h"
#include "fileio/atomic_file.h"
#include "fileio/home_folder.h"
#include "fileio/read_file.h"
#include "segmenter/picture_cache_names.h"

namespace fs = std::filesystem;

namespace builder {
namespace {

// An entry: this mark, the key's length (one byte) and the key, the hash of
// the key and the content together, then the content.
constexpr char kEntryMark[8] = {'B', 'X', 'F', 'R', 'A', 'M', 'E', '2'};

Digest entryDigest(const std::string& key, std::span<const std::uint8_t> content) {
  FrameHash hash;
  hash.update(key);
  hash.update(content);
  return hash.finish();
}
// Temporary files older than this are left over by a run that died.
constexpr auto kStaleTemporary = std::chrono::hours(1);

}  // namespace

fs::path FrameCache::defaultFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // A relative value is passed over, since the cache would otherwise move with the working
  // directory.
  if (cache && *cache == '/') return fs::path(cache) / "brixola" / "frames";
  const fs::path home = fileio::homeFolder();
  if (!home.empty()) return home / ".cache" / "brixola" / "frames";
  return {};
}

std::string FrameCache::keyOf(const Digest& frame, int colours, int size, const std::string& grayWord,
                              const Digest& normaliser) {
  FrameHash hash;
  hash.update(frame);
  // The spaces keep neighbouring values apart: without them 25 colours at size 664 and 256 colours
  // at size 64 would both hash "25664".
  hash.update(std::to_string(colours) + " " + std::to_string(size) + " " + grayWord + " ");
  hash.update(normaliser);
  return std::string(kFrameHashName) + ":" + hexOf(hash.finish());
}

bool FrameCache::fetch(const std::string& key, const fs::path& destination) {
  if (folder_.empty()) return false;
  const fs::path entry = entryPath(key);
  // An entry larger than the whole cache was never kept by the trimming:
  // it is refused by its size, unread, and removed as damage is.
  const Result<std::vector<std::uint8_t>> content = fileio::readWholeFileAtMost(entry, limit_);
  // Only an entry over the limit is removed here; after any other read error it stays, as the
  // failure may pass.
  if (!content) {
    if (content.status().error() == EFBIG) {
      std::error_code ec;
      fs::remove(entry, ec);
    }
    return false;
  }
  const std::span<const std::uint8_t> bytes = *content;
  // The checks below run in this order so that no comparison reads past the end of a short file.
  const std::size_t headerSize = sizeof kEntryMark + 1 + key.size() + sizeof(Digest);
  // The key is compared before the hash is checked: another key's entry
  // (found under a name it was never stored under) costs no hashing.
  bool sound = key.size() <= 255 && bytes.size() >= headerSize &&
               std::memcmp(bytes.data(), kEntryMark, sizeof kEntryMark) == 0 &&
               bytes[sizeof kEntryMark] == key.size() &&
               std::memcmp(bytes.data() + sizeof kEntryMark + 1, key.data(), key.size()) == 0;
  if (sound) {
    const Digest digest = entryDigest(key, bytes.subspan(headerSize));
    // The digest is the header's last 16 bytes: with a 41-character key the header takes 8 + 1 +
    // 41 + 16 = 66 bytes, and the digest starts at byte 50.
    sound = std::memcmp(digest.data(), bytes.data() + headerSize - digest.size(), digest.size()) == 0;
  }
  const std::span<const std::uint8_t> payload = sound ? bytes.subspan(headerSize) : bytes;
  if (!sound) {
    std::error_code ec;
    fs::remove(entry, ec);
    return false;
  }
  // A destination that cannot be written counts as a miss too, but the entry stays and its time is
  // not renewed.
  if (!fileio::replaceFile(destination, payload)) return false;
  // Used now: the entry's time orders the trimming.
  ::utimensat(AT_FDCWD, entry.c_str(), nullptr, 0);
  return true;
}

void FrameCache::store(const std::string& key, const fs::path& normalised) {
  // The length has one byte in the entry, so a longer key could not be recorded.
  if (folder_.empty() || key.size() > 255) return;
  const Result<std::vector<std::uint8_t>> read = fileio::readWholeFile(normalised);
  if (!read) return;
  const std::vector<std::uint8_t>& content = *read;
  std::error_code ec;
  // The error is not looked at: without the folder, the write at the end fails and nothing is
  // kept.
  fs::create_directories(folder_, ec);
  const Digest digest = entryDigest(key, content);
  std::vector<std::uint8_t> entry;
  entry.reserve(sizeof kEntryMark + 1 + key.size() + digest.size() + content.size());
  entry.insert(entry.end(), kEntryMark, kEntryMark + sizeof kEntryMark);
  entry.push_back(static_cast<std::uint8_t>(key.size()));
  entry.insert(entry.end(), key.begin(), key.end());
  entry.insert(entry.end(), digest.begin(), digest.end());
  entry.insert(entry.end(), content.begin(), content.end());
  // An entry that cannot be written is only a later miss.
  (void)fileio::replaceFile(entryPath(key), entry);
}

// store does not trim, so the cache may exceed its limit until this is called, as FrameNormaliser
// does when it is destroyed.
void FrameCache::trim() { trimCacheFolder(folder_, ".frame", limit_); }

fs::path pictureCacheFolder() {
  const fs::path frames = FrameCache::defaultFolder();
  // Without the check, an empty path would become the relative folder "pictures".
  return frames.empty() ? fs::path() : frames.parent_path() / "pictures";
}

std::vector<std::string> pictureCacheVariables() {
  const fs::path folder = pictureCacheFolder();
  if (folder.empty()) return {};
  return {std::string(segmenter::kPictureCacheVariable) + "=" + folder.string()};
}

std::vector<std::string> toolVariables() {
  std::vector<std::string> variables = pictureCacheVariables();
  variables.push_back(std::string(fileio::kScratchOutputVariable) + "=1");
  return variables;
}

void trimCacheFolder(const fs::path& folder, const std::string& extension, std::int64_t limit) {
  if (folder.empty()) return;
  struct Entry {
    fs::file_time_type used;
    std::int64_t size;
    fs::path path;
  };
  std::vector<Entry> entries;
  std::int64_t total = 0;
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (!it->is_regular_file(e)) continue;
    const std::string name = it->path().filename().string();
    auto used = it->last_write_time(e);
    if (e) continue;
    // Temporary files are dealt with before the size is judged, so old ones go even from a small
    // cache; a younger one may still be being written.
    if (name.rfind(".tmp-", 0) == 0) {
      if (now - used > kStaleTemporary) fs::remove(it->path(), e);
      continue;
    }
    if (it->path().extension() != extension) continue;
    auto size = static_cast<std::int64_t>(it->file_size(e));
    if (e) continue;
    entries.push_back({used, size, it->path()});
    total += size;
  }
  if (total <= limit) return;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
  for (const Entry& entry : entries) {
    if (total <= limit) break;
    std::error_code e;
    // With a limit of 100 and sizes 50, 40 and 30 from the oldest, removing the 50 leaves 70 and
    // ends the loop. A file that cannot be removed stays counted, and the next oldest is tried.
    if (fs::remove(entry.path, e)) total -= entry.size;
  }
}

}  // namespace builder
