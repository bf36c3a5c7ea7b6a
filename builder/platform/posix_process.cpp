#include "builder/platform/posix_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

extern char** environ;

namespace builder::posix {
namespace {

std::vector<char*> argvOf(std::vector<std::string>& storage) {
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

// File actions that put the child's standard streams on /dev/null.
struct QuietActions {
  posix_spawn_file_actions_t actions{};
  QuietActions() {
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  ~QuietActions() { posix_spawn_file_actions_destroy(&actions); }
  QuietActions(const QuietActions&) = delete;
  QuietActions& operator=(const QuietActions&) = delete;
};

// The environment of the tools: this program's, with glibc's allocator told
// to keep 64 MiB spare at the top of the heap and to back it with huge
// pages. A tool allocates a scan of several megabytes row by row in a fresh
// process, where every first touch of a 4 KiB page is a fault: this turns
// some 3800 faults per scan into a few hundred. Settings the user put in
// GLIBC_TUNABLES come after ours and win.
class ToolEnvironment {
 public:
  explicit ToolEnvironment(const ToolVariables& variables) {
    std::string tunables = std::string("GLIBC_TUNABLES=") + kToolTunables;
    const auto given = [&](const std::string& entry) {
      const std::size_t name = entry.find('=');
      for (const auto& variable : variables) {
        if (variable.compare(0, variable.find('='), entry, 0, name) == 0) return true;
      }
      return false;
    };
    for (char** e = environ; e && *e; ++e) {
      std::string entry = *e;
      if (given(entry)) continue;
      if (entry.rfind("GLIBC_TUNABLES=", 0) == 0) {
        if (entry.size() > 15) tunables += ":" + entry.substr(15);
      } else {
        entries_.push_back(std::move(entry));
      }
    }
    entries_.push_back(std::move(tunables));
    entries_.insert(entries_.end(), variables.begin(), variables.end());
    for (auto& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// Starts args[0] quietly in `cwd`, its standard output on `stdoutFd` when
// that is not -1: its process id, or -1.
pid_t spawnQuiet(const std::vector<std::string>& args, const std::filesystem::path& cwd, int stdoutFd,
                 const ToolVariables& variables) {
  if (args.empty()) return -1;
  std::vector<std::string> storage(args);
  auto argv = argvOf(storage);
  QuietActions quiet;
  if (posix_spawn_file_actions_addchdir_np(&quiet.actions, cwd.c_str()) != 0) return -1;
  if (stdoutFd >= 0 && posix_spawn_file_actions_adddup2(&quiet.actions, stdoutFd, STDOUT_FILENO) != 0) return -1;
  // Made at each start: the program may change its environment meanwhile.
  const ToolEnvironment environment(variables);
  pid_t pid = 0;
  if (posix_spawn(&pid, storage[0].c_str(), &quiet.actions, nullptr, argv.data(), environment.get()) != 0) return -1;
  return pid;
}

void reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
}

// Reads what is waiting in `fd` into `output`, keeping its first
// kMaxToolOutput bytes and dropping the rest, so a tool never blocks on a
// full pipe. False at the end of the stream or on an error.
bool drain(int fd, std::string& output) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    const std::size_t room = kMaxToolOutput - std::min(kMaxToolOutput, output.size());
    output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  }
}

}  // namespace

int spawnAndWait(const std::vector<std::string>& args, const std::filesystem::path& cwd, std::string* output,
                 const ToolVariables& variables) {
  int pipeFds[2] = {-1, -1};
  if (output) {
    output->clear();
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  }
  pid_t pid = spawnQuiet(args, cwd, pipeFds[1], variables);
  if (output) {
    ::close(pipeFds[1]);
    // Read to the end (blocking), then reap.
    if (pid >= 0) while (drain(pipeFds[0], *output)) {}
    ::close(pipeFds[0]);
  }
  if (pid < 0) return -1;
  reap(pid);
  return 0;
}

ChildRuns::~ChildRuns() {
  while (waitAny() >= 0) {
  }
}

int ChildRuns::start(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                     const ToolVariables& variables) {
  int pipeFds[2] = {-1, -1};
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  pid_t pid = spawnQuiet(args, cwd, pipeFds[1], variables);
  ::close(pipeFds[1]);
  if (pid < 0) {
    ::close(pipeFds[0]);
    return -1;
  }
  // A process descriptor lets poll() wait for whichever child ends first
  // without reaping children that others started (the browser's launcher,
  // a toolkit's own processes), as waitpid(-1) would.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  try {
    runs_.push_back({next_, pid, pidfd < 0 ? -1 : pidfd, pipeFds[0], std::string()});
  } catch (...) {
    reap(pid);
    if (pidfd >= 0) ::close(pidfd);
    ::close(pipeFds[0]);
    throw;
  }
  return next_++;
}

int ChildRuns::waitAny(std::string* output) {
  if (runs_.empty()) return -1;
  for (;;) {
    std::vector<pollfd> fds;
    bool polled = false;
    for (const Run& run : runs_) {
      if (run.pidfd >= 0) {
        fds.push_back({run.pidfd, POLLIN, 0});
      } else {
        polled = true;
      }
      // The tools' output is read as it comes, so none blocks on its pipe.
      if (run.outFd >= 0) fds.push_back({run.outFd, POLLIN, 0});
    }
    // Without descriptors for all, look again every few milliseconds.
    const int timeout = polled ? 2 : -1;
    bool slept = false;
    if (!fds.empty()) slept = ::poll(fds.data(), fds.size(), timeout) >= 0 || errno == EINTR;
    for (Run& run : runs_) {
      if (run.outFd >= 0 && !drain(run.outFd, run.output)) {
        ::close(run.outFd);
        run.outFd = -1;
      }
    }
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      Run& run = runs_[i];
      int status = 0;
      pid_t ended = ::waitpid(run.pid, &status, WNOHANG);
      if (ended == 0) continue;
      if (ended < 0 && errno == EINTR) continue;
      // Ended, or no longer ours to wait for: take what is left in its pipe.
      if (run.pidfd >= 0) ::close(run.pidfd);
      if (run.outFd >= 0) {
        drain(run.outFd, run.output);
        ::close(run.outFd);
      }
      const int number = run.number;
      if (output) *output = std::move(run.output);
      runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i));
      return number;
    }
    if (!slept) sleepMilliseconds(2);
  }
}

