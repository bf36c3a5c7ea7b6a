/*
 * Frames one run of the builder. startProgram forgets the produced files of an earlier run, takes
 * a new seed from the clock, enters the work folder and deletes old movies; endProgram deletes the
 * recorded files, clears the folder and gives up its lock. recordProducedFiles replaces the list,
 * so only the names of its latest call are deleted.
 */
#include "builder/workfolder/session.h"

#include <ctime>

namespace fs = std::filesystem;

namespace builder {

Session::Session(Platform& platform, BuildOptions& options, Modules modules, std::ostream& log)
    : desktop_(&platform),
      options_(options),
      folder_(platform.programFolder(), std::move(modules)),
      runs_(platform, folder_, log) {}

int Session::showMessage(const std::string& text) {
  desktop_->showMessage(text);
  return 0;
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
  // Taken before the folder is entered, so the user sees the note even when entering fails.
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
