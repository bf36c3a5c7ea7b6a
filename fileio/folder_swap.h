#pragma once
// Switching a folder for another in one step, for writers that must replace
// several files together: the new set is made in a folder of its own on the
// same file system and exchanged with the old one, so that readers see the
// old set or the new one, never a mix.

#include <filesystem>

#include "fileio/status.h"

namespace fileio {

// Exchanges the entries `a` and `b` (both must exist, on one file system)
// in one step. A failure carries the errno value, with both as they were;
// exchangeUnsupported() tells the failures of a file system that cannot.
Status exchangePaths(const std::filesystem::path& a, const std::filesystem::path& b);
bool exchangeUnsupported(const Status& status);

// Renames `from` to `to`, which must not exist. A failure carries the errno
// value.
Status renameNew(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entries to the disk. A failure carries the errno value.
Status syncFolder(const std::filesystem::path& folder);

}  // namespace fileio
