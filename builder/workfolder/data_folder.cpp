/*
 * Finds the installed data by resolving BRIXOLA_DATA_FROM_BIN against the program's folder; an
 * empty argument or a result that is no directory gives an empty path.
 */
#include "builder/workfolder/data_folder.h"

#include <system_error>

namespace builder {

std::filesystem::path installedDataFolder(const std::filesystem::path& programFolder) {
  if (programFolder.empty()) return {};
  const std::filesystem::path folder = (programFolder / BRIXOLA_DATA_FROM_BIN).lexically_normal();
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path();
}

}  // namespace builder
