#pragma once
// Process and folder services of a POSIX system, shared by brixola-cli and
// the Qt window.

#include <filesystem>
#include <string>
#include <vector>

#include "builder/platform/tool_runner.h"

namespace builder::posix {

// glibc allocator settings handed to the tools (see posix_process.cpp).
inline constexpr const char* kToolTunables = "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=67108864";

// Starts args[0] (a path) with the rest as arguments, without a shell, in
// `cwd`, with standard input and error on /dev/null and the allocator
// settings kToolTunables and `variables` in its environment, and waits for it to end.
// Standard output goes to /dev/null too, or, when `output` is given, its
// first kMaxToolOutput bytes are kept there. 0 when the child ran, -1 when
// it could not be started.
inline constexpr std::size_t kMaxToolOutput = 4096;
int spawnAndWait(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                 std::string* output = nullptr, const ToolVariables& variables = {});

// Children started side by side and waited for one at a time.
class ChildRuns {
 public:
  ChildRuns() = default;
  ChildRuns(const ChildRuns&) = delete;
  ChildRuns& operator=(const ChildRuns&) = delete;
  // Waits for the children still running.
  ~ChildRuns();

  // Starts a child as spawnAndWait does without waiting for it, its
  // standard output kept: a number for the run, or -1 when it could not be
  // started.
  int start(const std::vector<std::string>& args, const std::filesystem::path& cwd,
            const ToolVariables& variables = {});
  // Waits until one of the started children has ended: its number, or -1
  // when none is running. `output`, when given, receives the first
  // kMaxToolOutput bytes of what that child wrote on standard output.
  int waitAny(std::string* output = nullptr);
  int running() const { return static_cast<int>(runs_.size()); }

 private:
  struct Run {
    int number;
    int pid;
    int pidfd;  // -1 when the system gives none: the run is then polled
    int outFd;  // read end of its standard output, -1 once at its end
    std::string output;
  };
  std::vector<Run> runs_;
  int next_ = 0;
};

// Starts a program found on PATH without waiting for it (the browser).
// 0 when it started, -1 otherwise.
int spawnDetached(const std::vector<std::string>& args);

// The folder of /proc/self/exe; the current directory when that cannot be read.
std::filesystem::path executableFolder();

// Sleeps, rather than spins, for ms milliseconds.
void sleepMilliseconds(int ms);

// Hands a file to the user's browser: $BROWSER when set, otherwise xdg-open.
int openInBrowser(const std::filesystem::path& page);

}  // namespace builder::posix
