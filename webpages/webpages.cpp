#include "webpages/webpages.h"

#include <webp/encode.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>

#include "fileio/atomic_file.h"
#include "fileio/byte_order.h"
#include "fileio/home_folder.h"
#include "fileio/read_file.h"
#include "panels/detect.h"
#include "panels/reading_order.h"
#include "webpages/picture.h"
#include "webpages/planes.h"

namespace fs = std::filesystem;

namespace webpages {
namespace {

// Bumped whenever the making of the pictures changes in a way the settings
// below do not show, so that older cache entries are misses.
constexpr int kRecipe = 5;

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string text(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), fmt, again);
  va_end(again);
  text.pop_back();
  return text;
}

// Everything besides the frame's bytes and its being a spread that changes
// the pictures. Whether they are grey follows from the bytes alone.
std::string recipeText() {
  const int version = WebPGetEncoderVersion();
  return format("brixola web pages %d; webp %d.%d.%d q%.1f m%d; lanczos3; over white; colour kept, grey frames "
                "grey; full %d spread %d small %d tile %d; panels %d",
                kRecipe, version >> 16, (version >> 8) & 0xff, version & 0xff, static_cast<double>(kQuality), kMethod,
                kFullWidth, kSpreadWidth, kSmallWidth, kTileHeight, panels::kDetectorVersion);
}

std::string hex128(std::span<const std::uint8_t> bytes) {
  const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  return format("%016llx%016llx", static_cast<unsigned long long>(h.high64), static_cast<unsigned long long>(h.low64));
}

// A picture file before it has its name, which carries the page's index.
struct Piece {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;
};

struct Pictures {
  int width = 0;
  int height = 0;
  bool spread = false;
  std::vector<Piece> full, small;
  std::vector<panels::Rect> panels;  // in the full picture's pixels; see Page
};

// ---- the cache ----------------------------------------------------------
//
// An entry, named by a hash of its key: this mark, the key's length and the
// key itself (the frame's hash, the recipe and whether the frame is a
// spread, which the other frames decide), the XXH3-64 hash of all
// that follows, then the page's size, spread flag, tile counts and tiles
// (size and bytes each), and its panels (a count, then x, y, width and
// height each). An entry whose key is not the one looked for is a
// miss; a damaged one is a miss and is removed.

constexpr char kMark[8] = {'B', 'X', 'P', 'A', 'G', 'E', 'S', '1'};

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  bool ok = true;
  std::uint64_t number(int size) {
    if (bytes.size() - at < static_cast<std::size_t>(size)) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) v |= std::uint64_t{bytes[at++]} << (8 * i);
    return v;
  }
  std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
  std::span<const std::uint8_t> take(std::size_t n) {
    if (bytes.size() - at < n) {
      ok = false;
      return {};
    }
    auto part = bytes.subspan(at, n);
    at += n;
    return part;
  }
};

