/*
 * Builds one merged file out of the layout table, the per-frame sizes and the GIF files, then
 * slices it into chunks. divToZpk drives the run: genMergeFile checks the counts and opens the
 * output, writeMerged fills it, and the finished file is read back for cutting. getTotalSize is
 * called before writing, for the chunk count in the header, and again afterwards to check the
 * result. The layout table and the GIFs must therefore be complete on disk beforehand.
 */
#include "packer/merge.h"

#include <memory>
#include <new>
#include <system_error>

#include "imagecommon/image_io.h"

namespace packer {
namespace {

// Stores the low 32 bits with the lowest byte first, whatever the host's byte order: 258 goes out
// as 02 01 00 00. Higher bits are dropped silently, so a caller has to bound the value first.
bool putLe32(std::FILE* f, std::int64_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

// Writes the merged file into an open stream; 0 or -1 after one line.
int writeMerged(const Workspace& ws, std::FILE* merge, int gifCount, int frameCount,
                const std::vector<std::int64_t>& sizeTable) {
  std::string unreadable;
  const std::int64_t total = getTotalSize(ws, gifCount, frameCount, &unreadable);
  if (total < 0) {
    ws.out << "can not read " << unreadable << "\n";
    return -1;
  }
  if (total > kMaxMergedSize) {
    ws.out << "can not write " << kMergeFile << ": " << total << " bytes is too long\n";
    return -1;
  }
  const std::int64_t layoutLength = imagecommon::getFileSize(ws.file(kLayoutFile));
  const auto writeFailed = [&] {
    ws.out << "can not write " << kMergeFile << "\n";
    return -1;
  };

  // Four 4-byte fields open the file: magic, chunk count, layout table length and frame count.
  // They are the 16 in getTotalSize, so a field added here has to be added there too.
  if (std::fwrite(kMagic, 1, 4, merge) != 4 || !putLe32(merge, chunkCount(total)) ||
      !putLe32(merge, layoutLength)) {
    return writeFailed();
  }
  ws.out << "numimg=" << frameCount << "\n";
  if (!putLe32(merge, frameCount)) return writeFailed();
  for (int f = 0; f < frameCount; ++f) {
    ws.out << "size[" << f << "]=" << sizeTable[f] << "\n";
    if (!putLe32(merge, sizeTable[f])) return writeFailed();
  }

  // Copies one input whole; a short read means the file no longer has the
  // length just written before it, and the merged file would be out of step.
  const auto copyWhole = [&](const std::string& name, std::int64_t length) {
    File src = File::open(ws.file(name), "rb");
    if (!src) {
      ws.out << "can not read " << name << "\n";
      return -1;
    }
    if (addFileBuff(merge, src.get(), length) != 0) {
      // addFileBuff gives -1 for trouble on either side, so the error flag of the output stream
      // decides which file the message names.
      if (std::ferror(merge)) return writeFailed();
      ws.out << "can not read " << name << "\n";
      return -1;
    }
    return 0;
  };

  if (copyWhole(kLayoutFile, layoutLength) != 0) return -1;
  for (int i = 0; i < gifCount; ++i) {
    const std::string name = gifName(i);
    const std::int64_t length = imagecommon::getFileSize(ws.file(name));
    if (length < 0) {
      ws.out << "can not read " << name << "\n";
      return -1;
    }
    // len counts the record as stored, the 4-byte length field included: a GIF of 100 bytes prints
    // len=104.
    ws.out << "merge=" << name << " len=" << length + 4
           << " size=" << (i < frameCount ? sizeTable[i] : 0) << "\n";
    if (!putLe32(merge, length)) return writeFailed();
    if (copyWhole(name, length) != 0) return -1;
  }
  return 0;
}

// Takes the error_code overload so that a file that can't be removed raises no exception and the
// remaining chunks still get their turn.
void removeQuietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

// Must mirror what writeMerged puts out. With a 12-byte layout table, one frame and one GIF of 100
// bytes it gives 12 + 100 + 4 + 4 + 16 = 136.
std::int64_t getTotalSize(const Workspace& ws, int gifCount, int frameCount,
                          std::string* unreadable) {
  const auto measure = [&](const std::string& name) {
    const std::int64_t size = imagecommon::getFileSize(ws.file(name));
    if (size < 0 && unreadable) *unreadable = name;
    return size;
  };
  std::int64_t total = measure(kLayoutFile);
  if (total < 0) return -1;
  for (int i = 0; i < gifCount; ++i) {
    const std::int64_t size = measure(gifName(i));
    if (size < 0) return -1;
    total += size;
  }
  return total + 4LL * frameCount + 4LL * gifCount + 16;
}

// Reads the whole length into memory before writing, so a short read leaves dst untouched. A zero
// length succeeds without a buffer, and a refused allocation comes back as -1 instead of an
// exception.
int addFileBuff(std::FILE* dst, std::FILE* src, std::int64_t length) {
  if (length < 0) return -1;
  if (length == 0) return 0;
  const auto n = static_cast<std::size_t>(length);
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[n]);
  if (!buffer) return -1;
  if (std::fread(buffer.get(), 1, n, src) != n) return -1;
  if (std::fwrite(buffer.get(), 1, n, dst) != n) return -1;
  return 0;
}

int genMergeFile(const Workspace& ws, int gifCount, int frameCount,
                 const std::vector<std::int64_t>& sizeTable) {
  // The sign of frameCount is tested first, as a negative value cast to size_t would turn huge.
  // The table may be longer than frameCount; the surplus is ignored.
  if (frameCount < 0 || static_cast<std::size_t>(frameCount) > sizeTable.size() || gifCount < 0) {
    ws.out << "can not write " << kMergeFile << ": no size for every frame\n";
    return -1;
  }
  const auto path = ws.file(kMergeFile);
  File merge = File::open(path, "wb");
  if (!merge) {
    ws.out << "can not create " << kMergeFile << "\n";
    return -1;
  }
  // Dropped unclosed, the new file is discarded and an older one stays.
  if (writeMerged(ws, merge.get(), gifCount, frameCount, sizeTable) != 0) return -1;
  if (!merge.close()) {
    ws.out << "can not write " << kMergeFile << "\n";
    return -1;
  }
  return 0;
}

int divToZpk(const Workspace& ws, int gifCount, int frameCount,
             const std::vector<std::int64_t>& sizeTable) {
  if (genMergeFile(ws, gifCount, frameCount, sizeTable) != 0) return -1;

  // The header's chunk count came from the inputs' sizes; the chunks come
  // from the merged file's. They agree only if the copy was exact.
  const std::int64_t total = imagecommon::getFileSize(ws.file(kMergeFile));
  const std::int64_t expected = getTotalSize(ws, gifCount, frameCount);
  if (total < 0 || total != expected) {
    ws.out << "can not read " << kMergeFile << "\n";
    return -1;
  }
  File merge = File::open(ws.file(kMergeFile), "rb");
  if (!merge) {
    ws.out << "can not read " << kMergeFile << "\n";
    return -1;
  }
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunkSize]);
  if (!buffer) {
    ws.out << "can not read " << kMergeFile << "\n";
    return -1;
  }

