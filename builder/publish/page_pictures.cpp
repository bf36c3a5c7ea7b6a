#include "builder/publish/page_pictures.h"

#include <utility>

#include "builder/platform/thread_priority.h"

namespace fs = std::filesystem;

namespace builder {

PagePictures::PagePictures(std::vector<fs::path> frames, webpages::Settings settings)
    : PagePictures(
          [files = frames](const std::atomic<bool>&) {
            std::vector<webpages::Frame> given;
            for (const fs::path& file : files) given.push_back({file, {}, {}});
            return std::optional(std::move(given));
          },
          static_cast<int>(frames.size()), std::move(settings)) {}

PagePictures::PagePictures(FramesWhenRead frames, int count, webpages::Settings settings)
    : frames_(std::move(frames)), count_(count), settings_(std::move(settings)) {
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
    if (const std::optional<std::vector<webpages::Frame>> read = frames_(stop_)) {
      result_ = webpages::makePages(*read, settings_);
    } else {
      result_.failure = "stopped";
    }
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
