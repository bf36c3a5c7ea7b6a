#pragma once
// Where the Flash emulator's files are: the folder "ruffle" beside the
// program in a build tree, or in the installation's data folder.

#include <filesystem>

namespace builder::preview {

// `programFolder`/ruffle, or else ruffle/ in the installation's data folder
// (../share/brixola), whichever first holds the emulator's loader
// "ruffle.js"; an empty path when neither does.
std::filesystem::path findRuffleFolder(const std::filesystem::path& programFolder);

}  // namespace builder::preview
