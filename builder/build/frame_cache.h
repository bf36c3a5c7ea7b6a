#pragma once
// The per-user cache of normalised frames: what nubra made of a frame's
// bytes with given options, so that a repeated build (the same frames in
// another order, say) copies the result instead of running nubra again.
// Entries are keyed by a hash over the frame's bytes, the colour count,
// the target size, the grey-scale choice and the nubra program itself. Each
// holds the key it was stored under and a hash of that key and its content,
// so an entry found under another key's name (renamed, copied) or damaged
// is a miss. Entries
// are written whole under a temporary name and renamed into place, and the
// least recently used go first when the cache outgrows its limit.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/build/frame_hash.h"
#include "segmenter/picture_cache_names.h"
#include "webpages/webpages.h"

namespace builder {

inline constexpr std::int64_t kFrameCacheLimit = 200LL * 1024 * 1024;

class FrameCache {
 public:
  FrameCache(std::filesystem::path folder, std::int64_t limitBytes = kFrameCacheLimit)
      : folder_(std::move(folder)), limit_(limitBytes) {}

  // $XDG_CACHE_HOME/brixola/frames, else ~/.cache/brixola/frames; empty
  // when neither is known.
  static std::filesystem::path defaultFolder();

  // The key of one normalisation, "xxh3-128:" and 32 hex digits.
  // `normaliser` identifies the nubra build.
  static std::string keyOf(const Digest& frame, int colours, int size, const std::string& grayWord,
                           const Digest& normaliser);

  // Writes the entry of `key` to `destination` (replacing it only once the
  // copy is whole) and marks the entry used. False on a miss; a damaged
  // entry is removed and is a miss, and so is one that holds another key.
  bool fetch(const std::string& key, const std::filesystem::path& destination);
  // Keeps the file `normalised` under `key`. Failures only leave it out.
  void store(const std::string& key, const std::filesystem::path& normalised);
  // Removes the least recently used entries until the cache fits its limit.
  void trim();

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path entryPath(const std::string& key) const { return folder_ / (key + ".frame"); }

 private:
  std::filesystem::path folder_;
  std::int64_t limit_;
};

// vexmo's compressed pictures (see segmenter/picture_cache.h) are kept
// beside the frames, in .../brixola/pictures; empty when no cache folder is
// known.
inline constexpr std::int64_t kPictureCacheLimit = segmenter::kPictureCacheLimit;
std::filesystem::path pictureCacheFolder();
// The variable that names that folder to vexmo, "NAME=folder", for the
// tools' environment (ToolRuns::setToolVariables); none when no folder.
std::vector<std::string> pictureCacheVariables();
// What the front ends give the tools: the picture cache's variable, and the
// one that keeps the tools from syncing what they write into the work
// folder, which a crash makes scrap.
std::vector<std::string> toolVariables();
// The web edition's pictures of pages are kept in
// webpages::defaultCacheFolder(), trimmed to this.
inline constexpr std::int64_t kPageCacheLimit = webpages::kCacheLimit;
// Removes files ending in `extension` from `folder`, least recently used
// first, until they take at most `limit` bytes; temporary files left by a
// run that died go too.
void trimCacheFolder(const std::filesystem::path& folder, const std::string& extension, std::int64_t limit);

}  // namespace builder
