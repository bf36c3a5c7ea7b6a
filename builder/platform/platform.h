#pragma once
// The desktop as the comic builder sees it. The build reaches the message
// box, the folder picker, the browser, child processes and the main window
// only through this interface, so that the Qt window, the terminal front end
// and the tests can each supply their own.

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace builder {

class Platform {
 public:
  virtual ~Platform() = default;

  // A modal message box captioned "BRIXOLA Message Box" with one OK button
  // and no icon; returns when the user has closed it.
  virtual void showMessage(const std::string& text) = 0;

  // The folder picker (directories only, with an editable path), titled
  // `title`, with `preselected` selected when it exists. nullopt when the
  // user cancelled; otherwise the chosen folder's path (empty when the choice
  // has no file-system path).
  virtual std::optional<std::string> pickFolder(const std::string& title,
                                                const std::string& preselected) = 0;

  // Hands a page to the default browser and returns at once.
  virtual void openPage(const std::filesystem::path& page) = 0;

  // The folder that holds the running program's executable.
  virtual std::filesystem::path programFolder() = 0;

  // Starts args[0] (a full path) with the rest as its arguments, no shell,
  // `workFolder` as its current directory and its output shown nowhere,
  // then waits for it to end. `output` receives the start of what it wrote
  // on standard output (for messages that name a failure). 0 when it ran,
  // -1 when it could not be started. Its exit status is not reported:
  // callers judge a tool by the files it leaves.
  virtual int runHidden(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
                        std::string& output) = 0;

  // Several children at once, for runs that do not depend on each other.
  // startHidden starts one as runHidden does but may return before it ends:
  // a number for the run (0 or more), or -1 when it could not be started.
  // waitHidden waits until one of the started runs has ended and gives its
  // number, or -1 when none is left to wait for; `output` receives the start
  // of what that run wrote on standard output. These defaults run each
  // child to its end inside startHidden, one at a time, so a platform that
  // has only runHidden needs nothing more.
  virtual int startHidden(const std::vector<std::string>& args, const std::filesystem::path& workFolder) {
    std::string output;
    if (runHidden(args, workFolder, output) != 0) return -1;
    endedRuns_.push_back({nextRun_, std::move(output)});
    return nextRun_++;
  }
  virtual int waitHidden(std::string& output) {
    if (endedRuns_.empty()) return -1;
    EndedRun run = std::move(endedRuns_.front());
    endedRuns_.pop_front();
    output = std::move(run.output);
    return run.number;
  }

  // Returns once `ms` milliseconds have passed; the window takes no input
  // meanwhile.
  virtual void waitMilliseconds(int ms) = 0;

  // Window effects of a build.
  virtual void setProgressText(const std::string& text) = 0;  // replaces the progress line
  virtual void selectFrame(int index) = 0;                     // frame list selection

  // The three options of the main window, read while a build runs.
  virtual int colorCount() = 0;  // 4, 6, ... 256
  virtual int targetSize() = 0;  // 190 ... 240
  // 1 when grey-scale is checked, 0 when not, -1 when the state cannot be
  // read (the implementation shows "失敗" itself then).
  virtual int isGrayOn() = 0;

  // Whether a publication also writes the web reader ("Webリーダーも出力").
  // Off unless the front end offers the choice.
  virtual bool isWebReaderOn() { return false; }
  // The web edition's title (empty: the publish folder's name) and reading
  // direction ("rtl", "ltr" or "vertical"), asked once per publication.
  virtual std::string webTitle() { return {}; }
  virtual std::string webDirection() { return "rtl"; }

 private:
  struct EndedRun {
    int number;
    std::string output;
  };
  std::deque<EndedRun> endedRuns_;
  int nextRun_ = 0;
};

}  // namespace builder
