#pragma once
// Where an installed brixola keeps its data: <prefix>/share/brixola, found
// from the folder of the executable (<prefix>/bin). A build tree has no such
// folder; there the data sits beside the executables.

#include <filesystem>

namespace builder {

// The data folder of an installation whose programs are in `programFolder`,
// or an empty path when there is none (a build tree, a copied executable).
std::filesystem::path installedDataFolder(const std::filesystem::path& programFolder);

}  // namespace builder
