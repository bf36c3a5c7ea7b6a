#pragma once
// The tool runs of a build: the tools the build wrote into the work folder,
// started there by a ToolRunner with the tools' own variables, and the runs
// that ended while another was waited for, kept until asked for.

#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>

#include "builder/platform/tool_runner.h"
#include "builder/workfolder/workfolder.h"

namespace builder {

class ToolRuns {
 public:
  // `log` receives the probes' diagnostic lines that nobody reads, for the
  // build that judges the tools' files.
  ToolRuns(ToolRunner& runner, const WorkFolder& folder, std::ostream& log)
      : runner_(&runner), folder_(folder), log_(log) {}
  ToolRuns(const ToolRuns&) = delete;
  ToolRuns& operator=(const ToolRuns&) = delete;

  // The runner that starts the tools, until use() gives another (a build's
  // traced one, or a front end's own).
  ToolRunner& runner() { return *runner_; }
  void use(ToolRunner& runner) { runner_ = &runner; }
  std::ostream& log() { return log_; }
  // The folder the tools are in and run in.
  const WorkFolder& folder() const { return folder_; }

  // Splits the line on blanks, starts the first word from the work folder
  // (no shell, no search path) and waits for it to end. Gives what the tool
  // wrote on standard output (its start), which only messages use. Every
  // tool gets toolVariables() in its environment.
  std::string runCommandLine(const std::string& commandLine);
  // The same without waiting for the tool to end: the platform's number for
  // the run, or -1 when it could not be started. waitForCommand waits for
  // one started run to end and gives its number, -1 when none is left, with
  // what the tool wrote on standard output in *output.
  int startCommandLine(const std::string& commandLine);
  // The same with `folder` as the tool's current directory (the tool is
  // still the one in the work folder).
  int startCommandLineIn(const std::string& commandLine, const std::filesystem::path& folder);
  int waitForCommand(std::string* output);
  // Waits for the started run numbered `run` to end; runs that end before
  // it are kept for later waits, so that users of runs going at the same
  // time do not take each other's ends. `run`, or -1 when nothing is left to
  // wait for.
  int waitForRun(int run, std::string* output);

  // What the tools get in their environment besides the program's own.
  const ToolVariables& toolVariables() const { return toolVariables_; }
  void setToolVariables(ToolVariables variables) { toolVariables_ = std::move(variables); }

  // How many tool runs a build may have going at once; 0 (the default)
  // stands for the number of processors.
  void setJobs(int jobs) { jobs_ = jobs; }
  int jobs() const;

 private:
  ToolRunner* runner_;
  const WorkFolder& folder_;
  std::ostream& log_;
  ToolVariables toolVariables_;
  int jobs_ = 0;
  std::map<int, std::string> endedRuns_;  // ended, not yet waited for: run -> output
};

}  // namespace builder
