/*
 * Ties a run of the builder to its folders and its tools. The constructor settles once where work
 * files and settings live, and the other methods build on that choice. startProgram enters the
 * work folder and deletes old movies; command lines are split into words and handed to the
 * platform together with that folder; endProgram deletes the files noted by recordProducedFiles
 * and then whatever else is left.
 */
#include "builder/session.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "builder/data_folder.h"

namespace fs = std::filesystem;

namespace builder {
namespace {

fs::path userFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // Only an absolute path counts. An unset, empty or relative value falls back to HOME, and
  // without HOME to /tmp: with XDG_CACHE_HOME unset and HOME=/home/u the result is
  // /home/u/.cache/brixola.
  if (value && *value == '/') return fs::path(value) / "brixola";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / fallback / "brixola";
}

bool writableFolder(const fs::path& folder) {
  // Creating or deleting a file in a folder takes both write and search permission.
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

void removeQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

Session::Session(Platform& platform, Modules modules, std::ostream& log)
    : platform_(platform), modules_(std::move(modules)), log_(log) {
  fs::path programFolder = platform_.programFolder();
  // An installed program never writes beside itself, not even as root.
  if (installedDataFolder(programFolder).empty() && writableFolder(programFolder)) {
    workFolder_ = programFolder / kWorkFolderName;
    settingsFolder_ = programFolder;
  } else {
    workFolder_ = userFolder("XDG_CACHE_HOME", ".cache") / kWorkFolderName;
    settingsFolder_ = userFolder("XDG_CONFIG_HOME", ".config");
  }
}

int Session::showMessage(const std::string& text) {
  platform_.showMessage(text);
  return 0;
}

namespace {

// The words of a tool's command line, split on blanks; the tool is the one
// the build wrote into the work folder, never one found on the search path.
std::vector<std::string> commandWords(const std::string& commandLine, const Session& session) {
  std::vector<std::string> words;
  std::string word;
  for (char c : commandLine) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no certain content, so it is emptied before the next word begins.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  if (!words.empty()) words[0] = session.inWork(words[0]).string();
  return words;
}

}  // namespace

void Session::runCommandLine(const std::string& commandLine) {
  auto words = commandWords(commandLine, *this);
  if (words.empty()) return;
  platform_.runHidden(words, workFolder_);
}

int Session::startCommandLine(const std::string& commandLine) {
  auto words = commandWords(commandLine, *this);
  if (words.empty()) return -1;
  return platform_.startHidden(words, workFolder_);
}

int Session::waitForCommand() { return platform_.waitHidden(); }

int Session::jobs() const {
  // A count above zero wins. hardware_concurrency may return 0 when it cannot tell, and then one
  // job is used.
  if (jobs_ > 0) return jobs_;
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

int Session::waitMilliseconds(int ms) {
  platform_.waitMilliseconds(ms);
  return 0;
}

int Session::recordProducedFiles(const std::vector<std::string>& names) {
  producedFiles_ = names;
  return 0;
}

// The list is emptied even when the folder cannot be entered, so a later call does not try the
// same names again.
void Session::deleteProducedFiles() {
  if (enterWorkFolder() == 0) {
    for (const auto& name : producedFiles_) removeQuietly(inWork(name));
  }
  producedFiles_.clear();
}

int Session::startProgram() {
  producedFiles_.clear();
  startSeed_ = static_cast<std::int32_t>(std::time(nullptr));
  if (enterWorkFolder() != 0) return -1;
  std::error_code ec;
  std::vector<fs::path> movies;
  // Movies are collected first and deleted after the walk, since it is unspecified what an
  // iterator shows of entries removed under it.
  for (fs::directory_iterator it(workFolder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_regular_file(kind) && matchesWildcard(it->path().filename().string(), "*.swf"))
      movies.push_back(it->path());
  }
  for (const auto& movie : movies) removeQuietly(movie);
  return 0;
}

int Session::endProgram() {
  deleteProducedFiles();
  clearWorkFiles("*.*");
  return 0;
}

}  // namespace builder
