#pragma once
// The run of brixola from start to exit: the work folder is made ready, the
// main window runs as a modal dialog until the user ends it, and the work
// folder is emptied.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builder/app/main_dialog.h"
#include "builder/app/qt_platform.h"
#include "builder/workfolder/session.h"

namespace builder::app {

// Shown when the work folder cannot be had; filled with its path (and the
// other program).
inline constexpr const char* kWorkFolderBusyMessage =
    "別のbrixolaが作業フォルダ %s を使っています（%s）。そちらを終了してから起動してください。";
inline constexpr const char* kWorkFolderMissingMessage = "作業フォルダ %s を作成できません。";

// The window's size and the web edition's choices, beside default.ini
// (whose one line stays the last publish folder alone).
inline constexpr const char* kWindowSettingsFile = "window.ini";
inline constexpr const char* kServeFailedMessage = "公開したコミックを配信できません: %s";

// The page of the last publication (default.ini's folder) to open: its web
// reader, else the Flash launcher page; nullopt when there is none.
std::optional<std::string> lastPublicationPage(builder::Session& session);

// Connects the window's Preview and Publish to the builder of the session,
// and its check of the last publication to a server of the publish folder.
DialogServices builderServices(builder::Session& session);

// Start, dialog, exit. `frames` (the command line's) go into the frame list
// in their order, as a drop does. `shown`, when given, runs once the window
// is on the screen (the screenshot of the README, tests). Gives the exit
// status: 0, or 1 when the work folder is another program's or cannot be
// made (the window is then not shown, and the folder not touched).
int runProgram(builder::Session& session, QtPlatform& platform,
               const std::function<void(MainWindow&)>& shown = {},
               const std::vector<std::string>& frames = {});

}  // namespace builder::app
