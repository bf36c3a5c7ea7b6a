#pragma once
// A small file system of its own, to see what a full disk does: a tmpfs of
// a given size mounted on a fresh folder, unmounted when the object goes.
// Mounting needs root; without it, mounted() is false and why() says so.

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace testsupport {

class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::size_t kibibytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_.path() / name; }

 private:
  TempDir dir_{"small-fs"};
  bool mounted_ = false;
  std::string why_;
};

// Fills the file system that holds `folder` to its last byte.
void fillUp(const std::filesystem::path& folder);

}  // namespace testsupport
