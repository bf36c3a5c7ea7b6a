/*
 * Stores each compressed bitmap in a file of its own, as a run of little-endian 32-bit numbers and
 * byte strings preceded by their length. keep builds the record and its checksum; find reads the
 * fields back in the same order, checks the record and compares the stored picture and build with
 * those wanted. Both take the file name from entryPath. A change to the field order must be made
 * in keep and find together, with a new mark so that older entries are turned down.
 */
#include "segmenter/picture_cache.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <elf.h>
#include <link.h>
#endif

#include "fileio/atomic_file.h"
#include "fileio/read_file.h"

namespace fs = std::filesystem;

namespace segmenter {
namespace {

// An entry: this mark, the CRC-32 of all that follows, the build's size and
// ID, the picture's size and bytes (together the entry's key), then width,
// height, alpha, format, table size, the zlib stream's size and the stream.
constexpr char kMark[8] = {'B', 'X', 'P', 'I', 'C', 'T', '0', '2'};

// Lowest byte first on any machine: 258 is written as 2, 1, 0, 0. Reader::u32 undoes this.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Reads from an entry, refusing to read past its end.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  // Once false it stays false, so a caller can read a whole row of fields and test it once at the
  // end.
  bool ok = true;
  std::uint32_t u32() {
    if (bytes.size() - at < 4) {
      ok = false;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{bytes[at++]} << (8 * i);
    return v;
  }
  std::span<const std::uint8_t> take(std::size_t n) {
    // Compares with what is left rather than adding n to at, so a huge length from a damaged entry
    // cannot overflow the sum. at never passes the end, so the subtraction cannot wrap either.
    if (bytes.size() - at < n) {
      ok = false;
      return {};
    }
    auto part = bytes.subspan(at, n);
    at += n;
    return part;
  }
};

std::uint32_t crcOf(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace

// Searches the note segments of the running program as they lie in memory. The callback returns 1
// whether or not it finds an ID, which ends the walk after the first object, so a shared library's
// ID is never taken for the program's.
std::string ownBuildId() {
#if defined(__linux__)
  std::string id;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) -> int {
        auto* out = static_cast<std::string*>(data);
        // The first object is the program itself.
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& header = info->dlpi_phdr[i];
          if (header.p_type != PT_NOTE) continue;
          // p_vaddr is relative to where the program was loaded, so the load address is added.
          const auto* p = reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + header.p_vaddr);
          const std::uint8_t* end = p + header.p_memsz;
          while (end - p >= static_cast<std::ptrdiff_t>(sizeof(ElfW(Nhdr)))) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const std::uint8_t* name = p + sizeof(ElfW(Nhdr));
            // Name and descriptor are both padded to a multiple of four bytes: a length of 5 takes
            // up 8. The unpadded length would put the next note at the wrong place.
            const std::uint8_t* desc = name + ((note->n_namesz + 3) & ~3u);
            // The length 4 counts the zero byte that ends "GNU".
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
              static const char kHex[] = "0123456789abcdef";
              for (std::uint32_t k = 0; k < note->n_descsz; ++k) {
                *out += kHex[desc[k] >> 4];
                *out += kHex[desc[k] & 15];
              }
              return 1;
            }
            p = desc + ((note->n_descsz + 3) & ~3u);
          }
        }
        return 1;
      },
      &id);
  return id;
#else
  return {};
#endif
}

PictureCache::PictureCache(fs::path folder, std::string build) : folder_(std::move(folder)), build_(std::move(build)) {
  // Without a build ID, entries of different builds could not be told apart. Clearing the folder
  // is what turns the cache off, since enabled() looks at nothing else.
  if (build_.empty()) folder_.clear();
}

PictureCache PictureCache::fromEnvironment() {
  const char* folder = std::getenv(kPictureCacheVariable);
  if (!folder || !*folder) return PictureCache({}, {});
  return PictureCache(folder, ownBuildId());
}

fs::path PictureCache::entryPath(std::span<const std::uint8_t> picture) const {
  // FNV-1a only names the entry; a hit is decided by the bytes themselves.
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint8_t b : picture) hash = (hash ^ b) * 1099511628211ull;
  // The longest name is a dash, 16 digits, a dash, 16 digits for a 64-bit size and the closing
  // zero: 35 characters.
  char name[40];
  std::snprintf(name, sizeof name, "-%016llx-%zx", static_cast<unsigned long long>(hash), picture.size());
  // Builds that share their first 16 characters share names too, which is why find compares the
  // full ID.
  return folder_ / (build_.substr(0, 16) + name + kPictureEntryExtension);
}

