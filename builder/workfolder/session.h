#pragma once
// What ties a run of the comic builder together: the start and end of the
// program, what its builds leave behind, and the parts it hands to a build:
// the front end's desktop and options, the work folder (workfolder.h) and
// the tool runs there (tool_runs.h).

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "builder/platform/build_options.h"
#include "builder/platform/platform.h"
#include "builder/workfolder/modules.h"
#include "builder/workfolder/tool_runs.h"
#include "builder/workfolder/workfolder.h"

namespace builder {

class Session {
 public:
  // The work folder is chosen from the platform's program folder
  // (WorkFolder); when the usual one is not used, startProgram() says why,
  // once. Builds ask `options` for their options while they run. `log`
  // receives the probes' diagnostic lines that nobody reads (ToolRuns::log).
  Session(Platform& platform, BuildOptions& options, Modules modules, std::ostream& log);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The parts of the front end that builds use: the platform's own, until
  // use() hands the session others (the preview's desktop), and the options
  // it was made with.
  Desktop& desktop() { return *desktop_; }
  BuildOptions& options() { return options_; }
  void use(Desktop& desktop, ToolRunner& tools) {
    desktop_ = &desktop;
    runs_.use(tools);
  }

  WorkFolder& folder() { return folder_; }
  const WorkFolder& folder() const { return folder_; }
  // Short for folder().path() and folder() / name.
  const std::filesystem::path& workFolder() const { return folder_.path(); }
  std::filesystem::path inWork(const std::string& name) const { return folder_ / name; }

  std::int32_t startSeed() const { return startSeed_; }
  void setStartSeed(std::int32_t seed) { startSeed_ = seed; }

  int showMessage(const std::string& text);

  // How the tools are run in the work folder, with their variables and the
  // number of runs a build may have going at once.
  ToolRuns& runs() { return runs_; }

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
  BuildOptions& options_;
  WorkFolder folder_;
  ToolRuns runs_;  // over folder_, so made after it
  std::int32_t startSeed_ = 0;
  std::vector<std::string> producedFiles_;  // no limit on their number
};

}  // namespace builder
