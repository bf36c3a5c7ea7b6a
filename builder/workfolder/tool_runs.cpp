/*
 * Turns command lines into tool runs and hands back their ends. Each line is split into words, its
 * first word is placed in the work folder, and the runner gets the result with the shared
 * variables. Both waits share endedRuns_, where waitForRun parks the ends it was not asked for, so
 * each looks there before blocking on the runner.
 */
#include "builder/workfolder/tool_runs.h"

#include <thread>
#include <vector>

namespace builder {
namespace {

// The words of a tool's command line, split on blanks; the tool is the one
// the build wrote into the work folder, never one found on the search path.
std::vector<std::string> commandWords(const std::string& commandLine, const WorkFolder& folder) {
  std::vector<std::string> words;
  std::string word;
  // Blanks in a row make no empty words, and quotes mean nothing: `a  "b c"` gives `a`, `"b` and
  // `c"`.
  for (char c : commandLine) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  if (!words.empty()) words[0] = (folder / words[0]).string();
  return words;
}

}  // namespace

std::string ToolRuns::runCommandLine(const std::string& commandLine) {
  auto words = commandWords(commandLine, folder_);
  if (words.empty()) return {};
  std::string output;
  runner_->run(words, folder_.path(), toolVariables_, &output);
  return output;
}

int ToolRuns::startCommandLine(const std::string& commandLine) {
  auto words = commandWords(commandLine, folder_);
  if (words.empty()) return -1;
  return runner_->start(words, folder_.path(), toolVariables_);
}

int ToolRuns::startCommandLineIn(const std::string& commandLine, const std::filesystem::path& folder) {
  auto words = commandWords(commandLine, folder_);
  if (words.empty()) return -1;
  return runner_->start(words, folder, toolVariables_);
}

int ToolRuns::waitForCommand(std::string* output) {
  if (!endedRuns_.empty()) {
    auto first = endedRuns_.begin();
    // Copied out first, since erase() invalidates the iterator.
    const int run = first->first;
    *output = std::move(first->second);
    endedRuns_.erase(first);
    return run;
  }
  return runner_->wait(output);
}

int ToolRuns::waitForRun(int run, std::string* output) {
  for (;;) {
    // While waiting for 7, an end of 5 is stored and the loop goes on; a later wait for 5 is
    // answered here without the runner.
    if (auto kept = endedRuns_.find(run); kept != endedRuns_.end()) {
      *output = std::move(kept->second);
      endedRuns_.erase(kept);
      return run;
    }
    std::string said;
    const int ended = runner_->wait(&said);
    if (ended < 0) return -1;
    if (ended == run) {
      *output = std::move(said);
      return run;
    }
    endedRuns_[ended] = std::move(said);
  }
}

int ToolRuns::jobs() const {
  if (jobs_ > 0) return jobs_;
  // hardware_concurrency() may give 0 when the count is unknown.
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace builder
