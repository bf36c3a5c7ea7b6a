#pragma once
// The process and file parts of the platform on a POSIX system. Front ends
// derive from it and add the message box, the picker and the window effects.

#include "builder/platform/platform.h"
#include "builder/platform/posix_process.h"

namespace builder {

class PosixPlatform : public Platform {
 public:
  std::filesystem::path programFolder() override { return posix::executableFolder(); }
  int runHidden(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
                std::string& output) override {
    return posix::spawnAndWait(args, workFolder, &output);
  }
  int startHidden(const std::vector<std::string>& args,
                  const std::filesystem::path& workFolder) override {
    return runs_.start(args, workFolder);
  }
  int waitHidden(std::string& output) override { return runs_.waitAny(&output); }
  void waitMilliseconds(int ms) override { posix::sleepMilliseconds(ms); }
  void openPage(const std::filesystem::path& page) override { posix::openInBrowser(page); }

 private:
  posix::ChildRuns runs_;
};

}  // namespace builder
