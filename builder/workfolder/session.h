#pragma once
// Program-wide state of the comic builder: the front end's parts a build
// uses, its work folder (workfolder.h), how the tools are run there, what a
// build leaves behind, and the start and end of the program.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "builder/platform/platform.h"
#include "builder/workfolder/modules.h"
#include "builder/workfolder/workfolder.h"

namespace builder {

class Session {
 public:
  // The work folder is chosen from the platform's program folder
  // (WorkFolder); when the usual one is not used, startProgram() says why,
  // once. `log` receives the probes' diagnostic lines that nobody reads.
  Session(Platform& platform, Modules modules, std::ostream& log);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The parts of the front end that builds use: the platform's own, until
  // use() hands the session others (a build's, or the preview's desktop).
  Desktop& desktop() { return *desktop_; }
  ToolRunner& tools() { return *tools_; }
  BuildOptions& options() { return *options_; }
  void use(Desktop& desktop, ToolRunner& tools, BuildOptions& options) {
    desktop_ = &desktop;
    tools_ = &tools;
    options_ = &options;
  }
  std::ostream& log() { return log_; }

  WorkFolder& folder() { return folder_; }
  const WorkFolder& folder() const { return folder_; }
  // Short for folder().path() and folder() / name.
  const std::filesystem::path& workFolder() const { return folder_.path(); }
  std::filesystem::path inWork(const std::string& name) const { return folder_ / name; }

  std::int32_t startSeed() const { return startSeed_; }
  void setStartSeed(std::int32_t seed) { startSeed_ = seed; }

  int showMessage(const std::string& text);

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

  int recordProducedFiles(const std::vector<std::string>& names);
  void deleteProducedFiles();
  const std::vector<std::string>& producedFiles() const { return producedFiles_; }

  // Start of the program: empties the produced files, takes the start seed,
  // enters the work folder and deletes old movies there. A failure when the
  // work folder cannot be made (WorkFolder::enter).
  Status startProgram();
  // End of the program: deletes the produced movies, then everything in the
  // work folder, which itself stays, and lets go of its lock. Gives the exit
  // status, 0.
  int endProgram();

 private:
  Desktop* desktop_;
  ToolRunner* tools_;
  BuildOptions* options_;
  ToolVariables toolVariables_;
  std::ostream& log_;
  WorkFolder folder_;
  std::int32_t startSeed_ = 0;
  int jobs_ = 0;
  std::map<int, std::string> endedRuns_;  // ended, not yet waited for: run -> output
  std::vector<std::string> producedFiles_;  // no limit on their number
};

}  // namespace builder
