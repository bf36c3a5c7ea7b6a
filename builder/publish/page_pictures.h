#pragma once
// The pictures of the web edition's pages, made while the rest of a
// publication is built: a thread makes them (on the build's number of
// workers) into a folder of the work folder, and the publication copies
// them into its web edition once the author has chosen where it goes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "webpages/webpages.h"

namespace builder {

// The work folder's subfolder that holds the pictures while they are made;
// a name the end of the program clears like the other work files.
inline constexpr const char* kPagePicturesFolderName = "web.pages";

class PagePictures {
 public:
  // Starts making the pictures of `frames` (the author's files, in page
  // order) as `settings` say; settings.outputFolder is emptied first.
  PagePictures(std::vector<std::filesystem::path> frames, webpages::Settings settings);
  // Where a build's frames come from once they are read: called on the
  // pictures' thread, it waits until every frame is read and gives them
  // (nothing when `stop` is set first: the pictures fail as stopped).
  using FramesWhenRead = std::function<std::optional<std::vector<webpages::Frame>>(const std::atomic<bool>& stop)>;
  // Starts making the pictures of `count` frames as soon as `frames` gives them.
  PagePictures(FramesWhenRead frames, int count, webpages::Settings settings);
  // Frames not begun are left, the thread is waited for and the folder goes.
  ~PagePictures();
  PagePictures(const PagePictures&) = delete;
  PagePictures& operator=(const PagePictures&) = delete;

  // Waits until every picture is made, or the first frame failed.
  const webpages::Result& result();
  // Waits as result() does, but `timeout` at most: whether they are done.
  bool waitFor(std::chrono::milliseconds timeout);
  // The frames whose pictures are made so far, of frameCount().
  int made() const { return made_.load(); }
  int frameCount() const { return count_; }
  // Where the pictures are: a page's tile "pages/NAME" is folder() / NAME.
  const std::filesystem::path& folder() const { return settings_.outputFolder; }

 private:
  FramesWhenRead frames_;
  int count_;
  webpages::Settings settings_;
  std::atomic<bool> stop_{false};
  std::atomic<int> made_{0};
  webpages::Result result_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;  // under mutex_
  std::thread thread_;
};

}  // namespace builder
