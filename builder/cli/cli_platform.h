#pragma once
// The platform on a terminal: messages and progress lines go to standard
// error, the publish folder comes from the command line, and a preview's
// first page is opened only when asked for.

#include <filesystem>
#include <iosfwd>

#include "builder/cli/cli_options.h"
#include "builder/platform/posix_platform.h"

namespace builder::cli {

class CliPlatform : public PosixPlatform {
 public:
  CliPlatform(const CliOptions& options, std::ostream& terminal) : options_(options), terminal_(terminal) {}

  void showMessage(const std::string& text) override;
  std::optional<std::string> pickFolder(const std::string& title, const std::string& preselected) override;
  void openPage(const std::filesystem::path& page) override;
  void setProgressText(const std::string& text) override;
  void selectFrame(int) override {}

 private:
  const CliOptions& options_;
  std::ostream& terminal_;
};

}  // namespace builder::cli
