#pragma once
// Where the Flash emulator's files are: the folder "ruffle" beside the
// program, where the build and the installation put them.

#include <filesystem>

namespace builder::preview {

// `programFolder`/ruffle when it holds the emulator's loader "ruffle.js";
// an empty path when the emulator is not installed there.
std::filesystem::path findRuffleFolder(const std::filesystem::path& programFolder);

}  // namespace builder::preview
