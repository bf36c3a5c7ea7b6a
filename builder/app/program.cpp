/*
 * Runs the window from start to exit under the work folder's lock, and supplies the callbacks
 * through which it reaches the builder. The lock is taken first, so that a run without it returns
 * before the session starts or a window exists. The window then gets its settings and services
 * before the command line's frames, and its modal loop runs until the user ends it. The callbacks
 * hold the session by reference, so the session must outlive the window.
 */
#include "builder/app/program.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "builder/app/commands.h"
#include "builder/build/build.h"
#include "builder/build/build_command.h"
#include "builder/common/text.h"
#include "builder/platform/posix_process.h"
#include "builder/preview/preview_server.h"
#include "builder/preview/ruffle_files.h"
#include "builder/publish/publish.h"
#include "builder/publish/web_reader.h"

namespace fs = std::filesystem;

namespace builder::app {

std::optional<std::string> lastPublicationPage(builder::Session& session) {
  std::error_code ec;
  const fs::path folder = builder::loadLastFolder(session.folder());
  // With the error code, a path that cannot be examined counts as having no page instead of
  // throwing. The result is relative to the publish folder, the form the server's URL is built
  // from.
  if (fs::is_regular_file(folder / builder::kWebFolderName / "index.html", ec))
    return std::string(builder::kWebFolderName) + "/index.html";
  if (fs::is_regular_file(folder / "flash" / "mob.html", ec)) return std::string("flash/mob.html");
  return std::nullopt;
}

DialogServices builderServices(builder::Session& session) {
  // The last publication is served as "brixola-cli serve" serves it, for as
  // long as the window runs.
  auto server = std::make_shared<builder::preview::PreviewServer>();
  // The callbacks are matched by position, so their order is part of the contract with
  // DialogServices. The last one shares ownership of the server, which keeps it alive after this
  // function returns.
  return {
      [&session](const std::string& text) { session.showMessage(text); },
      [&session](const std::vector<std::string>& paths) { return builder::checkBuildCommand(session, paths); },
      [&session](const std::vector<std::string>& paths, int publish) {
        return builder::buildComic(session, paths,
                                   publish ? builder::BuildKind::Publish : builder::BuildKind::Preview)
            .status;
      },
      [&session, server] {
        // A publication killed between switching two subfolders is
        // completed before it is shown; a running one switches its own.
        (void)builder::openPublicationFolder(builder::loadLastFolder(session.folder()));
        const auto page = lastPublicationPage(session);
        if (!page) {
          session.showMessage(kNoPublicationMessage);
          return;
        }
        std::error_code ec;
        const fs::path folder = fs::canonical(builder::loadLastFolder(session.folder()), ec);
        // A server already running for this folder is used again. After a change of publish folder
        // it is stopped and started anew, or it would go on serving the former one.
        if (!server->running() || server->folders().work != folder) {
          server->stop();
          const fs::path ruffle = builder::preview::findRuffleFolder(builder::posix::executableFolder());
          if (const builder::Status started = server->start({folder, ruffle, "flash"}); !started) {
            session.showMessage(format(kServeFailedMessage, started.message().c_str()));
            return;
          }
        }
        const std::string url = server->urlFor(*page);
        const char* browser = std::getenv("BROWSER");
        // A BROWSER variable that is set but empty counts as unset, and the desktop's own handler
        // opens the page.
        if (browser && *browser) {
          builder::posix::openInBrowser(url);
        } else {
          QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
        }
      },
  };
}

int runProgram(builder::Session& session, QtPlatform& platform,
               const std::function<void(MainWindow&)>& shown, const std::vector<std::string>& frames) {
  // Another brixola using the work folder keeps it: this one leaves it
  // alone and ends.
  using Lock = builder::WorkFolder::Lock;
  if (const Lock locked = session.folder().lock(false); locked != Lock::held) {
    session.showMessage(locked == Lock::busy ? format(kWorkFolderBusyMessage, session.workFolder().string().c_str(),
                                             session.folder().lockHolder().c_str())
                                    : format(kWorkFolderMissingMessage, session.workFolder().string().c_str()));
    return 1;
  }
  (void)session.startProgram();  // the lock above has made the folder
  {
    MainWindow window;
    platform.attach(&window);
    window.useSettings(QString::fromStdString((session.folder().settingsFolder() / kWindowSettingsFile).string()));
    window.setServices(builderServices(session));
    if (!frames.empty()) window.dropPaths(frames);
    // The zero delay queues the call until exec() runs the event loop. Capturing the locals by
    // reference holds because exec() does not return before the dialog ends.
    if (shown) QTimer::singleShot(0, &window, [&window, &shown] { shown(window); });
    window.exec();
    // The platform must let go of the window here, as the end of this block destroys it, still
    // ahead of endProgram().
    platform.attach(nullptr);
  }
  return session.endProgram();
}

}  // namespace builder::app
