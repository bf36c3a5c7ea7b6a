#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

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

// An open stream, closed when it goes unless close() was called first.
class File {
 public:
  File() = default;
  explicit File(std::FILE* f) : f_(f) {}
  static File open(const std::filesystem::path& path, const char* mode) {
    return File(std::fopen(path.c_str(), mode));
  }

  std::FILE* get() const { return f_.get(); }
  explicit operator bool() const { return f_ != nullptr; }

  // Closes the stream and tells whether everything written reached the file:
  // buffered bytes are only written here, so a full disk shows up now.
  bool close() {
    std::FILE* f = f_.release();
    if (!f) return false;
    const bool failed = std::ferror(f) != 0;
    return std::fclose(f) == 0 && !failed;
  }

 private:
  std::unique_ptr<std::FILE, FileCloser> f_;
};

}  // namespace packer
