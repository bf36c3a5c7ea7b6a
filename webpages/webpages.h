#pragma once
// The pictures of the author's pages for the web edition: each frame (a PNG
// file) scaled down, never up, to the sizes a screen shows, encoded as WebP
// and written to the web edition's pages folder under names that carry a
// hash of their content, so a host may keep them for a year. A page gets a
// full picture (width at most 1440 px, a spread at most 2880 px) and a small
// one (width at most 720 px); a picture taller than 4096 px is cut into
// tiles of at most 4096 px, each its own file, which the reader stacks.
// The pictures keep the frame's colours; a frame that is grey through and
// through is encoded without chroma.
//
// Frames are made on several workers; the files and the description are
// the same byte for byte whatever the number of workers, and whether they
// came from the cache or were made afresh.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "panels/rect.h"

namespace webpages {

// One file of a picture: its name relative to the web edition's folder
// ("pages/3-t0-0123456789abcdef.webp") and its pixel size.
struct Tile {
  std::string src;
  int width = 0;
  int height = 0;
};

// One page of comic.json's "pages" array.
struct Page {
  int width = 0;   // the full picture's size; height is the sum of its tiles'
  int height = 0;
  bool spread = false;  // see isSpread
  std::vector<Tile> full;   // top to bottom
  std::vector<Tile> small;  // top to bottom
  // The page's panels in the full picture's pixels, for reading it panel by
  // panel; empty when the page is one panel. Their order is pagesJson's.
  std::vector<panels::Rect> panels;
  bool panelsGiven = false;  // by the author, in their order: kept as they are
};

struct Settings {
  int jobs = 1;       // workers; fewer than 1 is 1
  // The per-user cache of pictures (see defaultCacheFolder); empty: no cache.
  std::filesystem::path cacheFolder;
  // Where the picture files go (the publication's web/pages staging folder);
  // made when missing.
  std::filesystem::path outputFolder;
  // Whether each picture file is synced to the disk before it is named: on
  // for a publication's staging folder, whose files must outlive a crash
  // once published; off for pictures in a work folder that a crash makes
  // scrap (benchmarks, previews).
  bool durable = true;
  // When set and true, frames not begun yet are not made, the frames being
  // made stop within a few rows of their work, and the result fails: a
  // build that stops early does not wait for its pictures.
  const std::atomic<bool>* stop = nullptr;
  // When set, called on the worker's thread each time a frame's work looks
  // at `stop` (see Cancel in picture.h): how far the work has gone.
  std::function<void()> onStopCheck;
  // When set, called on each worker thread (the calling one included)
  // before it makes its first picture: where the caller lowers the
  // threads' priority, for one.
  std::function<void()> onWorkerStart;
  // When set, counts up by one as each frame's pictures are made or taken
  // from the cache: how far a caller that waits has to go.
  std::atomic<int>* made = nullptr;
};

struct Result {
  bool ok = false;
  std::vector<Page> pages;  // one per frame, in the frames' order, when ok
  // When not ok: the first frame (in order) that failed, and a message for
  // the author naming it.
  int failedFrame = -1;
  std::string failure;
};

// A frame as the pictures read it: the file, the name its messages give
// it (a copy's author's file), and, when whoever copied it hashed the very
// bytes, their XXH3-128 as 32 hex digits (high half first), so that a frame
// the cache holds is not read at all.
struct Frame {
  std::filesystem::path file;
  std::filesystem::path name;  // empty: the file's own
  std::string hash;            // empty: hashed when read
};

// Makes the pictures of `frames` (PNG files, in page order) into
// settings.outputFolder. On failure the files written so far stay in the
// output folder (a staging folder the caller drops) and nothing else is
// touched.
Result makePages(const std::vector<Frame>& frames, const Settings& settings);
// The same for files named by themselves.
Result makePages(const std::vector<std::filesystem::path>& frames, const Settings& settings);

// The "pages" array of comic.json for `pages`, as JSON text (no newline);
// each page's panels in the order a reader of a comic in `direction` takes
// them: the drawing is laid out for it, whichever way a reader turns pages.
std::string pagesJson(const std::vector<Page>& pages, panels::Direction direction = panels::Direction::RightToLeft);

// $XDG_CACHE_HOME/brixola/pages, else ~/.cache/brixola/pages; empty when
// neither is known.
std::filesystem::path defaultCacheFolder();
// The ending of the cache's entries (for trimming the folder).
inline constexpr const char* kCacheEntryExtension = ".pages";
// What the publish trims the cache folder to: an entry larger than this was
// never kept, and is refused by its size without being read.
inline constexpr std::int64_t kCacheLimit = 300LL * 1024 * 1024;

// The limits the pictures are made to.
inline constexpr int kFullWidth = 1440;
inline constexpr int kSpreadWidth = 2880;
inline constexpr int kSmallWidth = 720;
inline constexpr int kTileHeight = 4096;

// A frame's size as its PNG header gives it; 0 x 0 when it cannot be read
// (the frame then fails when its pictures are made).
struct FrameSize {
  int width = 0;
  int height = 0;
};
FrameSize pngFrameSize(const std::filesystem::path& frame);

// Whether a frame of width x height is a spread, two pages side by side, in
// a comic whose usual page is `usualWidth` wide: wider than tall and at
// least 1.6 times as wide as the usual page. A picture wider than tall that
// is no spread (a title banner, a small wide panel) is shown as a page is.
inline bool isSpread(int width, int height, int usualWidth) {
  return width > height && std::int64_t{width} * 5 >= std::int64_t{usualWidth} * 8;
}
// The width of the comic's usual page: the median width of the frames that
// are not wider than tall (of all frames when every one is); 0 for none.
int usualPageWidth(const std::vector<FrameSize>& sizes);
// isSpread for each frame of a comic, from all the frames' sizes.
std::vector<bool> findSpreads(const std::vector<FrameSize>& sizes);
// The size of a frame's full picture: scaled down, never up, to at most
// kSpreadWidth wide for a spread and kFullWidth for any other frame.
void fullPictureSize(int width, int height, bool spread, int* outWidth, int* outHeight);
// The WebP quality and effort, chosen by bench/webpages_bench.sh: on
// scanned manga, effort 0 at quality 88 has the similarity of JPEG quality
// 85 at about half its bytes (effort 2: 7 % fewer bytes than effort 0 for
// nearly twice its encoding time, which a publish of a hundred pages
// notices and a reader on a slow link hardly does).
inline constexpr float kQuality = 88.0f;
inline constexpr int kMethod = 0;

}  // namespace webpages
