#include "builder/build/frame_reader.h"

#include <cerrno>
#include <string>

#include "builder/build/trace.h"

namespace builder {

FrameReader::FrameReader(const std::vector<std::string>& paths, bool hash, int threads, int ahead)
    : paths_(paths), hash_(hash), ahead_(ahead), reads_(paths.size()), ready_(paths.size(), 0) {
  for (int t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
}

FrameReader::~FrameReader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

FrameRead FrameReader::read(int i) const {
  if (trace::on()) trace::note("read frame " + std::to_string(i));
  FrameRead frame;
  frame.status = readWholeSource(paths_[static_cast<std::size_t>(i)], &frame.bytes, &frame.error);
  if (frame.status == 0 && hash_) frame.digest = frameHash({frame.bytes.data(), frame.bytes.size()});
  if (trace::on()) trace::note("frame " + std::to_string(i) + " read" + (hash_ ? " and hashed" : ""));
  return frame;
}

void FrameReader::work() {
  trace::note("reader thread starts");
  struct Ended {
    ~Ended() { trace::note("reader thread ends"); }
  } ended;
  const int n = static_cast<int>(paths_.size());
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || (nextToRead_ < n && nextToRead_ < taken_ + ahead_); });
    if (stopping_) return;
    const int i = nextToRead_++;
    lock.unlock();
    FrameRead frame;
    try {
      frame = read(i);
    } catch (...) {
      // Out of memory for the bytes, or the hash could not be had: the frame
      // is not staged, as when the copy could not have the memory.
      frame = FrameRead{};
      frame.status = -1;
      frame.error = {false, ENOMEM};
    }
    lock.lock();
    reads_[static_cast<std::size_t>(i)] = std::move(frame);
    ready_[static_cast<std::size_t>(i)] = 1;
    changed_.notify_all();
  }
}

FrameRead FrameReader::take(int i) {
  if (workers_.empty()) return read(i);
  std::unique_lock lock(mutex_);
  taken_ = i + 1;
  changed_.notify_all();
  changed_.wait(lock, [&] { return ready_[static_cast<std::size_t>(i)] != 0; });
  return std::move(reads_[static_cast<std::size_t>(i)]);
}

}  // namespace builder