std::shared_ptr<swf::Bitmap> PictureCache::find(std::span<const std::uint8_t> picture) const {
  if (!enabled()) return nullptr;
  const fs::path path = entryPath(picture);
  const fileio::Result<std::vector<std::uint8_t>> read = fileio::readWholeFileAtMost(path, kPictureCacheLimit);
  if (!read && read.status().error() == EFBIG) {
    std::error_code ec;
    fs::remove(path, ec);
  }
  // A file that is absent or cannot be read is a plain miss, and nothing is removed here.
  if (!read || read->empty()) return nullptr;
  const std::vector<std::uint8_t>& entry = *read;
  Reader in{entry};
  const auto mark = in.take(sizeof kMark);
  const std::uint32_t crc = in.u32();
  // in.ok must be tested first: a file shorter than the mark leaves an empty span that memcmp must
  // not read. The checksum starts at byte 12, after the 8-byte mark and the CRC itself.
  const bool sound = in.ok && std::memcmp(mark.data(), kMark, sizeof kMark) == 0 &&
                     crcOf(std::span(entry).subspan(in.at)) == crc;
  const auto build = sound ? in.take(in.u32()) : std::span<const std::uint8_t>();
  const auto source = sound ? in.take(in.u32()) : std::span<const std::uint8_t>();
  const std::uint32_t width = in.u32(), height = in.u32(), alpha = in.u32(), format = in.u32(),
                      tableSize = in.u32();
  const auto zlibData = in.take(in.u32());
  // in.at must land exactly on the end, so bytes left over count as damage too. The limits on
  // width, height and format keep the narrowing casts below from changing a value.
  if (!sound || !in.ok || in.at != entry.size() || width > 0xFFFF || height > 0xFFFF || format > 0xFF) {
    std::error_code ec;
    fs::remove(path, ec);
    return nullptr;
  }
  // Another picture whose bytes share the name, or an entry of another
  // build under this build's name, is simply not this one.
  if (!std::equal(source.begin(), source.end(), picture.begin(), picture.end()) ||
      !std::equal(build.begin(), build.end(), build_.begin(), build_.end())) {
    // The entry stays, as it is intact and may still serve the other picture or build.
    return nullptr;
  }
  // Used now: the entry's time orders the trimming.
  std::error_code ec;
  // An error here is ignored: the hit still stands, and the entry merely keeps its older place in
  // the trimming order.
  fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
  return swf::Bitmap::fromParts(0, static_cast<int>(width), static_cast<int>(height), alpha != 0,
                                static_cast<std::uint8_t>(format), static_cast<int>(tableSize),
                                std::vector<std::uint8_t>(zlibData.begin(), zlibData.end()));
}

void PictureCache::keep(std::span<const std::uint8_t> picture, const swf::Bitmap& bitmap) const {
  if (!enabled()) return;
  std::vector<std::uint8_t> body;
  // From here on the fields must follow the order in which find reads them.
  put32(body, static_cast<std::uint32_t>(build_.size()));
  body.insert(body.end(), build_.begin(), build_.end());
  put32(body, static_cast<std::uint32_t>(picture.size()));
  body.insert(body.end(), picture.begin(), picture.end());
  for (int v : {bitmap.width(), bitmap.height(), bitmap.hasAlpha() ? 1 : 0, int{bitmap.format()}, bitmap.tableSize()}) {
    put32(body, static_cast<std::uint32_t>(v));
  }
  put32(body, static_cast<std::uint32_t>(bitmap.zlibData().size()));
  body.insert(body.end(), bitmap.zlibData().begin(), bitmap.zlibData().end());

  std::vector<std::uint8_t> entry(kMark, kMark + sizeof kMark);
  // The checksum covers the whole body, so the body has to be complete before the entry's head is
  // written.
  put32(entry, crcOf(body));
  entry.insert(entry.end(), body.begin(), body.end());

  // A folder that already exists is no error, and the result is not looked at: if the folder is
  // missing, the write below fails.
  std::error_code ec;
  fs::create_directories(folder_, ec);
  // An entry that cannot be written is only a later miss.
  (void)fileio::replaceFile(entryPath(picture), entry);
}

}  // namespace segmenter