int spawnDetached(const std::vector<std::string>& args) {
  if (args.empty()) return -1;
  std::vector<std::string> storage(args);
  auto argv = argvOf(storage);
  QuietActions quiet;
  pid_t pid = 0;
  if (posix_spawnp(&pid, storage[0].c_str(), &quiet.actions, nullptr, argv.data(), environ) != 0) return -1;
  // Reap the launcher without blocking the caller: a browser may live on.
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the finished launcher stays a zombie until we exit.
  }
  return 0;
}

std::filesystem::path executableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

void sleepMilliseconds(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int openInBrowser(const std::filesystem::path& page) {
  // $BROWSER is a list of commands separated by ':', each split on blanks
  // (never by a shell), "%s" standing for the page, else the page goes last.
  const char* browser = std::getenv("BROWSER");
  std::string list = (browser && *browser) ? browser : "";
  std::size_t from = 0;
  while (from <= list.size() && !list.empty()) {
    std::size_t to = list.find(':', from);
    if (to == std::string::npos) to = list.size();
    std::vector<std::string> args;
    bool placed = false;
    std::size_t at = from;
    while (at < to) {
      std::size_t end = list.find(' ', at);
      if (end == std::string::npos || end > to) end = to;
      std::string word = list.substr(at, end - at);
      if (!word.empty()) {
        if (word == "%s") {
          word = page.string();
          placed = true;
        }
        args.push_back(word);
      }
      at = end + 1;
    }
    if (!args.empty()) {
      if (!placed) args.push_back(page.string());
      if (spawnDetached(args) == 0) return 0;
    }
    from = to + 1;
  }
  return spawnDetached({"xdg-open", page.string()});
}

}  // namespace builder::posix
