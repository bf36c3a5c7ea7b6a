#pragma once
// One program of ours at a time in a publish folder's staging folder and
// switch: an advisory lock (flock) on the publish folder itself, so that a
// running publication's staging folder is never taken for what a killed
// one left, and no lock file is left in a folder that is uploaded as it is.
// The system drops the lock with its holder, however that ends.

#include <chrono>
#include <filesystem>
#include <functional>

namespace builder {

class PublishFolderLock {
 public:
  enum class State {
    kHeld,
    kBusy,       // another program of ours held it all the time it was tried
    kUnlockable, // the file system has no locks (or the folder cannot be
                 // opened): the holder goes on as if it held it
  };
  // Tries to take the lock of `publishFolder` until `wait` has passed;
  // `waiting` (when given) is called once, when the first try finds it held.
  PublishFolderLock(const std::filesystem::path& publishFolder, std::chrono::milliseconds wait,
                    const std::function<void()>& waiting = {});
  ~PublishFolderLock();
  PublishFolderLock(const PublishFolderLock&) = delete;
  PublishFolderLock& operator=(const PublishFolderLock&) = delete;

  State state() const { return state_; }
  bool busy() const { return state_ == State::kBusy; }

 private:
  int fd_ = -1;
  State state_ = State::kUnlockable;
};

}  // namespace builder
