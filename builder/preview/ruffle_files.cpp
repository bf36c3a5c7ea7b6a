#include "builder/preview/ruffle_files.h"

#include <system_error>

namespace builder::preview {

std::filesystem::path findRuffleFolder(const std::filesystem::path& programFolder) {
  std::error_code ec;
  const std::filesystem::path folder = programFolder / "ruffle";
  if (!std::filesystem::is_regular_file(folder / "ruffle.js", ec)) return {};
  const std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
  return ec ? std::filesystem::path() : canonical;
}

}  // namespace builder::preview
