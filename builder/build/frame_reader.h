#pragma once
// Reading the frames of a build ahead of it. Each frame's file is read
// once, whole, and hashed; the bytes hashed are the bytes staged, so a
// frame changed while the build runs is never cached under the key of its
// old content. With worker threads the reading and hashing run a few frames
// ahead of the build on other cores: a repeated build, where every frame
// comes from the frame cache, is mostly this hashing.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "builder/common/probes.h"
#include "builder/build/frame_hash.h"

namespace builder {

// One frame's file as read.
struct FrameRead {
  int status = 0;  // as readWholeSource: 0 read, 1 could not be opened, -1 not read whole
  CopyError error;
  fileio::FileBytes bytes;
  Digest digest{};  // of bytes, when hashed
};

class FrameReader {
 public:
  // threads 0: each frame is read when it is taken, on the caller's thread.
  // Otherwise up to `ahead` frames past the last one taken are read.
  FrameReader(const std::vector<std::string>& paths, bool hash, int threads, int ahead);
  // Stops the workers; frames not taken are dropped.
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Frame i, read; frames are taken in order, each once.
  FrameRead take(int i);

 private:
  FrameRead read(int i) const;
  void work();

  const std::vector<std::string>& paths_;
  const bool hash_;
  const int ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FrameRead> reads_;
  std::vector<char> ready_;
  int nextToRead_ = 0;
  int taken_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace builder
