#include "builder/build/normalise_frames.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "builder/common/build_failures.h"
#include "builder/common/probes.h"
#include "builder/common/status.h"
#include "builder/common/text.h"
#include "fileio/atomic_file.h"
#include "fileio/read_file.h"
#include "imagecommon/work_folder_names.h"
#include "segmenter/picture_cache_names.h"

namespace fs = std::filesystem;

namespace builder {
namespace {

std::string stagedName(int i) { return imagecommon::stagedFrameName(i); }

// A PNG written to its end closes with the IEND chunk; one cut short by a
// killed run does not, and is never kept.
bool endsLikePng(const std::vector<std::uint8_t>& bytes) {
  static const unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  return bytes.size() > 8 + sizeof kEnd && std::memcmp(bytes.data(), "\x89PNG", 4) == 0 &&
         std::memcmp(bytes.data() + bytes.size() - sizeof kEnd, kEnd, sizeof kEnd) == 0;
}

// Stages a frame's copy in the work folder. A link costs neither time nor
// room, and the copy stays as read: nubra, like every writer of the work
// folder, replaces its output by renaming a new file over it, never writes
// into it. Where no link can be made, the copy is copied.
void stageCopy(const fs::path& copy, const fs::path& staged, FrameRead* read) {
  std::error_code ec;
  fs::remove(staged, ec);
  fs::create_hard_link(copy, staged, ec);
  if (!ec) return;
  CopyError why;
  if (copyWholeFile(staged, copy, &why, fileio::Sync::kScratch) != 0) {
    read->status = -1;
    read->error = {false, why.error};
  }
}

}  // namespace

FileId fileIdOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

FrameNormaliser::FrameNormaliser(Desktop& desktop, BuildOptions& options, ToolRuns& runs, const WorkFolder& folder,
                                 const std::vector<std::string>& frames, const std::string& grayWord,
                                 FrameReader* reader)
    : runs_(runs),
      folder_(folder),
      desktop_(desktop),
      options_(options),
      frames_(frames),
      n_(static_cast<int>(frames.size())),
      jobs_(std::max(1, runs.jobs())),
      lookahead_(jobs_ == 1 ? 1 : 4 * jobs_),
      grayWord_(grayWord),
      reader_(reader),
      runOf_(frames.size(), -1),
      prepared_(frames.size(), 0),
      done_(frames.size(), 0),
      key_(frames.size()),
      staged_(frames.size()),
      stagedId_(frames.size()),
      command_(frames.size()),
      stagingMessage_(frames.size()),
      nubraFailure_(frames.size()) {
  const auto& nubra = folder.modules().normaliser.bytes;
  fs::path cacheFolder = FrameCache::defaultFolder();
  if (nubra && !nubra->empty() && !cacheFolder.empty()) {
    normaliser_ = frameHash(*nubra);
    cache_.emplace(cacheFolder);
  }
  if (reader_) return;
  // With one job nothing is read before its turn; with more, the frames are
  // read and hashed a little ahead on as many threads.
  reader_ = &ownReader_.emplace(frames_, cache_.has_value(), jobs_ == 1 ? 0 : jobs_, 2 * jobs_);
}

FrameNormaliser::~FrameNormaliser() {
  try {
    while (running() > 0 && waitForOne(std::nullopt)) {
    }
    if (cache_) {
      cache_->trim();
      trimCacheFolder(pictureCacheFolder(), segmenter::kPictureEntryExtension, kPictureCacheLimit);
    }
  } catch (...) {
    // Out of memory while ending: the runs have been waited for or are lost.
  }
}

int FrameNormaliser::running() const {
  int count = 0;
  for (int i = 0; i < next_; ++i) count += (!done_[i] && runOf_[i] >= 0) ? 1 : 0;
  return count;
}

void FrameNormaliser::start(int i) {
  if (jobs_ == 1) desktop_.selectFrame(i);
  if (!prepared_[i]) prepare(i);
  if (!done_[i]) launch(i);
}

void FrameNormaliser::prepare(int i) {
  prepared_[i] = 1;
  const std::string frame = stagedName(i);
  const fs::path staged = folder_ / frame;
  // The options are read for every frame, as the window may change them.
  const int colours = options_.colorCount();
  const int size = options_.targetSize();
  FrameRead read = reader_->take(i);
  // A copy the reader could not write is the file a failure names.
  const fs::path failedFile = read.status != 0 && !read.copy.empty() ? read.copy : staged;
  if (read.status == 0 && cache_) {
    staged_[i] = read.digest;
    key_[i] = FrameCache::keyOf(staged_[i], colours, size, grayWord_, normaliser_);
    if (cache_->fetch(key_[i], staged)) {
      key_[i].clear();
      done_[i] = 1;
      return;
    }
  }
  if (read.status == 0 && !read.copy.empty()) {
    stageCopy(read.copy, staged, &read);
  } else if (read.status == 0) {
    // A staged frame is scrap after a crash (the next build clears the work
    // folder): written whole, never synced.
    if (const Status written = fileio::writeWholeFile(staged, std::span(read.bytes.data(), read.bytes.size()), 0666,
                                                      fileio::Sync::kScratch);
        !written) {
      read.status = -1;
      read.error = {false, written.error()};
    }
  }
  if (read.status != 0) {
    stagingMessage_[i] = stagingFailure(frames_[i], failedFile, read.error);
    key_[i].clear();
    done_[i] = 1;
    return;
  }
  command_[i] = format("nubra %s %s %d %d %s", frame.c_str(), frame.c_str(), colours, size, grayWord_.c_str());
}

void FrameNormaliser::launch(int i) {
  stagedId_[i] = fileIdOf(folder_ / stagedName(i));
  runOf_[i] = runs_.startCommandLine(command_[i]);
  // A run that could not start leaves the frame as staged, and the build
  // stops at it: the frame as given is not the comic's.
  if (runOf_[i] < 0) {
    nubraFailure_[i] = "could not be started";
    key_[i].clear();
    done_[i] = 1;
  }
}

void FrameNormaliser::startWhileFree(int upTo) {
  while (next_ < n_ && next_ < upTo + lookahead_ && running() < jobs_) start(next_++);
}

void FrameNormaliser::finish(int i, const std::string& output) {
  done_[i] = 1;
  const fs::path staged = folder_ / stagedName(i);
  if (fileIdOf(staged) == stagedId_[i]) {
    const std::string line = lastLineOf(output);
    nubraFailure_[i] = line.empty() ? std::string("no output") : line;
  }
  if (!cache_ || key_[i].empty()) return;
  // Only what nubra made is kept: a frame it refused stays as staged.
  if (const Result<std::vector<std::uint8_t>> bytes = fileio::readWholeFile(staged);
      bytes && endsLikePng(*bytes) && frameHash(*bytes) != staged_[i]) {
    cache_->store(key_[i], staged);
  }
}

bool FrameNormaliser::waitForOne(std::optional<int> upTo) {
  std::string output;
  int run = runs_.waitForCommand(&output);
  if (run < 0) {
    // Nothing is running after all: what was started counts as ended.
    for (int i = 0; i < next_; ++i) done_[i] = 1;
    return false;
  }
  for (int i = 0; i < next_; ++i) {
    if (!done_[i] && runOf_[i] == run) {
      done_[i] = 1;
      // The freed processor takes the next frame before this one's output
      // is looked at and kept.
      if (upTo) startWhileFree(*upTo);
      finish(i, output);
      break;
    }
  }
  return true;
}

void FrameNormaliser::showFinished(int upTo) {
  // With several runs the selection follows the frames finished in order, up
  // to the one the build takes next: it never goes back, and a frame the
  // build stops at is the one selected, as when they run one at a time.
  if (jobs_ == 1) return;
  while (selected_ < upTo && selected_ + 1 < next_ && done_[selected_ + 1]) desktop_.selectFrame(++selected_);
}

void FrameNormaliser::waitFor(int i) {
  for (;;) {
    startWhileFree(i);
    // While the runs go, the next frame is staged, so that a run that ends
    // is followed by the next at once, not after a copy of megabytes.
    if (jobs_ > 1 && next_ < n_ && next_ < i + lookahead_ && !prepared_[next_]) prepare(next_);
    showFinished(i);
    if (done_[i]) return;
    if (!waitForOne(i)) return;
  }
}

void FrameNormaliser::stopAt(int last) {
  while (running() > 0 && waitForOne(std::nullopt)) {
  }
  // The frames started, and the one staged ahead of them.
  for (int i = last + 1; i < n_ && (i < next_ || prepared_[i]); ++i) {
    std::error_code ec;
    fs::remove(folder_ / stagedName(i), ec);
    prepared_[i] = 0;
  }
  next_ = std::min(next_, last + 1);
}

}  // namespace builder
