/*
 * Gives tests their own folders, whole-file reading and writing, and a way to run a program and
 * collect its output, status and running time. runMeasured goes through runTool as well, but
 * starts a helper that runs the program and leaves its memory and CPU figures in a report file.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& tag) {
  // The process id keeps parallel test processes apart, and the atomic counter keeps folders
  // within one process apart.
  static std::atomic<int> counter{0};
  fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path candidate = base / (tag + "-" + std::to_string(getpid()) + "-" +
                                 std::to_string(counter++));
    std::error_code ec;
    // Gives false when the folder already exists, for example left by an earlier process with the
    // same id; the next number is tried then.
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // Errors go into ec because a destructor must not throw.
  std::error_code ec;
  // Tests may leave read-only entries behind; give write rights back first.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::vector<std::uint8_t> readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

ToolRun runTool(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd) {
  ToolRun result;
  int pipefd[2];
  if (pipe(pipefd) != 0) return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is captured; standard error stays that of the test. The copy has to be
  // made before the original descriptor is closed.
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  posix_spawn_file_actions_addclose(&actions, pipefd[1]);
  // Changes the folder in the child only, so the test's own working directory stays as it is.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> storage;
  storage.push_back(program.string());
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once storage is complete, because a growing vector may move its
  // strings.
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds the write end open, the read loop below would never see the end of the
  // output.
  close(pipefd[1]);
  if (rc != 0) {
    close(pipefd[0]);
    return result;
  }
  // The output is read to its end before waitpid; a child with more output than the pipe holds
  // would otherwise block and never exit.
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A program killed by a signal has no exit status and gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ToolRun runMeasured(const fs::path& helper, const fs::path& program, const std::vector<std::string>& args,
                    const fs::path& cwd) {
  static std::atomic<int> counter{0};
  const fs::path report = fs::temp_directory_path() /
                          ("peak-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".txt");
  // The helper starts in cwd, where a relative program path would no longer lead to the same file.
  std::vector<std::string> all = {report.string(), fs::absolute(program).string()};
  all.insert(all.end(), args.begin(), args.end());
  // The status is the program's, passed on by the helper, while seconds also includes the helper's
  // own time.
  ToolRun run = runTool(helper, all, cwd);
  std::ifstream in(report);
  in >> run.peakKiB >> run.cpuSeconds;
  std::error_code ec;
  fs::remove(report, ec);
  return run;
}

}  // namespace testsupport
