/*
 * Mounts a tmpfs of limited size for as long as its object lives, and can fill a file system until
 * writes fail.
 */
#include "support/small_fs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace testsupport {

SmallFileSystem::SmallFileSystem(std::size_t kibibytes) {
  if (::geteuid() != 0) {
    why_ = "a small file system needs root to mount it";
    return;
  }
  const std::string options = "size=" + std::to_string(kibibytes) + "k";
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
    why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
  // Runs before dir_ is destroyed, so the folder is unmounted before it is removed. MNT_DETACH
  // works even while files are open.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

void fillUp(const std::filesystem::path& folder) {
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::vector<char> block(4096, 'F');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // A whole block may no longer fit, so the rest is filled byte by byte.
  while (::write(fd, block.data(), 1) > 0) {  // the last bytes
  }
  ::close(fd);
}

}  // namespace testsupport
