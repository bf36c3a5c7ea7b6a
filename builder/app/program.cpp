#include "builder/app/program.h"

#include <QTimer>

#include "builder/build/build.h"
#include "builder/build/build_command.h"
#include "builder/common/text.h"

namespace builder::app {

DialogServices builderServices(builder::Session& session) {
  return {
      [&session](const std::string& text) { session.showMessage(text); },
      [&session](const std::vector<std::string>& paths) { return builder::checkBuildCommand(session, paths); },
      [&session](const std::vector<std::string>& paths, int publish) {
        return builder::buildComic(session, paths,
                                   publish ? builder::BuildKind::Publish : builder::BuildKind::Preview);
      },
  };
}

int runProgram(builder::Session& session, QtPlatform& platform,
               const std::function<void(MainWindow&)>& shown, const std::vector<std::string>& frames) {
  // Another brixola using the work folder keeps it: this one leaves it
  // alone and ends.
  if (const int locked = session.lockWorkFolder(false); locked != 0) {
    session.showMessage(locked == 1 ? format(kWorkFolderBusyMessage, session.workFolder().string().c_str(),
                                             session.lockHolder().c_str())
                                    : format(kWorkFolderMissingMessage, session.workFolder().string().c_str()));
    return 1;
  }
  session.startProgram();
  {
    MainWindow window;
    platform.attach(&window);
    window.setServices(builderServices(session));
    if (!frames.empty()) window.dropPaths(frames);
    if (shown) QTimer::singleShot(0, &window, [&window, &shown] { shown(window); });
    window.exec();
    platform.attach(nullptr);
  }
  return session.endProgram();
}

}  // namespace builder::app
