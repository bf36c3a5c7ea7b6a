/*
 * Starts a program in a forked child with its output in two files, and follows it by polling. The
 * child is reaped once, either by running(), which waitFor() calls in a loop, or by kill(). ended_
 * records this, so that no later call signals or waits for a process number that the system may
 * have given to another process.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace buildertest {

CliProcess::CliProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& cwd, const std::filesystem::path& logBase)
    : logBase_(logBase) {
  std::vector<std::string> storage{program.string()};
  storage.insert(storage.end(), args.begin(), args.end());
  const std::string out = logBase.string() + ".out";
  const std::string err = logBase.string() + ".err";
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    // 127 is also the status when execv fails, so a test sees a failed start as an ordinary exit
    // with 127.
    if (o < 0 || e < 0 || in < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    std::vector<char*> argv;
    // The pointers lead into `storage`, which must not change before execv.
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid_ > 0) ::setpgid(pid_, pid_);  // also from here, so a kill at once finds the group
}

CliProcess::~CliProcess() {
  if (!ended_ && pid_ > 0) kill();
}

bool CliProcess::running() {
  if (ended_ || pid_ <= 0) return false;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    ended_ = true;
    // A child ended by a signal has no exit status and gets -1.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

bool CliProcess::waitFor(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (running()) {
    // Checked after running(), so even a limit of 0 looks at the child once.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void CliProcess::kill() {
  if (ended_ || pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ended_ = true;
  status_ = -1;
}

std::string CliProcess::out() const {
  auto bytes = testsupport::readBytes(logBase_.string() + ".out");
  return {bytes.begin(), bytes.end()};
}

std::string CliProcess::err() const {
  auto bytes = testsupport::readBytes(logBase_.string() + ".err");
  return {bytes.begin(), bytes.end()};
}

}  // namespace buildertest
