// builder_bench FRAME...: runs one preview build of the given frames with the
// tools built into the program, in a work folder of its own, one tool run at
// a time (--jobs 1) and with an empty frame cache, and prints where the time
// went: inside the tools and in the builder's
// own work; then the peak memory of the builder and of the largest tool run.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "builder/build/build.h"
#include "builder/build/build_command.h"
#include "builder/workfolder/modules.h"
#include "builder/platform/build_options.h"
#include "builder/platform/posix_platform.h"
#include "builder/workfolder/session.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Stands between the builder and the system: run, start and wait pass through to PosixPlatform and
// are timed on the way, messages are kept for the report, and the calls that would need a window
// do nothing or return no answer. A run counts whether it comes through run() or through start()
// and wait().
class TimingPlatform : public builder::PosixPlatform {
 public:
  explicit TimingPlatform(fs::path folder) : folder_(std::move(folder)) {}

  void showMessage(const std::string& text) override { messages.push_back(text); }
  std::optional<std::string> pickFolder(const std::string&, const std::string&) override { return std::nullopt; }
  void openPage(const fs::path& page) override { opened = page; }
  fs::path programFolder() override { return folder_; }
  int run(const std::vector<std::string>& args, const fs::path& work, const builder::ToolVariables& variables,
          std::string* output) override {
    auto start = Clock::now();
    int status = builder::PosixPlatform::run(args, work, variables, output);
    // The key is the file name without its folder, and operator[] makes a zeroed entry at a tool's
    // first run.
    auto& entry = tools[fs::path(args[0]).filename().string()];
    entry.seconds += secondsSince(start);
    entry.runs += 1;
    return status;
  }
  int start(const std::vector<std::string>& args, const fs::path& work,
            const builder::ToolVariables& variables) override {
    int run = builder::PosixPlatform::start(args, work, variables);
    // A negative number means the run did not start, so there is nothing to time. The clock is
    // read after the launch has returned, so the launch itself falls into the builder's own work.
    if (run >= 0) started_[run] = {fs::path(args[0]).filename().string(), Clock::now()};
    return run;
  }
  int wait(std::string* output) override {
    int run = builder::PosixPlatform::wait(output);
    // The number wait() returns tells which run ended; one that start() did not record adds
    // nothing.
    auto it = started_.find(run);
    if (it != started_.end()) {
      auto& entry = tools[it->second.first];
      entry.seconds += secondsSince(it->second.second);
      entry.runs += 1;
      // Forgotten once counted, so the same run cannot be added twice.
      started_.erase(it);
    }
    return run;
  }
  void setProgressText(const std::string&) override {}
  void selectFrame(int) override {}

  struct ToolTime {
    double seconds = 0;
    int runs = 0;
  };
  std::map<std::string, ToolTime> tools;
  std::vector<std::string> messages;
  fs::path opened;

 private:
  fs::path folder_;
  // Runs started and not yet waited for: run number to tool name and starting time.
  std::map<int, std::pair<std::string, Clock::time_point>> started_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> frames(argv + 1, argv + argc);
  if (frames.empty()) {
    std::cerr << "usage: builder_bench FRAME...\n";
    return 2;
  }
  // The process id keeps two benches running at once out of each other's folder.
  fs::path folder = fs::temp_directory_path() / ("brixola-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // An empty frame cache of its own, so every frame is normalised.
  ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
  TimingPlatform platform(folder);
  // A stream without a buffer drops whatever is written to it.
  std::ostream quiet(nullptr);
  // These three outlive the block below, whose end destroys the session before the folder is
  // deleted.
  int status;
  double total;
  std::size_t segments;
  {
    // The window's start values: 16 colours, 240 wide, grey-scale on.
    builder::FixedOptions options(16, 240, true, false, "", "rtl");
    builder::Session session(platform, options, builder::embeddedModules(), quiet);
    // With overlapping runs the subtraction further down would fail: two runs of 3 s side by side
    // would count as 6 s of tools in 3 s of wall time.
    session.runs().setJobs(1);
    (void)session.startProgram();
    auto start = Clock::now();
    status = builder::runBuildCommand(session, frames, builder::BuildKind::Preview).status;
    total = secondsSince(start);
    segments = session.producedFiles().size();
    session.endProgram();
  }
  // With an error code, a folder that cannot be deleted does not throw, and the report is still
  // printed.
  std::error_code ec;
  fs::remove_all(folder, ec);

  double inTools = 0;
  for (const auto& [name, t] : platform.tools) inTools += t.seconds;
  // For example, 10 s in total with 7.5 s in the tools leaves 2.5 s, printed as 25.0 %.
  double own = total - inTools;
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  // Covers children that have ended and been waited for, so it must come after the build. The peak
  // is that of the largest child, not a sum.
  getrusage(RUSAGE_CHILDREN, &children);

  std::printf("preview of %zu frames: %s, %zu segments\n", frames.size(), status == 0 ? "built" : "stopped",
              segments);
  for (const auto& m : platform.messages) std::printf("  message: %s\n", m.c_str());
  std::printf("total wall time          %8.3f s\n", total);
  for (const auto& [name, t] : platform.tools)
    std::printf("  in %-8s (%3d runs)  %8.3f s\n", name.c_str(), t.runs, t.seconds);
  std::printf("inside the tools         %8.3f s\n", inTools);
  std::printf("builder's own work       %8.3f s  (%.1f %% of total)\n", own, 100.0 * own / total);
  std::printf("peak memory: builder %ld KiB, largest tool run %ld KiB\n", self.ru_maxrss, children.ru_maxrss);
  return status == 0 ? 0 : 1;
}
