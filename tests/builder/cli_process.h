#pragma once
// brixola-cli as a separate process that a test can wait for with a limit,
// run beside another, or kill: its own process group (so a kill takes its
// tools too), standard output and error kept in files.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace buildertest {

class CliProcess {
 public:
  // Starts `program` with `args` in `cwd`; its output goes to files beside
  // `logBase` (logBase.out, logBase.err).
  CliProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::filesystem::path& cwd, const std::filesystem::path& logBase);
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // True once it has ended, waiting at most `seconds`.
  bool waitFor(double seconds);
  // Kills the process group with SIGKILL and reaps the process.
  void kill();
  bool running();

  int status() const { return status_; }  // exit status; -1 while running or when killed
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool ended_ = false;
  std::filesystem::path logBase_;
};

}  // namespace buildertest
