#include "builder/publish/publish_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace builder {

namespace {

// Often enough that a waiting publication follows the one before it at
// once, seldom enough to cost nothing while it waits.
constexpr std::chrono::milliseconds kRetryStep{20};

}  // namespace

PublishFolderLock::PublishFolderLock(const std::filesystem::path& publishFolder, std::chrono::milliseconds wait,
                                     const std::function<void()>& waiting) {
  // Close-on-exec: the tools a publication starts must not keep the
  // folder locked after it ends.
  fd_ = ::open(publishFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  const auto until = std::chrono::steady_clock::now() + wait;
  bool told = false;
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      state_ = State::kHeld;
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) break;
    if (std::chrono::steady_clock::now() >= until) {
      state_ = State::kBusy;
      break;
    }
    if (!told && waiting) waiting();
    told = true;
    std::this_thread::sleep_for(kRetryStep);
  }
  ::close(fd_);
  fd_ = -1;
}

PublishFolderLock::~PublishFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace builder
