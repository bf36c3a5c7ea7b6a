#include "packer/workspace.h"

namespace packer {

File File::open(const std::filesystem::path& path, const char* mode) {
  File file;
  if (mode[0] == 'w') {
    // Everything pelloc writes is in its work folder, which a crash makes
    // scrap: written whole, never synced.
    auto written = std::make_unique<fileio::AtomicFile>(path, 0666, fileio::Sync::kScratch);
    if (written->ok()) file.written_ = std::move(written);
  } else {
    file.read_.reset(std::fopen(path.c_str(), mode));
  }
  return file;
}

bool File::close() {
  if (written_) {
    const bool whole = written_->commit().ok();
    written_.reset();
    return whole;
  }
  std::FILE* f = read_.release();
  if (!f) return false;
  const bool failed = std::ferror(f) != 0;
  return std::fclose(f) == 0 && !failed;
}

}  // namespace packer
