#include "builder/workfolder/session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "builder/common/text.h"
#include "builder/common/home_folder.h"
#include "fileio/read_file.h"
#include "builder/workfolder/data_folder.h"

namespace fs = std::filesystem;

namespace builder {
namespace {

fs::path userFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && *value == '/') return fs::path(value) / "brixola";
  const fs::path home = homeFolder();
  return (home.empty() ? fs::path("/tmp") : home) / fallback / "brixola";
}

bool writableFolder(const fs::path& folder) {
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string programName() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("brixola") : exe.filename().string();
}

}  // namespace

Session::Session(Platform& platform, Modules modules, std::ostream& log)
    : desktop_(&platform), tools_(&platform), options_(&platform), modules_(std::move(modules)), log_(log) {
  fs::path programFolder = platform.programFolder();
  const fs::path userWork = userFolder("XDG_CACHE_HOME", ".cache") / kWorkFolderName;
  // An installed program never writes beside itself, not even as root.
  if (installedDataFolder(programFolder).empty() && writableFolder(programFolder)) {
    workFolder_ = programFolder / kWorkFolderName;
    settingsFolder_ = programFolder;
    // The work folder is emptied at exit: a link would empty the folder it
    // points to, and a file in its place cannot hold the tools.
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(workFolder_, ec);
    if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_directory(status))) {
      workFolderNote_ = format("%s は%sなので、作業フォルダには %s を使います。", workFolder_.string().c_str(),
                               fs::is_symlink(status) ? "シンボリックリンク" : "フォルダではない",
                               userWork.string().c_str());
      workFolder_ = userWork;
    }
  } else {
    workFolder_ = userWork;
    settingsFolder_ = userFolder("XDG_CONFIG_HOME", ".config");
  }
}

Session::~Session() {
  // The lock file goes while still held, as at the end of the program: a
  // program waiting on it then finds it gone and takes a new one.
  if (lockFd_ >= 0) {
    removeQuietly(inWork(kLockFileName));
    ::close(lockFd_);
  }
}

int Session::lockWorkFolder(bool wait) {
  if (lockFd_ >= 0) return 0;
  if (enterWorkFolder() != 0) return -1;
  int fd = -1;
  for (;;) {
    // Close-on-exec: the tools and the browser must not inherit the lock.
    fd = ::open(inWork(kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return -1;
    int locked;
    while ((locked = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd);
      return busy ? 1 : -1;
    }
    // The holder removes the file as it leaves the folder: a lock on a file
    // that is no longer the one in the folder excludes nobody, so try again.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(inWork(kLockFileName).c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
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
  return 0;
}

std::string Session::lockHolder() const {
  fileio::ReadStream f = fileio::openForReading(inWork(kLockFileName));
  if (!f) return {};
  char buffer[256] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f.get());
  return std::string(buffer, n);
}

int Session::showMessage(const std::string& text) {
  desktop_->showMessage(text);
  return 0;
}

namespace {

// The words of a tool's command line, split on blanks; the tool is the one
// the build wrote into the work folder, never one found on the search path.
std::vector<std::string> commandWords(const std::string& commandLine, const Session& session) {
  std::vector<std::string> words;
  std::string word;
  for (char c : commandLine) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  if (!words.empty()) words[0] = session.inWork(words[0]).string();
  return words;
}

}  // namespace

std::string Session::runCommandLine(const std::string& commandLine) {
  auto words = commandWords(commandLine, *this);
  if (words.empty()) return {};
  std::string output;
  tools_->run(words, workFolder_, toolVariables_, &output);
  return output;
}

int Session::startCommandLine(const std::string& commandLine) {
  auto words = commandWords(commandLine, *this);
  if (words.empty()) return -1;
  return tools_->start(words, workFolder_, toolVariables_);
}

int Session::startCommandLineIn(const std::string& commandLine, const std::filesystem::path& folder) {
  auto words = commandWords(commandLine, *this);
  if (words.empty()) return -1;
  return tools_->start(words, folder, toolVariables_);
}

int Session::waitForCommand(std::string* output) {
  if (!endedRuns_.empty()) {
    auto first = endedRuns_.begin();
    const int run = first->first;
    *output = std::move(first->second);
    endedRuns_.erase(first);
    return run;
  }
  return tools_->wait(output);
}

int Session::waitForRun(int run, std::string* output) {
  for (;;) {
    if (auto kept = endedRuns_.find(run); kept != endedRuns_.end()) {
      *output = std::move(kept->second);
      endedRuns_.erase(kept);
      return run;
    }
    std::string said;
    const int ended = tools_->wait(&said);
    if (ended < 0) return -1;
    if (ended == run) {
      *output = std::move(said);
      return run;
    }
    endedRuns_[ended] = std::move(said);
  }
}

int Session::jobs() const {
  if (jobs_ > 0) return jobs_;
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

int Session::recordProducedFiles(const std::vector<std::string>& names) {
  producedFiles_ = names;
  return 0;
}

void Session::deleteProducedFiles() {
  if (enterWorkFolder() == 0) {
    for (const auto& name : producedFiles_) removeQuietly(inWork(name));
  }
  producedFiles_.clear();
}

int Session::startProgram() {
  producedFiles_.clear();
  startSeed_ = static_cast<std::int32_t>(std::time(nullptr));
  if (!workFolderNote_.empty()) {
    showMessage(workFolderNote_);
    workFolderNote_.clear();
  }
  if (enterWorkFolder() != 0) return -1;
  std::error_code ec;
  std::vector<fs::path> movies;
  for (fs::directory_iterator it(workFolder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_regular_file(kind) && matchesWildcard(it->path().filename().string(), "*.swf"))
      movies.push_back(it->path());
  }
  for (const auto& movie : movies) removeQuietly(movie);
  return 0;
}

int Session::endProgram() {
  deleteProducedFiles();
  clearWorkFiles("*.*");
  // The folder is left empty: the lock file goes last, while still held.
  if (lockFd_ >= 0) {
    removeQuietly(inWork(kLockFileName));
    ::close(lockFd_);
    lockFd_ = -1;
  }
  return 0;
}

}  // namespace builder
