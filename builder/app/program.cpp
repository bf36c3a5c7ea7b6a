#include "builder/app/program.h"

#include <QTimer>

#include "builder/build.h"
#include "builder/probes.h"

namespace builder::app {

DialogServices builderServices(builder::Session& session) {
  return {
      [&session](const std::string& text) { session.showMessage(text); },
      [](const std::string& path) { return builder::isPngFile(path); },
      [&session] { session.deleteProducedFiles(); },
      [&session](const std::vector<std::string>& paths, int publish) {
        return builder::buildComic(session, paths,
                                   publish ? builder::BuildKind::Publish : builder::BuildKind::Preview);
      },
  };
}

int runProgram(builder::Session& session, QtPlatform& platform,
               const std::function<void(MainWindow&)>& shown, const std::vector<std::string>& frames) {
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
