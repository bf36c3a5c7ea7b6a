/*
 * Looks after the work folder a build runs in: where it lies, what is put there and when it is
 * emptied. startProgram and endProgram stand around the whole run, prepareWorkFolder and
 * finishWorkFolder around the work on pictures: the first clears leftovers and extracts the
 * modules, the second removes both again. In between, runCommandLine starts tools out of the
 * folder. Failed deletions are passed over in silence, while a module that cannot be written is
 * reported through showMessage.
 */
#include "builder/workfolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace fs = std::filesystem;

namespace builder {
namespace {

fs::path userFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // A relative value is treated as if it were unset, so the folder does not depend on the
  // directory the program was started from.
  if (value && *value == '/') return fs::path(value) / "brixola";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / fallback / "brixola";
}

bool writableFolder(const fs::path& folder) {
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

// Compares without regard to case; '?' stands for one character and '*' for any run, even an empty
// one. On a mismatch only the latest '*' is tried again, taking one character more. With
// "a.gif.gif" and "*.gif" the first ".gif" matches but leaves text over, so the '*' grows until it
// holds "a.gif" and the rest fits.
bool globMatch(const char* name, const char* pattern) {
  // Iterative match with one back-track point for the last '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' ||
               std::tolower(static_cast<unsigned char>(*pattern)) == std::tolower(static_cast<unsigned char>(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // The name is used up, so the match holds only if nothing but stars was left of the pattern.
  return *pattern == '\0';
}

void removeQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

bool matchesWildcard(const std::string& name, const std::string& pattern) {
  // "*.*" takes every name, also one without a dot such as "vexmo", which globMatch would refuse.
  if (pattern == "*.*" || pattern == "*") return true;
  return globMatch(name.c_str(), pattern.c_str());
}

Session::Session(Platform& platform, Modules modules, std::ostream& log)
    : platform_(platform), modules_(std::move(modules)), log_(log) {
  fs::path programFolder = platform_.programFolder();
  if (writableFolder(programFolder)) {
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

int Session::enterWorkFolder() {
  std::error_code ec;
  fs::create_directories(workFolder_, ec);
  // The error code of the creation is not looked at: what counts is that the folder is there now,
  // whether new or old.
  return fs::is_directory(workFolder_, ec) ? 0 : -1;
}

// Deletes what matches the pattern, folders with their content included, and "out.swf" whatever
// the pattern is. A result of 0 means that the folder could be entered, not that each deletion
// worked.
int Session::clearWorkFiles(const std::string& pattern) {
  if (enterWorkFolder() != 0) return -1;
  removeQuietly(inWork("out.swf"));
  std::error_code ec;
  std::vector<fs::path> doomed;
  // The names are gathered before anything is deleted, so that the walk does not run over a folder
  // that is changing.
  for (fs::directory_iterator it(workFolder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (matchesWildcard(it->path().filename().string(), pattern)) doomed.push_back(it->path());
  }
  for (const auto& path : doomed) {
    std::error_code ignored;
    fs::remove_all(path, ignored);  // a link is removed, never followed
  }
  return 0;
}

int Session::writeModule(const std::string& fileName, std::span<const std::uint8_t> bytes, bool executable) {
  fs::path path = inWork(fileName);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    showMessage("can not create modules");
    return -1;
  }
  // An empty module skips fwrite and counts as whole; it leaves an empty file.
  bool whole = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only in fclose, so its failure also means that the file is
  // not whole.
  if (std::fclose(f) != 0) whole = false;
  if (!whole) {
    showMessage(fileName);
    return -1;
  }
  // fopen creates a file without execute permission, and a tool could not be started that way.
  if (executable) ::chmod(path.c_str(), 0755);
  return 0;
}

int Session::extractModule(const Module& module) {
  if (!module.bytes) {
    showMessage("can not open res");
    return 0;
  }
  // Turns the 0 that writeModule returns for success into 1, which is why extractModules takes 0
  // as a failure.
  return writeModule(module.fileName, *module.bytes, module.executable) == 0 ? 1 : 0;
}

int Session::extractModules() {
  extractModule(modules_.loading);
  // The buttons are the program's own data: when even they cannot be
  // written, the library and the tools are not tried.
  if (extractModule(modules_.nextButton) == 0) return 0;
  if (extractModule(modules_.prevButton) == 0) return 0;
  extractModule(modules_.gdLibrary);
  extractModule(modules_.segmenter);
  extractModule(modules_.normaliser);
  extractModule(modules_.packer);
  return 0;
}

// Modules that were not extracted do no harm here, because removeQuietly drops the error for a
// file that is not there.
void Session::removeModules() {
  if (enterWorkFolder() != 0) return;
  for (const Module* m : {&modules_.segmenter, &modules_.nextButton, &modules_.prevButton, &modules_.loading,
                          &modules_.gdLibrary, &modules_.packer, &modules_.normaliser}) {
    if (!m->fileName.empty()) removeQuietly(inWork(m->fileName));
  }
}

void Session::runCommandLine(const std::string& commandLine) {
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
  if (words.empty()) return;
  // The tool is the one the build wrote into the work folder, never one
  // found on the search path.
  words[0] = inWork(words[0]).string();
  platform_.runHidden(words, workFolder_);
}

int Session::waitMilliseconds(int ms) {
  platform_.waitMilliseconds(ms);
  return 0;
}

int Session::recordProducedFiles(const std::vector<std::string>& names) {
  producedFiles_ = names;
  return 0;
}

void Session::deleteProducedFiles() {
  if (enterWorkFolder() == 0) {
    for (const auto& name : producedFiles_) removeQuietly(inWork(name));
  }
  producedFiles_.clear();
}

int Session::prepareWorkFolder() {
  // Cleared before the modules are written: the other way round, "*.png" would also delete any
  // module that is a .png picture.
  clearWorkFiles("*.gif");
  clearWorkFiles("*.png");
  clearWorkFiles("*.zpk");
  enterWorkFolder();
  extractModules();
  return 0;
}

void Session::finishWorkFolder() {
  removeModules();
  clearWorkFiles("*.gif");
  clearWorkFiles("*.png");
  clearWorkFiles("*.zpk");
}

int Session::startProgram() {
  producedFiles_.clear();
  startSeed_ = static_cast<std::int32_t>(std::time(nullptr));
  if (enterWorkFolder() != 0) return -1;
  std::error_code ec;
  std::vector<fs::path> movies;
  for (fs::directory_iterator it(workFolder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    // A folder whose name ends in ".swf" is left alone here, unlike in clearWorkFiles.
    if (it->is_regular_file(kind) && matchesWildcard(it->path().filename().string(), "*.swf"))
      movies.push_back(it->path());
  }
  for (const auto& movie : movies) removeQuietly(movie);
  return 0;
}

int Session::endProgram() {
  deleteProducedFiles();
  // The recorded files are gone by now; this takes everything else in the folder, but not the
  // folder itself.
  clearWorkFiles("*.*");
  return 0;
}

}  // namespace builder
