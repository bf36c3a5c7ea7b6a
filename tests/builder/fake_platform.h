#pragma once
// A platform that records what a build asked of the desktop, in order, and
// runs child processes for real (the tools in the work folder, real or
// stand-in) without pausing for the waits.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "builder/platform/platform.h"
#include "builder/platform/posix_process.h"

namespace buildertest {

class FakePlatform : public builder::Platform {
 public:
  explicit FakePlatform(std::filesystem::path programFolder) : programFolder_(std::move(programFolder)) {}

  void showMessage(const std::string& text) override {
    messages.push_back(text);
    events.push_back("message: " + text);
  }
  std::optional<std::string> pickFolder(const std::string& title, const std::string& preselected) override {
    pickerTitles.push_back(title);
    preselections.push_back(preselected);
    events.push_back("pick: " + preselected);
    return pickAnswer;
  }
  void openPage(const std::filesystem::path& page) override {
    openedPages.push_back(page);
    events.push_back("open: " + page.filename().string());
  }
  std::filesystem::path programFolder() override { return programFolder_; }
  int runHidden(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
                std::string& output) override {
    record(args);
    return builder::posix::spawnAndWait(args, workFolder, &output);
  }
  int startHidden(const std::vector<std::string>& args, const std::filesystem::path& workFolder) override {
    switch (runs) {
      case Runs::InOrder:
        return builder::Platform::startHidden(args, workFolder);
      case Runs::LastFirst: {
        std::string output;
        if (runHidden(args, workFolder, output) != 0) return -1;
        ended_.push_back({nextRun_, std::move(output)});
        return nextRun_++;
      }
      case Runs::SideBySide:
        record(args);
        return children_.start(args, workFolder);
    }
    return -1;
  }
  int waitHidden(std::string& output) override {
    switch (runs) {
      case Runs::InOrder:
        return builder::Platform::waitHidden(output);
      case Runs::LastFirst: {
        if (ended_.empty()) return -1;
        auto run = std::move(ended_.back());
        ended_.pop_back();
        output = std::move(run.second);
        return run.first;
      }
      case Runs::SideBySide:
        return children_.waitAny(&output);
    }
    return -1;
  }
  void waitMilliseconds(int ms) override {
    waits.push_back(ms);
    events.push_back("wait: " + std::to_string(ms));
  }
  void setProgressText(const std::string& text) override {
    progress.push_back(text);
    events.push_back("progress: " + text);
  }
  void selectFrame(int index) override { selections.push_back(index); }
  int colorCount() override { return colors; }
  int targetSize() override { return size; }
  int isGrayOn() override { return gray; }
  bool isWebReaderOn() override { return webReader; }

  // How runs started side by side end: one after another in the order
  // started (the platform's default), the last started reported first, or
  // really at the same time.
  enum class Runs { InOrder, LastFirst, SideBySide };
  Runs runs = Runs::InOrder;

  // Answers and options the test sets.
  std::optional<std::string> pickAnswer;
  int colors = 16;
  int size = 240;
  int gray = 1;
  bool webReader = false;

  // What happened.
  std::vector<std::string> events;
  std::vector<std::string> messages;
  std::vector<std::string> commands;  // tool name and arguments, as run
  std::vector<std::string> programs;  // the full path started
  std::vector<std::filesystem::path> openedPages;
  std::vector<std::string> pickerTitles;
  std::vector<std::string> preselections;
  std::vector<int> waits;
  std::vector<std::string> progress;
  std::vector<int> selections;

 private:
  void record(const std::vector<std::string>& args) {
    std::string line = std::filesystem::path(args[0]).filename().string();
    for (std::size_t i = 1; i < args.size(); ++i) line += " " + args[i];
    commands.push_back(line);
    programs.push_back(args[0]);
    events.push_back("run: " + line);
  }

  std::filesystem::path programFolder_;
  std::vector<std::pair<int, std::string>> ended_;
  int nextRun_ = 0;
  builder::posix::ChildRuns children_;
};

}  // namespace buildertest
