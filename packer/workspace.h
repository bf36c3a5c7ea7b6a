#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "fileio/atomic_file.h"
#include "packer/format.h"

namespace packer {

// Where pelloc works and where its diagnostics go. The tool itself runs with
// an empty folder, which names files in the current directory as bare names.
struct Workspace {
  std::filesystem::path dir;
  std::ostream& out;

  std::filesystem::path file(const std::string& name) const { return dir / name; }
};

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// An open stream. One opened for reading is an ordinary file; one opened for
// writing is written under a temporary name and takes the file's place only
// at close(), so a failed or abandoned write leaves the old file as it was.
class File {
 public:
  File() = default;
  static File open(const std::filesystem::path& path, const char* mode);

  std::FILE* get() const { return written_ ? written_->stream() : read_.get(); }
  explicit operator bool() const { return get() != nullptr; }

  // Closes the stream and tells whether everything written reached the file:
  // buffered bytes are only written here, so a full disk shows up now.
  bool close();

 private:
  std::unique_ptr<std::FILE, FileCloser> read_;
  std::unique_ptr<fileio::AtomicFile> written_;
};

}  // namespace packer
