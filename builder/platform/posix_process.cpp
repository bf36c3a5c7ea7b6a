#include "builder/platform/posix_process.h"

#include <fcntl.h>
#include <spawn.h>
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

}  // namespace

int spawnAndWait(const std::vector<std::string>& args, const std::filesystem::path& cwd, std::string* output) {
  if (args.empty()) return -1;
  std::vector<std::string> storage(args);
  auto argv = argvOf(storage);
  QuietActions quiet;
  if (posix_spawn_file_actions_addchdir_np(&quiet.actions, cwd.c_str()) != 0) return -1;
  int pipeFds[2] = {-1, -1};
  if (output) {
    output->clear();
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    // The tool's standard output goes into the pipe instead of /dev/null.
    posix_spawn_file_actions_adddup2(&quiet.actions, pipeFds[1], STDOUT_FILENO);
  }
  pid_t pid = 0;
  const int started = posix_spawn(&pid, storage[0].c_str(), &quiet.actions, nullptr, argv.data(), environ);
  if (output) {
    ::close(pipeFds[1]);
    if (started == 0) {
      // Read to the end, so the tool never blocks on a full pipe; keep the start.
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const std::size_t room = kMaxToolOutput - std::min(kMaxToolOutput, output->size());
        output->append(buffer, std::min(room, static_cast<std::size_t>(n)));
      }
    }
    ::close(pipeFds[0]);
  }
  if (started != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  return 0;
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
