#pragma once
// Publishing: the movies with two launcher pages into "flash", the data
// chunks with the i-appli launcher into "docomo", under a folder the user
// picks; the folder is remembered in default.ini.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/publish/page_pictures.h"
#include "builder/platform/build_options.h"
#include "builder/platform/desktop.h"
#include "builder/workfolder/workfolder.h"

namespace builder {

inline constexpr const char* kSettingsFileName = "default.ini";

// The launcher pages, line ends as "\n" (written as CR LF).
std::string mobilePageText(const std::string& firstMovie);
std::string pcPageText(const std::string& firstMovie);
std::string docomoPageText();

// The last publish folder from default.ini, line end removed; the user's
// home folder when there is none.
std::string loadLastFolder(const WorkFolder& folder);
// Writes the path as the whole content of default.ini, without a line end.
void saveLastFolder(const WorkFolder& workFolder, const std::string& folder);

// The whole publication of `builtFiles` (names in the work folder: movies,
// then chunks), all or nothing. Each subfolder ("flash", "docomo" and, with
// the web edition, "web") is made anew in a staging folder inside the
// publish folder, with links to (or copies of) the files of earlier
// publications that it keeps, then every file of the publication is
// written there; only when all of it is whole are the subfolders switched
// for the new ones, each in one step. A publication that fails or is
// killed before the switch leaves the earlier one as it was; one killed
// between the switches of two subfolders is completed by the next program
// of ours that opens the folder (openPublicationFolder), before anything
// else. The staging folder never outlives the publication that made it.
enum class Published {
  kDone,      // a folder was chosen and everything was published ("完了" is shown)
  kNoFolder,  // the user refused to choose one; nothing was written
  // One message named every subfolder, movie, chunk and page that could
  // not be written, with the system's reason, and said that the earlier
  // publication is as it was (or that nothing was published).
  kFailed,
};
inline constexpr const char* kPublishFailedMessage = "パブリッシュできませんでした。以下を書き込めませんでした。";
// Over a failure that is no write: a frame the web pictures refused, a
// panel file that names a page the comic does not have. Its line says why.
inline constexpr const char* kPublishRefusedMessage = "パブリッシュできませんでした。";
inline constexpr const char* kEarlierPublicationKeptMessage = "以前のパブリッシュデータはそのまま残っています。";
inline constexpr const char* kNothingPublishedMessage = "何もパブリッシュしていません。";
// The staging folder in the publish folder; a dot name, which no server of
// ours hands out. The publication removes it as it ends, however it ends;
// one a kill left is removed by the next program of ours that opens the
// folder.
inline constexpr const char* kPublishStagingName = ".brixola-publishing";
// The progress line while the folder is chosen and the web edition's
// pictures are still being made: the frames done and all of them. It is
// looked at again every kPictureProgressStep.
inline constexpr const char* kPictureProgressText = "Webリーダーのページ画像を作成しています。 %d / %d";
inline constexpr std::chrono::milliseconds kPictureProgressStep{500};
// With the web edition on, `pictures` (when given) are the pictures of its
// pages; a frame whose picture could not be made is named in the message.
// The picker and the messages go to `desktop`; the web edition's mark,
// title, direction and address come from `options`. `greyData`: the movies
// and chunks were made grey, which the closing message says.
Published publishToFolder(Desktop& desktop, BuildOptions& options, WorkFolder& workFolder,
                          const std::vector<std::string>& builtFiles, PagePictures* pictures = nullptr,
                          bool greyData = false);

// How long a publication waits for another one into the same folder to
// end (see publish_folder_lock.h) before it gives up with the message below,
// filled with the folder; the progress line says meanwhile what it waits for.
inline constexpr std::chrono::seconds kPublishFolderWait{60};
inline constexpr const char* kPublishFolderWaitText = "別のパブリッシュが %s に書き込み中です。終わるのを待っています。";
inline constexpr const char* kPublishFolderBusyMessage =
    "別のパブリッシュが %s に書き込み中です。それが終わってから、もう一度パブリッシュしてください。";

// Completes the switch of a publication that was killed between switching
// two of its subfolders (or, when a staged subfolder is no longer whole,
// switches back the ones switched so far), and removes what a stopped
// publication left in the staging folder of `publishFolder`. Nothing to do:
// nothing done. The caller holds the folder's PublishFolderLock.
void finishInterruptedPublication(const std::filesystem::path& publishFolder);

// What every program of ours does before it reads or serves a publish
// folder: takes its lock (trying for at most `wait`) and finishes an
// interrupted publication. kPublishing: another publication into the
// folder is running, and switches what it writes itself; nothing was
// touched.
enum class OpenedFolder { kWhole, kPublishing };
OpenedFolder openPublicationFolder(const std::filesystem::path& publishFolder,
                                   std::chrono::milliseconds wait = std::chrono::milliseconds(0));

// A seam for tests: when set, the switch calls it with the number of
// subfolders switched so far (0 before the first), where a test stops the
// publication as a kill would, or holds it.
extern void (*publishSwitchSeam)(std::size_t switched);

}  // namespace builder
