// brixola: the comic builder's window.
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <ostream>

#include "builder/app/main_window.h"
#include "builder/app/program.h"
#include "builder/app/qt_platform.h"
#include "builder/modules.h"
#include "builder/workfolder.h"

namespace {

// BRIXOLA_GRAB_WINDOW=FILE: saves a picture of the window to FILE once it is
// drawn, prints its size and caption, and ends the dialog (the README's
// screenshot and the display test).
void grabAndEnd(brixola::app::MainWindow& window, const QString& file) {
  QTimer::singleShot(300, &window, [&window, file] {
    const QPixmap shot = window.grab();
    const bool saved = shot.save(file, "PNG");
    std::cout << "window " << window.width() << "x" << window.height() << " \""
              << window.windowTitle().toStdString() << "\"" << (saved ? "" : " not saved") << std::endl;
    window.done(1);
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setFont(brixola::app::dialogFont());

  brixola::app::QtPlatform platform;
  std::ostream quiet(nullptr);  // the probes' diagnostics, which nobody reads
  builder::Session session(platform, builder::embeddedModules(), quiet);

  const QString grabFile = qEnvironmentVariable("BRIXOLA_GRAB_WINDOW");
  return brixola::app::runProgram(session, platform, [&grabFile](brixola::app::MainWindow& window) {
    if (!grabFile.isEmpty()) grabAndEnd(window, grabFile);
  });
}
