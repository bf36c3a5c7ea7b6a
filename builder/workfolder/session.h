#pragma once
// Program-wide state of the comic builder: its messages, its work folder, where the
// tools are written and run, what a build leaves behind, and the start and
// end of the program. Every bare file name is a name in the work folder; the
// process's own current directory is never changed, so frame paths given
// relative to it keep their meaning.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "builder/workfolder/modules.h"
#include "builder/platform/platform.h"
#include "builder/workfolder/workfolder.h"

namespace builder {

class Session {
 public:
  // Takes the program's folder from the platform. When that folder cannot
  // be written, or belongs to an installation (data_folder.h), the work
  // folder and default.ini go to the user's cache and configuration folders
  // instead. A "temp" there that is a symbolic link or no folder is never
  // used: the work folder is then the user's own one, and startProgram()
  // says so once.
  // `log` receives the probes' diagnostic lines that nobody reads.
  Session(Platform& platform, Modules modules, std::ostream& log);
  ~Session();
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
  const std::filesystem::path& workFolder() const { return workFolder_; }
  // Where default.ini lives.
  const std::filesystem::path& settingsFolder() const { return settingsFolder_; }
  std::filesystem::path inWork(const std::string& name) const { return workFolder_ / name; }

  std::int32_t startSeed() const { return startSeed_; }
  void setStartSeed(std::int32_t seed) { startSeed_ = seed; }

  int showMessage(const std::string& text);

  // The web reader's files that this program holds (Modules::webReader).
  const std::vector<Module>& webReaderFiles() const { return modules_.webReader; }

  // One program at a time in a work folder: an exclusive advisory lock on
  // kLockFileName inside it, held until the program ends (endProgram or the
  // session's end, which remove the file). 0 when held,
  // 1 when another program holds it and `wait` is false, -1 when the folder
  // or the lock file cannot be made.
  int lockWorkFolder(bool wait);
  // Who holds the lock, as its holder wrote it ("brixola-cli, process 123").
  std::string lockHolder() const;

  // Creates the work folder when missing. 0 when it is there afterwards, -1
  // otherwise; the deleting routines then delete nothing.
  int enterWorkFolder();
  // Deletes out.swf, then every entry (folders with their content) whose
  // name matches the wildcard pattern ("*.*" matches every name).
  int clearWorkFiles(const std::string& pattern);

  int writeModule(const std::string& fileName, std::span<const std::uint8_t> bytes, bool executable);
  int extractModule(const Module& module);  // 1 when written, 0 when not
  int extractModules();                     // 0 always
  void removeModules();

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
  const Modules& modules() const { return modules_; }

  int recordProducedFiles(const std::vector<std::string>& names);
  void deleteProducedFiles();
  const std::vector<std::string>& producedFiles() const { return producedFiles_; }

  int prepareWorkFolder();
  void finishWorkFolder();

  // Start of the program: empties the produced files, takes the start seed,
  // enters the work folder and deletes old movies there. -1 when the work
  // folder cannot be made.
  int startProgram();
  // End of the program: deletes the produced movies, then everything in the
  // work folder, which itself stays. Gives the exit status, 0.
  int endProgram();

 private:
  Desktop* desktop_;
  ToolRunner* tools_;
  BuildOptions* options_;
  ToolVariables toolVariables_;
  Modules modules_;
  std::ostream& log_;
  std::filesystem::path workFolder_;
  std::filesystem::path settingsFolder_;
  std::string workFolderNote_;  // why the usual work folder is not used
  int lockFd_ = -1;
  std::int32_t startSeed_ = 0;
  int jobs_ = 0;
  std::map<int, std::string> endedRuns_;  // ended, not yet waited for: run -> output
  std::vector<std::string> producedFiles_;  // no limit on their number
};

}  // namespace builder
