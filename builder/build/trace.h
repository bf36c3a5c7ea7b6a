#pragma once
// A trace of a build for finding where it waits: when each tool run and
// each worker thread starts and ends, in milliseconds since the build
// started, one line each ("trace    12.3 ms  start nubra 0.png ..."). Off
// unless a front end turns it on (brixola-cli --verbose); then it goes
// where the front end says, never into messages or files.

#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "builder/platform/tool_runner.h"

namespace builder::trace {

// Sends the trace to `out` from now on (null: off again).
void enable(std::ostream* out);
bool on();
// Times count from here: called as a build starts.
void restart();
// One line, with the time and the calling thread's number (0 for the first
// thread that wrote, and so on); nothing when the trace is off.
void note(const std::string& what) noexcept;

// The tool runner given, with every run's start and end noted in the trace.
class TracedTools : public ToolRunner {
 public:
  explicit TracedTools(ToolRunner& tools) : tools_(tools) {}
  int start(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
            const ToolVariables& variables) override;
  int wait(std::string* output) override;
  int run(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
          const ToolVariables& variables, std::string* output) override;

 private:
  ToolRunner& tools_;
  std::mutex mutex_;
  std::map<int, std::string> running_;  // run number -> its command line
};

}  // namespace builder::trace
