// brixola-pages [--jobs N] [--cache DIR] [--scratch] [--stop-after MS] OUTPUT FRAME...
// Makes the web edition's page pictures of the frames into OUTPUT and prints
// the "pages" array of comic.json. --scratch: the files are not synced to
// the disk (a work folder a crash may lose). --stop-after: the build is
// stopped MS milliseconds after it starts, as a cancelled publish stops
// it, and how long the pictures took to give up is printed to standard
// error. For the benchmarks and tests; a publish calls the library itself.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "webpages/webpages.h"

int main(int argc, char** argv) {
  webpages::Settings settings;
  std::vector<std::filesystem::path> frames;
  bool haveOutput = false;
  long stopAfterMs = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--jobs" && i + 1 < argc) {
      settings.jobs = std::atoi(argv[++i]);
    } else if (arg == "--scratch") {
      settings.durable = false;
    } else if (arg == "--cache" && i + 1 < argc) {
      settings.cacheFolder = argv[++i];
    } else if (arg == "--stop-after" && i + 1 < argc) {
      stopAfterMs = std::atol(argv[++i]);
    } else if (!haveOutput) {
      settings.outputFolder = arg;
      haveOutput = true;
    } else {
      frames.emplace_back(arg);
    }
  }
  if (!haveOutput) {
    std::fprintf(stderr, "usage: brixola-pages [--jobs N] [--cache DIR] [--scratch] [--stop-after MS] OUTPUT FRAME...\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  std::atomic<bool> stop{false};
  Clock::time_point stoppedAt{};
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread stopper;
  if (stopAfterMs >= 0) {
    settings.stop = &stop;
    stopper = std::thread([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (finished.wait_for(lock, std::chrono::milliseconds(stopAfterMs), [&] { return done; })) return;
      stoppedAt = Clock::now();
      stop = true;
    });
  }
  const webpages::Result result = webpages::makePages(frames, settings);
  const Clock::time_point end = Clock::now();
  if (stopper.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    finished.notify_all();
    stopper.join();
    if (stop) {
      std::fprintf(stderr, "stopped: gave up %.1f ms after the stop\n",
                   std::chrono::duration<double, std::milli>(end - stoppedAt).count());
    }
  }
  if (!result.ok) {
    std::fprintf(stderr, "%s\n", result.failure.c_str());
    return 1;
  }
  std::printf("%s\n", webpages::pagesJson(result.pages).c_str());
  return 0;
}
