#include "builder/publish/scramble.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <vector>

#include "builder/common/probes.h"
#include "fileio/atomic_file.h"
#include "fileio/read_file.h"
#include "builder/common/text.h"

namespace builder {

void scrambleBytes(std::span<std::uint8_t> chunk) {
  if (chunk.size() < 2) return;
  const std::size_t k = chunk.back();
  for (std::size_t p = 0; p + 1 < chunk.size(); ++p) chunk[p] ^= kScrambleTable[(p % 256) + k];
}

std::int64_t chunkFileSize(WorkFolder& folder, int n) {
  (void)folder.enter();
  return fileSize(folder / chunkFileName(n));
}

int scrambleChunk(WorkFolder& folder, Desktop& desktop, int n) {
  const std::string name = chunkFileName(n);
  (void)folder.enter();
  const std::filesystem::path path = folder / name;
  std::int64_t size = fileSize(path);
  if (size < 0) {
    desktop.showMessage("NO_FILE");
    return -1;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  {
    fileio::ReadStream in = fileio::openForReading(path);
    if (!in) return -1;
    std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), in.get());
    if (got < bytes.size()) return -1;
  }
  scrambleBytes(bytes);
  // The scrambled chunk replaces the plain one only once it is whole. It is
  // still in the work folder (the publication copies it out durably).
  return fileio::writeWholeFile(path, std::span<const std::uint8_t>(bytes), 0666, fileio::Sync::kScratch) ? 0 : -1;
}

namespace {

int scrambleChunks(WorkFolder& folder, Desktop& desktop) {
  int count = 0;
  while (chunkFileSize(folder, count) > 0) ++count;
  for (int n = 0; n < count; ++n) scrambleChunk(folder, desktop, n);
  return count;
}

}  // namespace

MobileData::MobileData(ToolRuns& runs, WorkFolder& folder, Desktop& desktop)
    : runs_(runs), folder_(folder), desktop_(desktop) {
  (void)folder_.enter();
  run_ = runs_.startCommandLine("pelloc");
}

MobileData::~MobileData() { wait(); }

void MobileData::wait() {
  // The movies' runs may go on beside pelloc: only its own end is taken.
  std::string ignored;  // pelloc names what it could not write; the chunks tell
  if (run_ >= 0) runs_.waitForRun(run_, &ignored);
  run_ = -1;
}

int MobileData::finish() {
  wait();
  return scrambleChunks(folder_, desktop_);
}

int makeMobileData(ToolRuns& runs, WorkFolder& folder, Desktop& desktop) {
  return MobileData(runs, folder, desktop).finish();
}

}  // namespace builder
