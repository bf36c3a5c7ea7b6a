#include "builder/workfolder/workfolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "builder/common/build_failures.h"
#include "builder/common/text.h"
#include "builder/workfolder/data_folder.h"
#include "fileio/atomic_file.h"
#include "fileio/home_folder.h"
#include "fileio/read_file.h"
#include "imagecommon/work_folder_names.h"

namespace fs = std::filesystem;

namespace builder {
namespace {

bool globMatch(const char* name, const char* pattern) {
  // Iterative match with one back-track point for the last '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' ||
               std::tolower(static_cast<unsigned char>(*pattern)) == std::tolower(static_cast<unsigned char>(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

fs::path userFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && *value == '/') return fs::path(value) / "brixola";
  const fs::path home = fileio::homeFolder();
  return (home.empty() ? fs::path("/tmp") : home) / fallback / "brixola";
}

bool writableFolder(const fs::path& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

std::string programName() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("brixola") : exe.filename().string();
}

}  // namespace

void removeQuietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

bool matchesWildcard(const std::string& name, const std::string& pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  return globMatch(name.c_str(), pattern.c_str());
}

WorkFolder::WorkFolder(const fs::path& programFolder, Modules modules) : modules_(std::move(modules)) {
  const fs::path userWork = userFolder("XDG_CACHE_HOME", ".cache") / kWorkFolderName;
  // An installed program never writes beside itself, not even as root.
  if (installedDataFolder(programFolder).empty() && writableFolder(programFolder)) {
    path_ = programFolder / kWorkFolderName;
    settingsFolder_ = programFolder;
    // The work folder is emptied at exit: a link would empty the folder it
    // points to, and a file in its place cannot hold the tools.
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path_, ec);
    if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_directory(status))) {
      note_ = format("%s は%sなので、作業フォルダには %s を使います。", path_.string().c_str(),
                     fs::is_symlink(status) ? "シンボリックリンク" : "フォルダではない", userWork.string().c_str());
      path_ = userWork;
    }
  } else {
    path_ = userWork;
    settingsFolder_ = userFolder("XDG_CONFIG_HOME", ".config");
  }
}

WorkFolder::~WorkFolder() { unlock(); }

WorkFolder::Lock WorkFolder::lock(bool wait) {
  if (lockFd_ >= 0) return Lock::held;
  if (!enter()) return Lock::failed;
  const fs::path lockFile = path_ / kLockFileName;
  int fd = -1;
  for (;;) {
    // Close-on-exec: the tools and the browser must not inherit the lock.
    fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return Lock::failed;
    int locked;
    while ((locked = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd);
      return busy ? Lock::busy : Lock::failed;
    }
    // The holder removes the file as it leaves the folder: a lock on a file
    // that is no longer the one in the folder excludes nobody, so try again.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(lockFile.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      break;
    }
    ::close(fd);
  }
  lockFd_ = fd;
  // Who holds it, for the message of the next one who finds it held.
  const std::string holder = format("%s, process %d", programName().c_str(), static_cast<int>(::getpid()));
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] ssize_t written = ::pwrite(fd, holder.data(), holder.size(), 0);
  }
  return Lock::held;
}

std::string WorkFolder::lockHolder() const {
  fileio::ReadStream f = fileio::openForReading(path_ / kLockFileName);
  if (!f) return {};
  char buffer[256] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f.get());
  return std::string(buffer, n);
}

void WorkFolder::unlock() {
  if (lockFd_ < 0) return;
  removeQuietly(path_ / kLockFileName);
  ::close(lockFd_);
  lockFd_ = -1;
}

Status WorkFolder::enter() {
  std::error_code made;
  fs::create_directories(path_, made);
  // Only a real folder: everything in the work folder is deleted in time,
  // and through a link that would be a folder of the user's.
  std::error_code looked;
  if (fs::is_directory(fs::symlink_status(path_, looked))) return {};
  const int error = made ? made.value() : ENOTDIR;
  return Status::failure(writeFailure(path_, error), error);
}

int WorkFolder::clear(const std::string& pattern) {
  if (!enter()) return -1;
  removeQuietly(path_ / imagecommon::kMovieFileName);
  std::error_code ec;
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name != kLockFileName && matchesWildcard(name, pattern)) doomed.push_back(it->path());
  }
  for (const auto& path : doomed) {
    std::error_code ignored;
    fs::remove_all(path, ignored);  // a link is removed, never followed
  }
  return 0;
}

void WorkFolder::deleteOldMovies() {
  std::error_code ec;
  std::vector<fs::path> movies;
  for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_regular_file(kind) && matchesWildcard(it->path().filename().string(), "*.swf"))
      movies.push_back(it->path());
  }
  for (const auto& movie : movies) removeQuietly(movie);
}

Status WorkFolder::writeModule(const std::string& fileName, std::span<const std::uint8_t> bytes, bool executable) {
  // A module replaces the file of the same name only once it is whole; it
  // is written anew into each work folder, so it is not synced.
  const fs::path file = path_ / fileName;
  fileio::AtomicFile out(file, executable ? 0755 : 0666, fileio::Sync::kScratch);
  if (!out.ok()) return Status::failure("can not create modules\n" + writeFailure(file, out.error()), out.error());
  out.write(bytes);
  if (const Status written = out.commit(); !written)
    return Status::failure(fileName + "\n" + writeFailure(file, written.error()), written.error());
  return {};
}

int WorkFolder::extractModule(const Module& module, Desktop& desktop) {
  if (!module.bytes) {
    desktop.showMessage("can not open res");
    return 0;
  }
  const Status written = writeModule(module.fileName, *module.bytes, module.executable);
  if (!written) desktop.showMessage(written.message());
  return written ? 1 : 0;
}

int WorkFolder::extractModules(Desktop& desktop) {
  (void)writeModules(desktop);
  return 0;
}

bool WorkFolder::writeModules(Desktop& desktop) {
  bool all = true;
  for (const Module* module : {&modules_.loading, &modules_.nextButton, &modules_.prevButton, &modules_.segmenter,
                               &modules_.normaliser, &modules_.packer}) {
    if (extractModule(*module, desktop) == 1) continue;
    all = false;
    // A module that the folder refused (a full disk, a file in the way) has
    // been named; the next would be refused for the same cause, and one
    // message is enough. Only a module missing from the program lets the
    // rest be written.
    if (module->bytes) return false;
  }
  return all;
}

void WorkFolder::removeModules() {
  if (!enter()) return;
  for (const Module* m : {&modules_.segmenter, &modules_.nextButton, &modules_.prevButton, &modules_.loading,
                          &modules_.packer, &modules_.normaliser}) {
    if (!m->fileName.empty()) removeQuietly(path_ / m->fileName);
  }
}

bool WorkFolder::prepare(Desktop& desktop) {
  clear("*.gif");
  clear("*.png");
  clear("*.zpk");
  (void)enter();  // a folder that cannot be made fails the modules' writes, which say so
  return writeModules(desktop);
}

void WorkFolder::finish() {
  removeModules();
  clear("*.gif");
  clear("*.png");
  clear("*.zpk");
}

}  // namespace builder
