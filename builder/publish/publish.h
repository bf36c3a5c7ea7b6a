#pragma once
// Publishing: the movies with two launcher pages into "flash", the data
// chunks with the i-appli launcher into "docomo", under a folder the user
// picks; the folder is remembered in default.ini.

#include <string>
#include <vector>

#include "builder/workfolder/session.h"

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
// then chunks). Each file is written under a temporary name in its folder
// and replaces one of the same name only when whole, so a publication that
// fails or is killed part-way leaves no cut file in place of an earlier
// one. 0 when a folder was chosen and everything was written ("完了" is
// shown); -1 when the user refused to choose one, with nothing written;
// kPublishFailed after one message that names every subfolder, movie,
// chunk and page that could not be written, with the system's reason.
inline constexpr int kPublishFailed = -2;
inline constexpr const char* kPublishFailedMessage = "パブリッシュできませんでした。以下を書き込めませんでした。";
int publishToFolder(Session& session, const std::vector<std::string>& builtFiles);

}  // namespace builder
