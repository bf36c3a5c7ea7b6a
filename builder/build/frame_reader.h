#pragma once
// Reading the frames of a build ahead of it. Each frame's file is read
// once, whole, and hashed; the bytes hashed are the bytes staged, so a
// frame changed while the build runs is never cached under the key of its
// old content. With worker threads the reading and hashing run a few frames
// ahead of the build on other cores: a repeated build, where every frame
// comes from the frame cache, is mostly this hashing.
//
// A build that also makes the web edition's pictures has two readers of
// each frame, the normaliser and the pictures, which must see the same
// bytes: an author's editor or a sync client may replace a frame while the
// build runs. Such a build reads every frame at its start, once, into a
// copy of its own in the work folder, and both work from the copies.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "builder/common/probes.h"
#include "builder/build/frame_hash.h"
#include "webpages/webpages.h"

namespace builder {

// The work folder's subfolder that holds the frames' copies while a build
// runs; the end of the build removes it.
inline constexpr const char* kFrameCopiesFolderName = "frames.read";

// One frame's file as read.
struct FrameRead {
  int status = 0;  // as readWholeSource: 0 read, 1 could not be opened, -1 not read whole
  CopyError error;  // error.source false: the copy could not be written
  fileio::FileBytes bytes;       // what was read, unless it went into a copy
  std::filesystem::path copy;    // where the bytes were copied to, when they were
  Digest digest{};               // of the bytes, when hashed
};

class FrameReader {
 public:
  // threads 0: each frame is read when it is taken, on the caller's thread.
  // Otherwise up to `ahead` frames past the last one taken are read.
  FrameReader(const std::vector<std::string>& paths, bool hash, int threads, int ahead);
  // Every frame is read at once on `threads` workers (at least one), hashed
  // and copied to `copies`/i.png as it is read; a frame's bytes are not
  // held once copied. `copies` is made empty first and removed at the end.
  FrameReader(const std::vector<std::string>& paths, int threads, std::filesystem::path copies);
  // Stops the workers; frames not taken are dropped, and so are the copies.
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Frame i, read; frames are taken in order, each once.
  FrameRead take(int i);

  // With copies: waits until every frame is read and gives the frames as
  // the web edition's pictures read them, each copy named by the author's
  // file and with its hash, so that the pictures neither read the author's
  // file nor hash it again; nothing when `stop` is set first. A frame that
  // could not be read has a copy that is not there (the build stops at it
  // with the reason first).
  std::optional<std::vector<webpages::Frame>> framesForPictures(const std::atomic<bool>& stop);

 private:
  FrameRead read(int i) const;
  void work();

  const std::vector<std::string>& paths_;
  const bool hash_;
  const int ahead_;
  const std::filesystem::path copies_;  // empty: frames are held in memory
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FrameRead> reads_;
  std::vector<char> ready_;
  int nextToRead_ = 0;
  int taken_ = 0;
  int readCount_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// A seam for tests: when set, a reader calls it with a frame's index once
// that frame is read (and copied), where a test replaces the author's file
// as an editor saving it would.
extern void (*frameReadSeam)(int frame);

}  // namespace builder
