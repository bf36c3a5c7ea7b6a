#include "builder/publish/page_pictures.h"

#include <utility>

#include "builder/platform/thread_priority.h"

namespace fs = std::filesystem;

namespace builder {

PagePictures::PagePictures(std::vector<fs::path> frames, webpages::Settings settings)
    : frames_(std::move(frames)), settings_(std::move(settings)) {
  settings_.stop = &stop_;
  // The pictures are needed only once the author has chosen where the
  // publication goes: the frames and movies the build waits on come first,
  // and the pictures take what they leave and the time spent choosing.
  settings_.onWorkerStart = [start = std::move(settings_.onWorkerStart)] {
    yieldToOtherWork();
    if (start) start();
  };
  settings_.made = &made_;
  std::error_code ec;
  fs::remove_all(settings_.outputFolder, ec);
  thread_ = std::thread([this] {
    result_ = webpages::makePages(frames_, settings_);
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    ended_.notify_all();
  });
}

PagePictures::~PagePictures() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::error_code ec;
  fs::remove_all(settings_.outputFolder, ec);
}

bool PagePictures::waitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return ended_.wait_for(lock, timeout, [this] { return done_; });
}

const webpages::Result& PagePictures::result() {
  if (thread_.joinable()) thread_.join();
  return result_;
}

}  // namespace builder
