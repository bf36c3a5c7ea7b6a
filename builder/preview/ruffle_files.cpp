/*
 * Checks the program's own "ruffle" folder before the installed one and returns the first that
 * holds the loader, in canonical form.
 */
#include "builder/preview/ruffle_files.h"

#include <system_error>

#include "builder/workfolder/data_folder.h"

namespace builder::preview {

std::filesystem::path findRuffleFolder(const std::filesystem::path& programFolder) {
  std::filesystem::path candidates[] = {programFolder / "ruffle", {}};
  const std::filesystem::path data = builder::installedDataFolder(programFolder);
  if (!data.empty()) candidates[1] = data / "ruffle";
  for (const auto& folder : candidates) {
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_regular_file(folder / "ruffle.js", ec)) continue;
    // openServedFile() refuses a root that is a symbolic link; a canonical path has no links left
    // in it.
    const std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
    if (!ec) return canonical;
  }
  return {};
}

}  // namespace builder::preview
