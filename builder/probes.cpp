#include "builder/probes.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

namespace builder {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// "r+b" asks for write access as well: read-only files are refused, as the
// builder has always done.
File openForUpdate(const std::filesystem::path& path) {
  if (path.empty()) return nullptr;
  return File(std::fopen(path.c_str(), "r+b"));
}

std::int64_t sizeOfOpen(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  return size;
}

}  // namespace

std::int64_t fileSize(const std::filesystem::path& path) {
  File f = openForUpdate(path);
  if (!f) return -1;
  return sizeOfOpen(f.get());
}

int fileByteSum(const std::filesystem::path& path, std::ostream& log) {
  File f = openForUpdate(path);
  if (!f) return -1;
  std::int64_t size = sizeOfOpen(f.get());
  if (size < 0) return -1;
  // Read in blocks and reduce as we go: the total stays small however large
  // the file is, and the remainder is the same as of the full sum.
  std::vector<unsigned char> block(64 * 1024);
  std::int64_t left = size;
  std::uint32_t sum = 0;
  while (left > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
    std::size_t got = std::fread(block.data(), 1, want, f.get());
    if (got < want) {
      log << "can not read png buffer\n";
      return -1;
    }
    std::uint64_t part = sum;
    for (std::size_t i = 0; i < got; ++i) part += block[i];
    sum = static_cast<std::uint32_t>(part % 9999);
    left -= static_cast<std::int64_t>(got);
  }
  return static_cast<int>(sum);
}

int readPngSize(const std::filesystem::path& path, int& width, int& height, std::ostream& log) {
  File f = openForUpdate(path);
  if (!f) return -1;
  unsigned char head[64];
  if (std::fread(head, 1, sizeof head, f.get()) < sizeof head) {
    log << "can not read png buffer\n";
    return -1;
  }
  auto be32 = [&](int at) {
    std::uint32_t v = (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
                      (std::uint32_t{head[at + 2]} << 8) | std::uint32_t{head[at + 3]};
    return static_cast<int>(v);
  };
  int w = be32(16);
  int h = be32(20);
  log << "file:" << path.string() << " width:" << w << " height:" << h << "\n";
  height = h;
  width = w;
  return 0;
}

int isPngFile(const std::filesystem::path& path) {
  File f = openForUpdate(path);
  if (!f) return -1;
  unsigned char head[8] = {};
  std::size_t got = std::fread(head, 1, sizeof head, f.get());
  if (got < 4) return -1;
  return (head[1] == 0x50 && head[2] == 0x4E && head[3] == 0x47) ? 0 : -1;
}

int copyWholeFile(const std::filesystem::path& destination, const std::filesystem::path& source) {
  std::vector<unsigned char> content;
  {
    File in = openForUpdate(source);
    if (!in) return 1;
    std::int64_t size = sizeOfOpen(in.get());
    if (size < 0) return 1;
    try {
      content.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
      return -1;
    }
    // A short read would silently publish a truncated movie.
    if (std::fread(content.data(), 1, content.size(), in.get()) != content.size()) return -1;
  }  // the source is closed before the destination is opened: a copy onto itself is harmless
  std::FILE* out = std::fopen(destination.c_str(), "w+b");
  if (!out) return -1;
  bool whole = content.empty() || std::fwrite(content.data(), 1, content.size(), out) == content.size();
  // A full disk shows only at the write or the close; report it, never a copy that is not whole.
  if (std::fclose(out) != 0) whole = false;
  return whole ? 0 : -1;
}

}  // namespace builder
