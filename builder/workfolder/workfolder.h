#pragma once
// The work folder: the folder the tools run in, the lock that keeps one
// program in it at a time, the deletions that clear it, and the module files
// (images and tools) written into it for every build. Every bare file name
// is a name in this folder; the process's own current directory is never
// changed, so frame paths given relative to it keep their meaning.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include "builder/common/status.h"
#include "builder/platform/desktop.h"
#include "builder/workfolder/modules.h"

namespace builder {

inline constexpr const char* kWorkFolderName = "temp";
// The lock file inside the work folder; clearing the folder keeps it.
inline constexpr const char* kLockFileName = "brixola.lock";

// Wildcard match as the work folder's deletions use it: '*' and '?',
// letters compared without case, and "*.*" matching every name.
bool matchesWildcard(const std::string& name, const std::string& pattern);

// Removes a file (a link as a link); a file that is not there, or cannot be
// removed, is left to the caller's later checks.
void removeQuietly(const std::filesystem::path& path);

class WorkFolder {
 public:
  // The folder "temp" beside the program in `programFolder`. When that
  // folder cannot be written, or belongs to an installation (data_folder.h),
  // the work folder and default.ini go to the user's cache and configuration
  // folders instead. A "temp" there that is a symbolic link or no folder is
  // never used: the work folder is then the user's own one, and takeNote()
  // says why.
  WorkFolder(const std::filesystem::path& programFolder, Modules modules);
  // Releases the lock as unlock() does.
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Where default.ini lives.
  const std::filesystem::path& settingsFolder() const { return settingsFolder_; }
  // Why the usual work folder is not used, once: empty when it is used, and
  // on every later call.
  std::string takeNote() { return std::exchange(note_, {}); }

  // One program at a time in a work folder: an exclusive advisory lock on
  // kLockFileName inside it, held until unlock() or the end of this object
  // (which remove the file). Busy only when another program holds it and
  // `wait` is false; failed when the folder or the lock file cannot be made.
  enum class Lock { held, busy, failed };
  Lock lock(bool wait);
  // Who holds the lock, as its holder wrote it ("brixola-cli, process 123").
  std::string lockHolder() const;
  // Removes the lock file while still held, then lets go of the lock: a
  // program waiting on it then finds it gone and takes a new one.
  void unlock();

  // Creates the folder when missing. A failure ("PATH: REASON") when it is
  // not a folder afterwards; the deleting routines then delete nothing.
  Status enter();
  // Deletes out.swf, then every entry (folders with their content) whose
  // name matches the wildcard pattern ("*.*" matches every name), but never
  // the lock file.
  int clear(const std::string& pattern);
  // Deletes the movies ("*.swf") that an earlier program left, files only.
  void deleteOldMovies();

  // The modules, in the order the build writes them. A module that cannot
  // be written is reported on `desktop`, and the modules after it are not
  // tried; one missing from the program is reported and the rest written.
  const Modules& modules() const { return modules_; }
  // One module file, replaced only once it is whole; a failure's message is
  // the one the user is shown.
  Status writeModule(const std::string& fileName, std::span<const std::uint8_t> bytes, bool executable);
  int extractModule(const Module& module, Desktop& desktop);  // 1 when written, 0 when not
  int extractModules(Desktop& desktop);                       // 0 always
  void removeModules();

  // Before a build: the frames, pictures and chunks of the last one go and
  // the modules are written. true when every module is in place; false
  // after the message that says which is not, and a build stops there.
  // After it: the modules and those files go.
  bool prepare(Desktop& desktop);
  void finish();

 private:
  Modules modules_;
  std::filesystem::path path_;
  std::filesystem::path settingsFolder_;
  // extractModules' work: true when every module is in place.
  bool writeModules(Desktop& desktop);

  std::string note_;
  int lockFd_ = -1;
};

}  // namespace builder
