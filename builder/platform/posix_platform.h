#pragma once
// The process and file parts of the platform on a POSIX system. Front ends
// derive from it and add the message box, the picker, the window effects
// and the options.

#include "builder/platform/platform.h"
#include "builder/platform/posix_process.h"

namespace builder {

class PosixPlatform : public Platform {
 public:
  std::filesystem::path programFolder() override { return posix::executableFolder(); }
  int start(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
            const ToolVariables& variables) override {
    return runs_.start(args, workFolder, variables);
  }
  int wait(std::string* output) override { return runs_.waitAny(output); }
  int run(const std::vector<std::string>& args, const std::filesystem::path& workFolder,
          const ToolVariables& variables, std::string* output) override {
    return posix::spawnAndWait(args, workFolder, output, variables);
  }
  void openPage(const std::filesystem::path& page) override { posix::openInBrowser(page); }

 private:
  posix::ChildRuns runs_;
};

}  // namespace builder
