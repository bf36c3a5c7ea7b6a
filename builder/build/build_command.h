#pragma once
// Preview and Publish as the window and brixola-cli run them: the previous
// build's movies are deleted, the frame list is checked, and the build runs.

#include <string>
#include <vector>

#include "builder/build/build.h"
#include "builder/workfolder/session.h"

namespace builder {

inline constexpr const char* kTooFewFramesMessage =
    "最低四コマ分の画像をドロップしてほしいです。\nやっぱり、それくらいないとぼくは...";
// Followed by the path of the first entry that fails the PNG test.
inline constexpr const char* kNotPngMessagePrefix =
    "残念ながら、以下のファイルはPNG形式ではないようです。\n\n\t";

// Deletes the previous build's movies, then checks the frame list: at least
// four entries (fewer than two are refused without a word), every one a
// regular file that passes the PNG test (a FIFO or a folder is refused at
// once, without being read). 0 when the list may be built; -1 after the
// message that says why.
int checkBuildCommand(Session& session, const std::vector<std::string>& framePaths);

// buildComic with the session's parts: its desktop, tool runs, work folder,
// options and start seed. The movies of a build that reached its end
// become the session's produced files.
BuildResult buildComic(Session& session, const std::vector<std::string>& framePaths, BuildKind kind);

// checkBuildCommand, then buildComic with the session's parts. A status of
// -1 when the list was refused or the build stopped.
BuildResult runBuildCommand(Session& session, const std::vector<std::string>& framePaths, BuildKind kind);

}  // namespace builder
