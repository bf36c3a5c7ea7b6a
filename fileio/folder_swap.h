#pragma once
// Switching a folder for another in one step, for writers that must replace
// several files together: the new set is made in a folder of its own on the
// same file system and exchanged with the old one, so that readers see the
// old set or the new one, never a mix.

#include <filesystem>

namespace fileio {

// Exchanges the entries `a` and `b` (both must exist, on one file system)
// in one step. 0, or the errno value of the failure with both as they were;
// exchangeUnsupported() tells the failures of a file system that cannot.
int exchangePaths(const std::filesystem::path& a, const std::filesystem::path& b);
bool exchangeUnsupported(int error);

// Renames `from` to `to`, which must not exist. 0 or the errno value.
int renameNew(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entries to the disk. 0 or the errno value.
int syncFolder(const std::filesystem::path& folder);

}  // namespace fileio