fs::path entryPath(const fs::path& folder, const std::string& key) {
  const std::span<const std::uint8_t> text(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
  return folder / (hex128(text) + kCacheEntryExtension);
}

bool fetchEntry(const fs::path& folder, const std::string& key, Pictures* out) {
  if (folder.empty()) return false;
  const fs::path path = entryPath(folder, key);
  auto drop = [&] {
    std::error_code ec;
    fs::remove(path, ec);
    return false;
  };
  const fileio::Result<std::vector<std::uint8_t>> read = fileio::readWholeFileAtMost(path, kCacheLimit);
  if (!read) return read.status().error() == EFBIG ? drop() : false;
  if (read->empty()) return false;
  const std::vector<std::uint8_t>& entry = *read;
  Reader in{entry};
  const auto mark = in.take(sizeof kMark);
  const auto storedKey = in.take(in.u32());
  const std::uint64_t checksum = in.number(8);
  const bool sound = in.ok && std::memcmp(mark.data(), kMark, sizeof kMark) == 0 &&
                     XXH3_64bits(entry.data() + in.at, entry.size() - in.at) == checksum;
  if (!sound) return drop();
  if (std::string(storedKey.begin(), storedKey.end()) != key) return false;
  Pictures pictures;
  pictures.width = static_cast<int>(in.u32());
  pictures.height = static_cast<int>(in.u32());
  pictures.spread = in.u32() != 0;
  const std::uint32_t fullCount = in.u32(), smallCount = in.u32();
  if (!in.ok || fullCount == 0 || smallCount == 0 || fullCount > 4096 || smallCount > 4096) return drop();
  for (std::uint32_t k = 0; k < fullCount + smallCount && in.ok; ++k) {
    Piece piece;
    piece.width = static_cast<int>(in.u32());
    piece.height = static_cast<int>(in.u32());
    const auto bytes = in.take(in.u32());
    piece.bytes.assign(bytes.begin(), bytes.end());
    (k < fullCount ? pictures.full : pictures.small).push_back(std::move(piece));
  }
  const std::uint32_t panelCount = in.u32();
  if (!in.ok || panelCount > 4096) return drop();
  for (std::uint32_t k = 0; k < panelCount && in.ok; ++k) {
    panels::Rect r;
    r.x = static_cast<int>(in.u32());
    r.y = static_cast<int>(in.u32());
    r.width = static_cast<int>(in.u32());
    r.height = static_cast<int>(in.u32());
    if (r.x < 0 || r.y < 0 || r.empty() || r.right() > pictures.width || r.bottom() > pictures.height) in.ok = false;
    pictures.panels.push_back(r);
  }
  if (!in.ok || in.at != entry.size()) return drop();
  // Used now: the entry's time orders the trimming.
  std::error_code ec;
  fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
  *out = std::move(pictures);
  return true;
}

void storeEntry(const fs::path& folder, const std::string& key, const Pictures& pictures) {
  if (folder.empty()) return;
  std::vector<std::uint8_t> body;
  put32(body, static_cast<std::uint32_t>(pictures.width));
  put32(body, static_cast<std::uint32_t>(pictures.height));
  put32(body, pictures.spread ? 1 : 0);
  put32(body, static_cast<std::uint32_t>(pictures.full.size()));
  put32(body, static_cast<std::uint32_t>(pictures.small.size()));
  for (const auto* list : {&pictures.full, &pictures.small}) {
    for (const Piece& piece : *list) {
      put32(body, static_cast<std::uint32_t>(piece.width));
      put32(body, static_cast<std::uint32_t>(piece.height));
      put32(body, static_cast<std::uint32_t>(piece.bytes.size()));
      body.insert(body.end(), piece.bytes.begin(), piece.bytes.end());
    }
  }
  put32(body, static_cast<std::uint32_t>(pictures.panels.size()));
  for (const panels::Rect& r : pictures.panels) {
    for (int v : {r.x, r.y, r.width, r.height}) put32(body, static_cast<std::uint32_t>(v));
  }
  std::vector<std::uint8_t> entry(kMark, kMark + sizeof kMark);
  put32(entry, static_cast<std::uint32_t>(key.size()));
  entry.insert(entry.end(), key.begin(), key.end());
  put64(entry, XXH3_64bits(body.data(), body.size()));
  entry.insert(entry.end(), body.begin(), body.end());
  std::error_code ec;
  fs::create_directories(folder, ec);
  // An entry that cannot be written is only a later miss.
  (void)fileio::replaceFile(entryPath(folder, key), entry);
}

// ---- making one page ----------------------------------------------------

// The page's panels, found on the small picture's luma (quick, and plenty
// for gutters) and given in the full picture's pixels, each edge rounded
// outwards. Only a page of two or more panels has them.
std::vector<panels::Rect> panelsOf(const Planes& small, int fullWidth, int fullHeight) {
  const Image& y = small.y;
  const panels::GreyView view{y.pixels.data(), y.width, y.height, static_cast<std::ptrdiff_t>(y.width) * y.channels};
  std::vector<panels::Rect> found = panels::findPanels(view, panels::Direction::RightToLeft);
  if (found.size() < 2) return {};
  const auto scaled = [](int v, int to, int from, bool up) {
    const std::int64_t n = std::int64_t{v} * to;
    return static_cast<int>(up ? (n + from - 1) / from : n / from);
  };
  for (panels::Rect& r : found) {
    const int x0 = scaled(r.x, fullWidth, y.width, false), y0 = scaled(r.y, fullHeight, y.height, false);
    const int x1 = scaled(r.right(), fullWidth, y.width, true), y1 = scaled(r.bottom(), fullHeight, y.height, true);
    r = {x0, y0, x1 - x0, y1 - y0};
  }
  return found;
}

// One picture of the page, cut into tiles and encoded; false when libwebp
// fails.
bool encodeTiles(const Planes& picture, std::vector<Piece>* out, const Cancel& cancel) {
  int top = 0;
  for (int height : tileHeights(picture.height(), kTileHeight)) {
    Piece piece{picture.width(), height, {}};
    // A picture of one tile is encoded where it is, not copied first.
    piece.bytes = height == picture.height()
                      ? encodeWebp(picture, kQuality, kMethod, cancel)
                      : encodeWebp(cropPlanes(picture, top, height), kQuality, kMethod, cancel);
    if (piece.bytes.empty()) return false;
    out->push_back(std::move(piece));
    top += height;
  }
  return true;
}

struct Outcome {
  bool ok = false;
  Page page;
  std::string failure;
};

// The failure of a frame whose work a stopped build cut short.
constexpr const char* kStopped = "stopped";

std::string unreadable(const fs::path& frame) {
  return format("以下のファイルはPNG画像として読めませんでした。\n%s", frame.string().c_str());
}

// What a worker keeps from one frame to the next.
struct Scratch {
  Image source;
  Planes planes, full, small;
  std::vector<float> middle;
};

Outcome makeOne(int index, const Frame& given, bool spread, const Settings& settings, const std::string& recipe,
                Scratch& scratch) {
  Outcome outcome;
  // What the messages call the frame; the bytes come from given.file.
  const fs::path& frame = given.name.empty() ? given.file : given.name;
  const Cancel cancel{settings.stop, &settings.onStopCheck};
  const auto stopped = [&] {
    outcome.failure = kStopped;
    return outcome;
  };
  fileio::FileBytes bytes;
  bool haveBytes = false;
  const auto readFrame = [&] {
    fileio::Result<fileio::FileBytes> read = fileio::readWholeFileUnfilled(given.file);
    if (!read) {
      outcome.failure = format("%s を読めませんでした: %s", frame.string().c_str(), read.status().message().c_str());
      return false;
    }
    bytes = std::move(read).value();
    haveBytes = true;
    return true;
  };
  if (given.hash.empty() && !readFrame()) return outcome;
  // Reading a frame at the pixel limit whole takes a while of its own.
  if (cancel()) return stopped();
  const std::string key = (given.hash.empty() ? hex128(bytes) : given.hash) + " " + recipe +
                          (spread ? "; a spread" : "; a page");
  Pictures pictures;
  if (!fetchEntry(settings.cacheFolder, key, &pictures)) {
    if (!haveBytes) {
      if (!readFrame()) return outcome;
      if (cancel()) return stopped();
    }
    Image& source = scratch.source;
    switch (decodePng(bytes, &source, cancel)) {
      case ReadError::None:
        break;
      case ReadError::Stopped:
        return stopped();
      case ReadError::NotPng:
        outcome.failure = unreadable(frame);
        return outcome;
      case ReadError::TooLarge:
        outcome.failure = format("%s: この画像は大きすぎます。ウェブ版のページ画像は %lld 画素までの画像から作れます。",
                                 frame.string().c_str(), static_cast<long long>(kMaxFramePixels));
        return outcome;
    }
    bytes = {};
    pictures.spread = spread;
    // Converted to libwebp's planes once, then scaled and encoded in them:
    // half the samples of RGB to scale, and no conversion in libwebp. A grey
    // frame has no chroma to keep: without it, no tint from rounding either.
    if (!(isGreyPicture(source) ? toGreyPlanes(source, &scratch.planes, cancel)
                                : toPlanes(source, &scratch.planes, cancel))) {
      return stopped();
    }
    int w, h;
    fullPictureSize(source.width, source.height, spread, &w, &h);
    pictures.width = w;
    pictures.height = h;
    // The small picture is made from the full one, which is already
    // filtered down: fewer rows to read, and the same picture at both sizes.
    const Planes* full = &scratch.planes;
    if (w != source.width || h != source.height) {
      if (!resamplePlanes(scratch.planes, w, h, &scratch.full, &scratch.middle, cancel)) return stopped();
      full = &scratch.full;
    }
    bool encoded = encodeTiles(*full, &pictures.full, cancel);
    fitWidth(source.width, source.height, kSmallWidth, &w, &h);
    const Planes* small = full;
    if (w != full->width() || h != full->height()) {
      if (!resamplePlanes(*full, w, h, &scratch.small, &scratch.middle, cancel)) return stopped();
      small = &scratch.small;
    }
    encoded = encoded && encodeTiles(*small, &pictures.small, cancel);
    if (encoded) pictures.panels = panelsOf(*small, pictures.width, pictures.height);
    // libwebp stopped by the progress hook fails as any failure of it does.
    if (!encoded && cancel()) return stopped();
    if (!encoded) {
      outcome.failure = format("%s: ウェブ版のページ画像を作れませんでした（WebP の符号化に失敗しました）。",
                               frame.string().c_str());
      return outcome;
    }
    storeEntry(settings.cacheFolder, key, pictures);
  }

  outcome.page.width = pictures.width;
  outcome.page.height = pictures.height;
  outcome.page.spread = pictures.spread;
  outcome.page.panels = pictures.panels;
  for (bool small : {false, true}) {
    const std::vector<Piece>& pieces = small ? pictures.small : pictures.full;
    std::vector<Tile>& tiles = small ? outcome.page.small : outcome.page.full;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const Piece& piece = pieces[k];
      std::string name = std::to_string(index) + (small ? "s" : "");
      if (pieces.size() > 1) name += "-t" + std::to_string(k);
      name += "-" + hash16(piece.bytes) + ".webp";
      const fs::path file = settings.outputFolder / name;
      // A file of this name already there with these very bytes stays.
      std::error_code ec;
      const bool same = fs::file_size(file, ec) == piece.bytes.size() && !ec && [&] {
        const fileio::Result<std::vector<std::uint8_t>> present = fileio::readWholeFile(file);
        return present && *present == piece.bytes;
      }();
      if (!same) {
        if (const fileio::Status written = fileio::writeWholeFile(
                file, piece.bytes, 0666, settings.durable ? fileio::Sync::kDurable : fileio::Sync::kScratch);
            !written) {
          outcome.failure = file.string() + ": " + written.message();
          return outcome;
        }
      }
      tiles.push_back({"pages/" + name, piece.width, piece.height});
    }
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace

FrameSize pngFrameSize(const fs::path& frame) {
  fileio::ReadStream in = fileio::openForReading(frame);
  std::uint8_t head[24];
  if (!in || std::fread(head, 1, sizeof head, in.get()) != sizeof head) return {};
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return {};
  const std::uint32_t width = fileio::loadBe32(head + 16), height = fileio::loadBe32(head + 20);
  if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) return {};
  return {static_cast<int>(width), static_cast<int>(height)};
}

int usualPageWidth(const std::vector<FrameSize>& sizes) {
  std::vector<int> widths;
  for (const FrameSize& size : sizes) {
    if (size.width > 0 && size.width <= size.height) widths.push_back(size.width);
  }
  if (widths.empty()) {
    for (const FrameSize& size : sizes) {
      if (size.width > 0) widths.push_back(size.width);
    }
  }
  if (widths.empty()) return 0;
  const auto middle = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
  std::nth_element(widths.begin(), middle, widths.end());
  return *middle;
}

std::vector<bool> findSpreads(const std::vector<FrameSize>& sizes) {
  const int usual = usualPageWidth(sizes);
  std::vector<bool> spreads;
  for (const FrameSize& size : sizes) spreads.push_back(isSpread(size.width, size.height, usual));
  return spreads;
}

void fullPictureSize(int width, int height, bool spread, int* outWidth, int* outHeight) {
  fitWidth(width, height, spread ? kSpreadWidth : kFullWidth, outWidth, outHeight);
}

Result makePages(const std::vector<fs::path>& files, const Settings& settings) {
  std::vector<Frame> frames;
  for (const fs::path& file : files) frames.push_back({file, {}, {}});
  return makePages(frames, settings);
}

Result makePages(const std::vector<Frame>& frames, const Settings& settings) {
  Result result;
  std::error_code ec;
  fs::create_directories(settings.outputFolder, ec);
  const std::string recipe = recipeText();
  const int count = static_cast<int>(frames.size());
  // A spread's full picture is larger than a page's: which frames are
  // spreads is settled from all the headers before any picture is made.
  std::vector<FrameSize> sizes;
  for (const Frame& frame : frames) sizes.push_back(pngFrameSize(frame.file));
  const std::vector<bool> spreads = findSpreads(sizes);
  std::vector<Outcome> outcomes(frames.size());
  std::atomic<int> next{0};
  // The first frame that failed; frames after it are not started.
  std::atomic<int> firstFailure{count};
  const auto failedAt = [&](int i) {
    int seen = firstFailure.load();
    while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {
    }
  };
  auto work = [&] {
    if (settings.onWorkerStart) settings.onWorkerStart();
    Scratch scratch;
    while (true) {
      const int i = next.fetch_add(1);
      if (i >= count || i > firstFailure.load()) return;
      if (settings.stop && settings.stop->load()) {
        outcomes[i].failure = kStopped;
        failedAt(i);
        return;
      }
      outcomes[i] = makeOne(i, frames[i], spreads[i], settings, recipe, scratch);
      if (!outcomes[i].ok) failedAt(i);
      else if (settings.made) settings.made->fetch_add(1);
    }
  };
  const int workers = std::clamp(settings.jobs, 1, std::max(count, 1));
  std::vector<std::thread> threads;
  for (int t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();

  if (firstFailure.load() < count) {
    result.failedFrame = firstFailure.load();
    result.failure = outcomes[result.failedFrame].failure;
    return result;
  }
  result.ok = true;
  for (Outcome& outcome : outcomes) result.pages.push_back(std::move(outcome.page));
  return result;
}

namespace {

void appendTiles(std::string& out, const std::vector<Tile>& tiles) {
  out += '[';
  for (std::size_t k = 0; k < tiles.size(); ++k) {
    if (k) out += ',';
    out += "{\"src\":\"";
    for (char c : tiles[k].src) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += format("\",\"width\":%d,\"height\":%d}", tiles[k].width, tiles[k].height);
  }
  out += ']';
}

}  // namespace

std::string pagesJson(const std::vector<Page>& pages, panels::Direction direction) {
  std::string out = "[";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Page& page = pages[i];
    if (i) out += ',';
    out += format("{\"width\":%d,\"height\":%d,\"spread\":%s,\"full\":", page.width, page.height,
                  page.spread ? "true" : "false");
    appendTiles(out, page.full);
    out += ",\"small\":";
    appendTiles(out, page.small);
    if (!page.panels.empty()) {
      out += ",\"panels\":[";
      const std::vector<panels::Rect> ordered =
          page.panelsGiven ? page.panels : panels::inReadingOrder(page.panels, direction);
      for (std::size_t k = 0; k < ordered.size(); ++k) {
        const panels::Rect& r = ordered[k];
        out += format("%s[%d,%d,%d,%d]", k ? "," : "", r.x, r.y, r.width, r.height);
      }
      out += ']';
    }
    out += '}';
  }
  out += ']';
  return out;
}

fs::path defaultCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && *cache == '/') return fs::path(cache) / "brixola" / "pages";
  const fs::path home = fileio::homeFolder();
  if (!home.empty()) return home / ".cache" / "brixola" / "pages";
  return {};
}

}  // namespace webpages
