#include "builder/build/frame_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <span>
#include <string>

#include "builder/build/trace.h"
#include "fileio/atomic_file.h"
#include "imagecommon/work_folder_names.h"

namespace fs = std::filesystem;

namespace builder {

void (*frameReadSeam)(int frame) = nullptr;

namespace {

// Streams `source` into a new file `copy`, hashing what goes through, so a
// frame's bytes are never held whole: a frame at the pixel limit costs a
// buffer, not its size, however many are read at once. Returns as
// readWholeSource does; a copy that cannot be written is a failure of the
// destination.
int copyAndHash(const fs::path& source, const fs::path& copy, Digest* digest, CopyError* why) {
  *why = CopyError{};
  fileio::ReadStream in = fileio::openForReading(source);
  if (!in) {
    *why = {true, errno};
    return 1;
  }
  if (std::fseek(in.get(), 0, SEEK_END) != 0) {
    *why = {true, errno};
    return 1;
  }
  const long size = std::ftell(in.get());
  if (size < 0 || std::fseek(in.get(), 0, SEEK_SET) != 0) {
    *why = {true, errno};
    return 1;
  }
  // A frame's copy is scrap after a crash, as the staged frames are.
  fileio::AtomicFile out(copy, 0666, fileio::Sync::kScratch);
  if (!out.ok()) {
    *why = {false, out.error()};
    return -1;
  }
  FrameHash hash;
  fileio::FileBytes buffer(std::size_t{1} << 20);
  for (long left = size; left > 0;) {
    const std::size_t want = static_cast<std::size_t>(std::min<long>(left, static_cast<long>(buffer.size())));
    errno = 0;
    // A frame cut short while it was read is not a whole frame.
    if (std::fread(buffer.data(), 1, want, in.get()) != want) {
      *why = {true, errno != 0 ? errno : EIO};
      return -1;
    }
    const std::span<const std::uint8_t> part(buffer.data(), want);
    hash.update(part);
    if (!out.write(part)) {
      *why = {false, out.error()};
      return -1;
    }
    left -= static_cast<long>(want);
  }
  if (const fileio::Status committed = out.commit(); !committed) {
    *why = {false, committed.error()};
    return -1;
  }
  *digest = hash.finish();
  return 0;
}

}  // namespace

FrameReader::FrameReader(const std::vector<std::string>& paths, bool hash, int threads, int ahead)
    : paths_(paths), hash_(hash), ahead_(ahead), reads_(paths.size()), ready_(paths.size(), 0) {
  for (int t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
}

FrameReader::FrameReader(const std::vector<std::string>& paths, int threads, fs::path copies)
    : paths_(paths),
      hash_(true),
      ahead_(static_cast<int>(paths.size())),
      copies_(std::move(copies)),
      reads_(paths.size()),
      ready_(paths.size(), 0) {
  std::error_code ec;
  fs::remove_all(copies_, ec);
  // A folder that cannot be made fails each frame's copy, which names it.
  fs::create_directories(copies_, ec);
  for (int t = 0; t < std::max(threads, 1); ++t) workers_.emplace_back([this] { work(); });
}

FrameReader::~FrameReader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  if (!copies_.empty()) {
    std::error_code ec;
    fs::remove_all(copies_, ec);
  }
}

FrameRead FrameReader::read(int i) const {
  if (trace::on()) trace::note("read frame " + std::to_string(i));
  FrameRead frame;
  const std::string& path = paths_[static_cast<std::size_t>(i)];
  if (copies_.empty()) {
    frame.status = readWholeSource(path, &frame.bytes, &frame.error);
    if (frame.status == 0 && hash_) frame.digest = frameHash({frame.bytes.data(), frame.bytes.size()});
  } else {
    frame.copy = copies_ / imagecommon::stagedFrameName(i);
    frame.status = copyAndHash(path, frame.copy, &frame.digest, &frame.error);
  }
  if (trace::on()) trace::note("frame " + std::to_string(i) + " read" + (hash_ ? " and hashed" : ""));
  if (frameReadSeam) frameReadSeam(i);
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
    ++readCount_;
    changed_.notify_all();
  }
}

FrameRead FrameReader::take(int i) {
  if (workers_.empty()) return read(i);
  std::unique_lock lock(mutex_);
  taken_ = i + 1;
  changed_.notify_all();
  changed_.wait(lock, [&] { return ready_[static_cast<std::size_t>(i)] != 0; });
  // A copy stays for the pictures: only its bytes, which it has none of, could be moved.
  if (!copies_.empty()) return reads_[static_cast<std::size_t>(i)];
  return std::move(reads_[static_cast<std::size_t>(i)]);
}

std::optional<std::vector<webpages::Frame>> FrameReader::framesForPictures(const std::atomic<bool>& stop) {
  std::unique_lock lock(mutex_);
  const int n = static_cast<int>(paths_.size());
  // The stop flag has no one to wake this wait: it is looked at often enough
  // for a stopped build not to wait on its pictures.
  while (readCount_ < n) {
    if (stop.load() || stopping_) return std::nullopt;
    changed_.wait_for(lock, std::chrono::milliseconds(20));
  }
  std::vector<webpages::Frame> frames;
  for (int i = 0; i < n; ++i) {
    const FrameRead& read = reads_[static_cast<std::size_t>(i)];
    frames.push_back({copies_ / imagecommon::stagedFrameName(i), paths_[static_cast<std::size_t>(i)],
                      read.status == 0 ? hexOf(read.digest) : std::string()});
  }
  return frames;
}

}  // namespace builder
