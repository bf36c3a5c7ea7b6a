#include "builder/platform/posix_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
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

int spawnAndWait(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  if (args.empty()) return -1;
  std::vector<std::string> storage(args);
  auto argv = argvOf(storage);
  QuietActions quiet;
  if (posix_spawn_file_actions_addchdir_np(&quiet.actions, cwd.c_str()) != 0) return -1;
  pid_t pid = 0;
  if (posix_spawn(&pid, storage[0].c_str(), &quiet.actions, nullptr, argv.data(), environ) != 0) return -1;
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
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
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
  const char* browser = std::getenv("BROWSER");
  std::string program = (browser && *browser) ? browser : "xdg-open";
  return spawnDetached({program, page.string()});
}

}  // namespace builder::posix