  // A partial set would be counted and published as if whole, so a failure
  // takes back every chunk this run wrote. A chunk that failed was never
  // put in place: the file of that name is an earlier one, and stays.
  std::vector<std::filesystem::path> written;
  const auto fail = [&](const char* what, const std::string& name) {
    ws.out << what << name << "\n";
    for (const auto& p : written) removeQuietly(p);
    return -1;
  };

  // A length of exactly two chunks gives a count of 3, and the third pass writes a chunk of 0
  // bytes.
  const std::int64_t count = chunkCount(total);
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string name = chunkName(static_cast<int>(i));
    File chunk = File::open(ws.file(name), "wb");
    if (!chunk) return fail("can not create ", name);
    const std::int64_t left = total - i * kChunkSize;
    const std::size_t want = static_cast<std::size_t>(left < kChunkSize ? left : kChunkSize);
    // Asks for a full chunk even when fewer bytes are due, so a merged file that has grown past
    // total shows up as got != want in the last pass.
    const std::size_t got = std::fread(buffer.get(), 1, kChunkSize, merge.get());
    if (got != want) return fail("can not read ", kMergeFile);
    ws.out << "r=" << got << "\n";
    if (std::fwrite(buffer.get(), 1, got, chunk.get()) != got || !chunk.close()) {
      return fail("can not write ", name);
    }
    written.push_back(ws.file(name));
  }
  ws.out << "total=" << expected;
  return 0;
}

}  // namespace packer
