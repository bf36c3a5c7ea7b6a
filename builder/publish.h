#pragma once
// Publishing: the movies with two launcher pages into "flash", the data
// chunks with the i-appli launcher into "docomo", under a folder the user
// picks; the folder is remembered in default.ini.

#include <string>
#include <vector>

#include "builder/session.h"

namespace builder {

inline constexpr const char* kSettingsFileName = "default.ini";

// The launcher pages, line ends as "\n" (written as CR LF).
std::string mobilePageText(const std::string& firstMovie);
std::string pcPageText(const std::string& firstMovie);
std::string docomoPageText();

// The last publish folder from default.ini, line end removed; the user's
// home folder when there is none.
std::string loadLastFolder(Session& session);
// Writes the path as the whole content of default.ini, without a line end.
void saveLastFolder(Session& session, const std::string& folder);

// The whole publication of `builtFiles` (names in the work folder: movies,
// then chunks). 0 when a folder was chosen; -1 when the user refused to
// choose one, with nothing written.
int publishToFolder(Session& session, const std::vector<std::string>& builtFiles);

}  // namespace builder
