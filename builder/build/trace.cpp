/*
 * Writes timed lines about a build to the stream a front end chose. note() returns early while no
 * stream is set; otherwise writeLine() adds the time and thread number under one lock. TracedTools
 * passes its calls on to the runner it wraps and notes them on the way, keeping command lines by
 * run number so that wait() can name the run that ended.
 */
#include "builder/build/trace.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace builder::trace {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex lineMutex;  // whole lines from any thread
std::atomic<std::ostream*> sink{nullptr};
Clock::time_point startedAt = Clock::now();
std::map<std::thread::id, int> threadNumbers;

// Cuts the program down to its file name: "/opt/bin/nubra" with "0.png" gives "nubra 0.png".
std::string commandLine(const std::vector<std::string>& args) {
  std::string line = args.empty() ? std::string() : std::filesystem::path(args[0]).filename().string();
  for (std::size_t i = 1; i < args.size(); ++i) line += " " + args[i];
  return line;
}

void writeLine(const std::string& what) {
  std::lock_guard lock(lineMutex);
  // Read again under the lock, since enable(nullptr) may have come after the check in note(); once
  // enable() returns, the earlier stream gets no more lines.
  std::ostream* out = sink.load();
  if (out == nullptr) return;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - startedAt).count();
  // emplace leaves a known thread's number as it is; a new thread gets the map's size, so 0, 1, 2
  // in the order of their first lines.
  const auto [it, added] =
      threadNumbers.emplace(std::this_thread::get_id(), static_cast<int>(threadNumbers.size()));
  char head[48];
  std::snprintf(head, sizeof head, "trace %9.1f ms  thread %d  ", ms, it->second);
  *out << head << what << '\n' << std::flush;
}

}  // namespace

void enable(std::ostream* out) {
  std::lock_guard lock(lineMutex);
  sink = out;
  startedAt = Clock::now();
}

bool on() { return sink.load() != nullptr; }

void restart() {
  std::lock_guard lock(lineMutex);
  startedAt = Clock::now();
  threadNumbers.clear();
}

void note(const std::string& what) noexcept {
  if (!on()) return;
  try {
    writeLine(what);
  } catch (...) {
    // A line lost for want of memory: the build goes on.
  }
}

int TracedTools::start(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
                       const ToolVariables& variables) {
  if (!on()) return tools_.start(args, workFolder, variables);
  const std::string line = commandLine(args);
  note("start " + line);
  const int run = tools_.start(args, workFolder, variables);
  if (run < 0) {
    note("not started " + line);
  } else {
    std::lock_guard lock(mutex_);
    running_[run] = line;
  }
  return run;
}

int TracedTools::wait(std::string* output) {
  // mutex_ is not held during the wait, or a start() on another thread would block on it until a
  // run ended.
  const int run = tools_.wait(output);
  if (!on() || run < 0) return run;
  std::string line;
  {
    std::lock_guard lock(mutex_);
    const auto it = running_.find(run);
    if (it != running_.end()) {
      line = it->second;
      running_.erase(it);
    }
  }
  note("end " + line);
  return run;
}

int TracedTools::run(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
                     const ToolVariables& variables, std::string* output) {
  if (!on()) return tools_.run(args, workFolder, variables, output);
  const std::string line = commandLine(args);
  note("start " + line);
  const int status = tools_.run(args, workFolder, variables, output);
  note((status < 0 ? "not started " : "end ") + line);
  return status;
}

}  // namespace builder::trace
