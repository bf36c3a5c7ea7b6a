#pragma once
// How a build starts the tools it wrote into the work folder and waits for
// them. The POSIX runner spawns child processes; a test's runner may record
// the commands and run a function in their place.

#include <filesystem>
#include <string>
#include <vector>

namespace builder {

// Variables a tool gets in its environment on top of the program's own,
// each "NAME=value"; a name given here replaces the program's value.
using ToolVariables = std::vector<std::string>;

class ToolRunner {
 public:
  virtual ~ToolRunner() = default;

  // Starts args[0] (a full path) with the rest as its arguments, no shell,
  // `workFolder` as its current directory, `variables` added to its
  // environment and its output shown nowhere; may return before it ends. A
  // number for the run (0 or more), or -1 when it could not be started.
  // Its exit status is never reported: callers judge a tool by the files it
  // leaves.
  virtual int start(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
                    const ToolVariables& variables) = 0;

  // Waits until one of the started runs has ended and gives its number, or
  // -1 when none is left to wait for; *output receives the start of what
  // that run wrote on standard output (for messages that name a failure).
  virtual int wait(std::string* output) = 0;

  // Runs one tool to its end as start does, apart from the started runs
  // (wait never reports it): 0 when it ran, -1 when it could not be
  // started, with the start of its standard output in *output.
  virtual int run(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
                  const ToolVariables& variables, std::string* output) = 0;
};

}  // namespace builder
