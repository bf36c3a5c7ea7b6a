/*
 * Keeps normalised frames on disk under a key hashed from the frame and the settings, and supplies
 * the whole-file helpers this needs. store() writes a mark, a digest and the content; fetch()
 * checks both before it copies the content out, then renews the entry's time, by which trim()
 * deletes the least recently used first. An empty folder path turns the cache off. Failures show
 * no message: a fetch that fails returns false, and a store that fails leaves the caller unaware.
 */
#include "builder/frame_cache.h"

#include "segmenter/picture_cache_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace builder {
namespace {

// An entry: this mark, the SHA-256 of the content, then the content.
constexpr char kEntryMark[8] = {'B', 'X', 'F', 'R', 'A', 'M', 'E', '1'};
constexpr std::size_t kHeaderSize = sizeof kEntryMark + 32;
// Temporary files older than this are left over by a run that died.
constexpr auto kStaleTemporary = std::chrono::hours(1);

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The process id keeps concurrent runs apart and the atomic counter keeps calls within one run
// apart. trimCacheFolder knows leftovers by the ".tmp-" prefix, so the two must change together.
std::string temporaryName() {
  static std::atomic<unsigned> counter{0};
  return ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

std::optional<std::string> readWholeFile(const fs::path& path, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return std::nullopt;
  std::string content;
  struct stat st {};
  // The size only saves reallocations; the loop reads to the end of the file whatever fstat
  // reported.
  if (::fstat(::fileno(f), &st) == 0 && st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, got);
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and must
  // be asked before the stream is closed.
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return std::nullopt;
  return content;
}

std::optional<Digest> hashFile(const fs::path& path, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return std::nullopt;
  Sha256 hash;
  // Hashing in pieces of 1 MiB keeps memory use the same for a file of any size.
  std::vector<std::uint8_t> buffer(1 << 20);
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) hash.update({buffer.data(), got});
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return std::nullopt;
  return hash.finish();
}

int replaceFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // The temporary file lies in the target's own folder because rename cannot cross file systems.
  // For "a.png" the name is like ".tmp-812-0-a.png".
  const fs::path part = path.parent_path() / (temporaryName() + "-" + path.filename().string());
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return -1;
  bool whole = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose writes out what is still buffered, so a full disk may show only here; renaming before
  // this check could put a cut-off file in place.
  if (std::fclose(f) != 0) whole = false;
  std::error_code ec;
  if (whole) fs::rename(part, path, ec);
  if (!whole || ec) {
    fs::remove(part, ec);
    return -1;
  }
  return 0;
}

fs::path FrameCache::defaultFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // Only an absolute path counts, since a relative one would move the cache with the current
  // directory.
  if (cache && *cache == '/') return fs::path(cache) / "brixola" / "frames";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return fs::path(home) / ".cache" / "brixola" / "frames";
  return {};
}

std::string FrameCache::keyOf(const Digest& frame, int colours, int size, const std::string& grayWord,
                              const Digest& normaliser) {
  Sha256 hash;
  hash.update(frame);
  // The blanks keep neighbouring values apart: without them, 16 colours at size 240 and 162
  // colours at size 40 would both give "16240".
  hash.update(std::to_string(colours) + " " + std::to_string(size) + " " + grayWord + " ");
  hash.update(normaliser);
  return hexOf(hash.finish());
}

bool FrameCache::fetch(const std::string& key, const fs::path& destination) {
  if (folder_.empty()) return false;
  const fs::path entry = entryPath(key);
  auto content = readWholeFile(entry);
  if (!content) return false;
  std::span<const std::uint8_t> bytes = bytesOf(*content);
  // The length is tested first, so neither memcmp nor subspan reaches past the end of an entry
  // shorter than the 40 bytes of its header.
  bool sound = bytes.size() >= kHeaderSize && std::memcmp(bytes.data(), kEntryMark, sizeof kEntryMark) == 0;
  std::span<const std::uint8_t> payload = sound ? bytes.subspan(kHeaderSize) : bytes;
  if (sound) {
    Digest digest = sha256(payload);
    sound = std::memcmp(digest.data(), bytes.data() + sizeof kEntryMark, digest.size()) == 0;
  }
  if (!sound) {
    std::error_code ec;
    // A damaged entry is deleted, so later fetches miss at once instead of reading and hashing it
    // again.
    fs::remove(entry, ec);
    return false;
  }
  if (replaceFile(destination, payload) != 0) return false;
  // Used now: the entry's time orders the trimming.
  ::utimensat(AT_FDCWD, entry.c_str(), nullptr, 0);
  return true;
}

void FrameCache::store(const std::string& key, const fs::path& normalised) {
  if (folder_.empty()) return;
  auto content = readWholeFile(normalised);
  if (!content) return;
  std::error_code ec;
  // The error is not looked at here: without the folder, replaceFile cannot open its temporary
  // file and nothing is stored.
  fs::create_directories(folder_, ec);
  Digest digest = sha256(bytesOf(*content));
  std::string entry(kEntryMark, sizeof kEntryMark);
  entry.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  entry += *content;
  replaceFile(entryPath(key), bytesOf(entry));
}

void FrameCache::trim() { trimCacheFolder(folder_, ".frame", limit_); }

fs::path pictureCacheFolder() {
  const fs::path frames = FrameCache::defaultFolder();
  return frames.empty() ? fs::path() : frames.parent_path() / "pictures";
}

void exportPictureCache() {
  const fs::path folder = pictureCacheFolder();
  // The 1 replaces a value already set. Tools inherit the variable only when started after this
  // call.
  if (!folder.empty()) ::setenv(segmenter::kPictureCacheVariable, folder.c_str(), 1);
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
  // A folder that cannot be opened sets ec and ends the loop before it begins, so a cache not yet
  // created is no error.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (!it->is_regular_file(e)) continue;
    const std::string name = it->path().filename().string();
    auto used = it->last_write_time(e);
    if (e) continue;
    // This comes before the extension test because a temporary name ends in its target's name and
    // would otherwise count as an entry. Younger ones stay, as another run may still be writing
    // them.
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
  // With a limit of 100 and sizes 50, 40 and 30 from oldest to newest, the total of 120 falls to
  // 70 after the first removal and the other two stay.
  for (const Entry& entry : entries) {
    if (total <= limit) break;
    std::error_code e;
    if (fs::remove(entry.path, e)) total -= entry.size;
  }
}

}  // namespace builder
