#pragma once
// The work folder: the folder the tools run in, and the wildcard patterns by
// which its files are deleted. Session (session.h) owns the folder itself.

#include <filesystem>
#include <string>

namespace builder {

inline constexpr const char* kWorkFolderName = "temp";
// The lock file inside the work folder; clearing the folder keeps it.
inline constexpr const char* kLockFileName = "brixola.lock";

// Wildcard match as the work folder's deletions use it: '*' and '?',
// letters compared without case, and "*.*" matching every name.
bool matchesWildcard(const std::string& name, const std::string& pattern);

// Removes a file (a link as a link); a file that is not there, or cannot be
// removed, is left to the caller's later checks.
void removeQuietly(const std::filesystem::path& path);

}  // namespace builder
