#include "builder/workfolder/session.h"

#include <ctime>
#include <thread>

namespace fs = std::filesystem;

namespace builder {

Session::Session(Platform& platform, Modules modules, std::ostream& log)
    : desktop_(&platform),
      tools_(&platform),
      options_(&platform),
      log_(log),
      folder_(platform.programFolder(), std::move(modules)) {}

int Session::showMessage(const std::string& text) {
  desktop_->showMessage(text);
  return 0;
}

namespace {

// The words of a tool's command line, split on blanks; the tool is the one
// the build wrote into the work folder, never one found on the search path.
std::vector<std::string> commandWords(const std::string& commandLine, const WorkFolder& folder) {
  std::vector<std::string> words;
  std::string word;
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

std::string Session::runCommandLine(const std::string& commandLine) {
  auto words = commandWords(commandLine, folder_);
  if (words.empty()) return {};
  std::string output;
  tools_->run(words, folder_.path(), toolVariables_, &output);
  return output;
}

int Session::startCommandLine(const std::string& commandLine) {
  auto words = commandWords(commandLine, folder_);
  if (words.empty()) return -1;
  return tools_->start(words, folder_.path(), toolVariables_);
}

int Session::startCommandLineIn(const std::string& commandLine, const std::filesystem::path& folder) {
  auto words = commandWords(commandLine, folder_);
  if (words.empty()) return -1;
  return tools_->start(words, folder, toolVariables_);
}

int Session::waitForCommand(std::string* output) {
  if (!endedRuns_.empty()) {
    auto first = endedRuns_.begin();
    const int run = first->first;
    *output = std::move(first->second);
    endedRuns_.erase(first);
    return run;
  }
  return tools_->wait(output);
}

int Session::waitForRun(int run, std::string* output) {
  for (;;) {
    if (auto kept = endedRuns_.find(run); kept != endedRuns_.end()) {
      *output = std::move(kept->second);
      endedRuns_.erase(kept);
      return run;
    }
    std::string said;
    const int ended = tools_->wait(&said);
    if (ended < 0) return -1;
    if (ended == run) {
      *output = std::move(said);
      return run;
    }
    endedRuns_[ended] = std::move(said);
  }
}

int Session::jobs() const {
  if (jobs_ > 0) return jobs_;
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

int Session::recordProducedFiles(const std::vector<std::string>& names) {
  producedFiles_ = names;
  return 0;
}

void Session::deleteProducedFiles() {
  if (folder_.enter()) {
    for (const auto& name : producedFiles_) removeQuietly(folder_ / name);
  }
  producedFiles_.clear();
}

Status Session::startProgram() {
  producedFiles_.clear();
  startSeed_ = static_cast<std::int32_t>(std::time(nullptr));
  if (const std::string note = folder_.takeNote(); !note.empty()) showMessage(note);
  if (Status entered = folder_.enter(); !entered) return entered;
  folder_.deleteOldMovies();
  return {};
}

int Session::endProgram() {
  deleteProducedFiles();
  folder_.clear("*.*");
  // The folder is left empty: the lock file goes last, while still held.
  folder_.unlock();
  return 0;
}

}  // namespace builder
