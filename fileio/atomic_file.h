#pragma once
// A file written whole or not at all. The content goes to a new temporary
// file in the target's own folder (unnamed until it is whole, where the file
// system allows); commit() renames it over the target, which readers then
// see whole, old or new, never cut. A durable file is also flushed to the
// disk before the rename and its folder after it, so that it outlives a
// crash of the machine; a scratch file is not. A write that fails, or an object dropped without commit(),
// removes the temporary file and leaves the target as it was. A target
// that is a link is the file it names; one that is no regular file (a
// folder, a device) is refused.

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "fileio/status.h"

namespace fileio {

// Whether a whole-file write must outlive a crash, chosen by the caller.
enum class Sync {
  // Synced, renamed, and the folder synced: published files and settings.
  kDurable,
  // Renamed whole but never synced: files of a work folder and cache
  // entries, which a crash makes scrap that the next run clears.
  kScratch,
};

// Set to "1" in a tool's environment by the program that runs it when the
// tool's output goes to that program's work folder: scrap after a crash.
inline constexpr const char* kScratchOutputVariable = "BRIXOLA_SCRATCH_OUTPUT";
// How a tool writes its output: kScratch when kScratchOutputVariable is
// "1", otherwise kDurable (a tool run by hand keeps what it writes).
Sync outputSync();

// The call that flushes a file or a folder to the disk: fsync. A test puts
// a counter in its place; the call it replaces is returned.
using SyncCall = int (*)(int fd);
SyncCall replaceSyncCall(SyncCall call);
// Flushes `fd` through the sync call in place: every sync of this library
// goes through it, so a test's counter sees them all.
int syncDescriptor(int fd);

// Flushes to the disk all that has been written to the file system that
// holds `path` (a file or folder there): one call that makes a batch of
// files written kScratch, and their folders, outlive a crash, where a
// durable write of each would wait for the disk once a file. A failure
// carries the errno value.
Status syncFileSystem(const std::filesystem::path& path);

class AtomicFile {
 public:
  // Creates the temporary file beside `target`, with `mode` (less the
  // umask) as a new file would get. Check ok() or error() before writing.
  explicit AtomicFile(std::filesystem::path target, mode_t mode = 0666, Sync sync = Sync::kDurable);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool ok() const { return error_ == 0; }
  // The first failure's errno value; 0 while all went well.
  int error() const { return error_; }
  const std::filesystem::path& target() const { return target_; }

  // The open stream, for writers that take a FILE* (libgd); null when the
  // temporary file could not be made.
  std::FILE* stream() const { return stream_; }

  // Appends bytes; false (and error() set) when they could not all be written.
  bool write(std::span<const std::uint8_t> bytes);
  bool write(std::string_view text);

  // Flushes and closes the temporary file (syncing a durable one) and
  // renames it over the target. A failure carries the errno value of the
  // first failure of the whole write; the target is then as it was.
  Status commit();

  // Drops what was written; the target is as it was.
  void discard();

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* stream_ = nullptr;
  int error_ = 0;
  bool done_ = false;
  bool unnamed_ = false;  // written as an unnamed file, named at commit()
  Sync sync_ = Sync::kDurable;
};

// Writes `bytes` as the whole new content of `target`. A failure carries
// the errno value, with the target as it was.
Status writeWholeFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                      mode_t mode = 0666, Sync sync = Sync::kDurable);
Status writeWholeFile(const std::filesystem::path& target, std::string_view text, mode_t mode = 0666,
                   Sync sync = Sync::kDurable);

// Writes `bytes` as the whole new content of `target` through a temporary
// file ".tmp-PID-N-NAME" beside it that is renamed over it once written,
// without flushing it to the disk first: for cache entries, which a crash
// may lose but a reader never sees cut. A failure leaves the target as it
// was.
Status replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// The system's text for an errno value.
std::string reason(int error);

}  // namespace fileio
