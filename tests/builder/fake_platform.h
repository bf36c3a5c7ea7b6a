#pragma once
// A platform that records what a build asked of the desktop, in order, and
// runs child processes for real (the tools in the work folder, real or
// stand-in).

#include <filesystem>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "builder/platform/build_options.h"
#include "builder/platform/platform.h"
#include "builder/platform/posix_process.h"

namespace buildertest {

class FakePlatform : public builder::Platform, public builder::BuildOptions {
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
  int start(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
            const builder::ToolVariables& variables) override {
    record(args);
    if (runs == Runs::SideBySide) return children_.start(args, workFolder, variables);
    // Run to its end at once; reported in the order started or the last first.
    std::string output;
    if (builder::posix::spawnAndWait(args, workFolder, &output, variables) != 0) return -1;
    ended_.push_back({nextRun_, std::move(output)});
    return nextRun_++;
  }
  int run(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
          const builder::ToolVariables& variables, std::string* output) override {
    record(args);
    return builder::posix::spawnAndWait(args, workFolder, output, variables);
  }
  int wait(std::string* output) override {
    if (runs == Runs::SideBySide) return children_.waitAny(output);
    if (ended_.empty()) return -1;
    auto run = std::move(runs == Runs::InOrder ? ended_.front() : ended_.back());
    if (runs == Runs::InOrder) {
      ended_.pop_front();
    } else {
      ended_.pop_back();
    }
    *output = std::move(run.second);
    return run.first;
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
  std::string webTitle() override { return title; }
  std::string webDirection() override { return direction; }
  std::string webUrl() override { return url; }
  std::string webPanels() override { return panels; }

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
  std::string title;
  std::string direction = "rtl";
  std::string url;
  std::string panels;  // the author's panel file

  // What happened.
  std::vector<std::string> events;
  std::vector<std::string> messages;
  std::vector<std::string> commands;  // tool name and arguments, as run
  std::vector<std::string> programs;  // the full path started
  std::vector<std::filesystem::path> openedPages;
  std::vector<std::string> pickerTitles;
  std::vector<std::string> preselections;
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
  std::deque<std::pair<int, std::string>> ended_;
  int nextRun_ = 0;
  builder::posix::ChildRuns children_;
};

}  // namespace buildertest
