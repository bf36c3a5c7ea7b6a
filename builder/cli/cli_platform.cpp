/*
 * Lets a build run with nobody to answer it: the folder question is answered from the options, and
 * text goes to the stream given at construction, flushed at each call so progress shows at once.
 */
#include "builder/cli/cli_platform.h"

#include <ostream>

#include "builder/workfolder/session.h"

namespace builder::cli {

void CliPlatform::showMessage(const std::string& text) {
  terminal_ << "[" << kMessageCaption << "] " << text << "\n" << std::flush;
}

std::optional<std::string> CliPlatform::pickFolder(const std::string&, const std::string&) {
  if (!options_.out) return std::nullopt;
  // default.ini must name the folder wherever the next run starts from.
  std::error_code ec;
  // Text alone is normalised, links stay: "../out/./a" from /home/x gives /home/out/a. On an error
  // the path is returned as given.
  std::filesystem::path absolute = std::filesystem::absolute(*options_.out, ec);
  return ec ? *options_.out : absolute.lexically_normal().string();
}

void CliPlatform::openPage(const std::filesystem::path& page) {
  firstPage_ = page;
  if (options_.open) PosixPlatform::openPage(page);
}

void CliPlatform::setProgressText(const std::string& text) { terminal_ << text << "\n" << std::flush; }

}  // namespace builder::cli
