#pragma once
// The builder's platform on Qt: the message box, the folder picker and the
// browser of the desktop, the main window's progress line and list
// selection. Processes and folders are the POSIX ones. It is also the
// build's options, read from the window's controls each time a build asks,
// since the user may change them while it runs.

#include <QPointer>
#include <QString>

#include "builder/app/main_window.h"
#include "builder/platform/build_options.h"
#include "builder/platform/posix_platform.h"

namespace builder::app {

// Loads Qt's own translations (qtbase) for the user's language, so the
// standard dialogs and buttons speak it; Japanese, the language of the
// window itself, when the user's is English or Qt has none for it. Gives
// the language loaded, empty when none could be.
QString loadQtTranslations();

class QtPlatform : public builder::PosixPlatform, public builder::BuildOptions {
 public:
  // The window owns the message boxes and the picker; without one they
  // have no owner (at start and exit).
  void attach(MainWindow* window) { window_ = window; }
  MainWindow* window() const { return window_.data(); }

  void showMessage(const std::string& text) override;
  std::optional<std::string> pickFolder(const std::string& title,
                                        const std::string& preselected) override;
  // $BROWSER when set, otherwise the desktop's handler of the file URL.
  void openPage(const std::filesystem::path& page) override;
  void setProgressText(const std::string& text) override;
  void selectFrame(int index) override;
  int colorCount() override;
  int targetSize() override;
  int isGrayOn() override;
  bool isWebReaderOn() override;
  std::string webTitle() override;
  std::string webUrl() override;
  std::string webPanels() override;
  std::string webDirection() override;

 private:
  QPointer<MainWindow> window_;
};

}  // namespace builder::app
