#pragma once
// The user's home folder, for every place that needs it: the work folder's
// and the caches' default places and the folder picker's first folder.

#include <filesystem>

namespace fileio {

// $HOME when it is an absolute path; otherwise the home folder the system's
// user database gives for this user; empty when neither names one (each
// caller then says what it does without one).
std::filesystem::path homeFolder();

}  // namespace fileio
