// brixola: the comic builder's window.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>
#include <system_error>

#include "builder/app/command_line.h"
#include "builder/app/main_window.h"
#include "builder/app/program.h"
#include "builder/app/qt_controls.h"
#include "builder/app/qt_platform.h"
#include "builder/build/frame_cache.h"
#include "builder/workfolder/modules.h"
#include "builder/preview/preview_platform.h"
#include "builder/workfolder/session.h"

namespace {

// Characters of the window's texts that its font has no glyph for.
int missingGlyphs(const QWidget& window) {
  QStringList texts{window.windowTitle()};
  for (const auto* w : window.findChildren<QLabel*>()) texts << w->text();
  for (const auto* w : window.findChildren<QAbstractButton*>()) texts << w->text();
  for (const auto* w : window.findChildren<QGroupBox*>()) texts << w->title();
  for (const auto* w : window.findChildren<QAction*>()) texts << w->text();
  for (const auto* w : window.findChildren<QListWidget*>())
    for (int i = 0; i < w->count(); ++i) texts << w->item(i)->text();
  const QFontMetrics fm(window.font());
  int missing = 0;
  for (const QString& t : texts)
    for (const char32_t c : t.toUcs4())
      if (c > 0x20 && !fm.inFontUcs4(c)) ++missing;
  return missing;
}

// BRIXOLA_GRAB_WINDOW=FILE: saves a picture of the window to FILE once it is
// drawn and its frames' pictures are made, prints its size, caption, font and the characters the font lacks,
// then the frame list's entries one a line, and ends the dialog (the
// README's screenshot, the display test and the package test).
void grabAndEnd(builder::app::MainWindow& window, const QString& file) {
  // Once drawn and with the frames' pictures made (at most ten seconds).
  auto* poll = new QTimer(&window);
  poll->setInterval(50);
  QObject::connect(poll, &QTimer::timeout, &window, [&window, file, poll, waited = 0]() mutable {
    waited += poll->interval();
    if (waited < 300 || (window.thumbnailsPending() > 0 && waited < 10000)) return;
    poll->stop();
    const QPixmap shot = window.grab();
    const bool saved = shot.save(file, "PNG");
    std::cout << "window " << window.width() << "x" << window.height() << " \""
              << window.windowTitle().toStdString() << "\" font \""
              << QFontInfo(window.font()).family().toStdString() << "\" missing " << missingGlyphs(window)
              << (saved ? " saved" : " not saved") << std::endl;
    const QListWidget* list = window.frameList();
    for (int i = 0; i < list->count(); ++i)
      std::cout << "frame " << i << " \"" << builder::app::QtFrameListBox::pathOf(list->item(i)).toStdString() << "\"" << std::endl;
    window.done(1);
  });
  poll->start();
}

builder::app::ProgramArguments parseArguments(int argc, char** argv) {
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);  // empty when gone
  return builder::app::parseProgramArguments({argv + 1, argv + argc}, current);
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version answer without a display.
  const builder::app::ProgramArguments first = parseArguments(argc, argv);
  if (first.help || first.version) {
    std::cout << (first.help ? builder::app::programUsage() : "brixola " BRIXOLA_VERSION "\n");
    return 0;
  }
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  const builder::app::ProgramArguments args = parseArguments(argc, argv);
  if (!args.unknownOption.empty()) {
    std::cerr << "brixola: unknown option " << args.unknownOption << "\n" << builder::app::programUsage();
    return 2;
  }
  QGuiApplication::setDesktopFileName("org.brixola.brixola");
  QApplication::setWindowIcon(QIcon::fromTheme("org.brixola.brixola"));
  QApplication::setFont(builder::app::dialogFont());
  builder::app::loadQtTranslations();

  builder::app::QtPlatform platform;
  // Preview plays through the program's own loopback server while it runs.
  builder::preview::PreviewPlatform served(platform);
  std::ostream quiet(nullptr);  // the probes' diagnostics, which nobody reads
  builder::Session session(platform, platform, builder::embeddedModules(), quiet);
  session.use(served, platform);
  session.runs().setToolVariables(builder::toolVariables());
  // Without the server, Preview opens the files and says why when it does.
  (void)served.serve(session.workFolder());

  const QString grabFile = qEnvironmentVariable("BRIXOLA_GRAB_WINDOW");
  return builder::app::runProgram(
      session, platform,
      [&grabFile](builder::app::MainWindow& window) {
        if (!grabFile.isEmpty()) grabAndEnd(window, grabFile);
      },
      args.frames);
}
