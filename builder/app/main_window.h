#pragma once
// The main window of brixola on Qt: dialog 101 with menu 108, drawn from the
// template in builder/resources/ and sized in dialog units of its font.
// Events become the window logic's messages and commands.

#include <QDialog>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QRect>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <string>
#include <vector>

#include "builder/app/dialog_units.h"
#include "builder/app/main_dialog.h"

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class QSettings;

namespace Ui {
class MainDialog;
}

namespace builder::app {

class QtFrameListBox;
class QtMenuMarks;

// IPAPGothic at 9 points, or the nearest Japanese proportional Gothic.
QFont dialogFont();

class MainWindow : public QDialog {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Remembers the window's size and the web edition's choices in the INI
  // file `file` (read now, written as they change). Without it nothing is
  // remembered.
  void useSettings(const QString& file);
  // The web edition's title ("タイトル…"); empty for the folder's name.
  QString webTitle() const { return webTitle_; }
  void setWebTitle(const QString& title);
  // The publish folder's address ("公開URL…"); empty when none is known.
  QString webUrl() const { return webUrl_; }
  // Takes `url` (trimmed; empty clears it) when it is an absolute http or
  // https address; else says so, naming it, and keeps the one before.
  bool setWebUrl(const QString& url);
  // The author's file of corrections to the panels ("コマの指定…"); empty: none.
  QString webPanels() const { return webPanels_; }
  // Takes `file` (trimmed; empty clears it) when it reads as a panel file;
  // else says why, naming the line, and keeps the one before.
  bool setWebPanels(const QString& file);
  // The size the template gives the window, its smallest.
  QSize templateSize() const { return templateSize_; }
  // The frame's picture in the list, once its worker has made it (a null
  // icon before, and for a frame that cannot be read).
  QIcon thumbnail(const QString& path) const { return thumbnails_.value(path); }
  // How many pictures are still being made.
  int thumbnailsPending() const { return static_cast<int>(pendingThumbnails_.size()); }

  void setServices(DialogServices services);
  MainDialog& logic() { return *logic_; }

  // Replaces the progress line's text and draws it at once, also while a
  // build keeps the event loop from running.
  void setProgressText(const std::string& text);
  // Moves the frame list's selection (-1: none) and draws the list at once.
  void selectFrame(int index);

  // Ends the dialog, keeping the window's size and choices.
  void done(int result) override;

  // A command as if its button, menu item or key had been used.
  void runCommand(int command);
  // Full paths dropped from the file manager, in its order.
  void dropPaths(const std::vector<std::string>& paths);

  DialogBaseUnits baseUnits() const { return base_; }
  QListWidget* frameList() const;
  QLabel* progressLine() const;
  QAction* action(int command) const;
  QPushButton* button(int command) const;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Escape and the close button: command 2, as "終了".
  void reject() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutInDialogUnits();
  void layoutForSize();
  void addItemsBeyondTheTemplate();
  void connectCommands();
  void askWebTitle();
  void askWebUrl();
  void askWebPanels();
  void saveChoices();
  // A picture of the frame at `path` is made on a worker thread and put on
  // every row of that frame when ready.
  void requestThumbnail(const QString& path);
  void applyThumbnail(const QString& path, const QIcon& icon);

  std::unique_ptr<Ui::MainDialog> ui_;
  std::unique_ptr<QtFrameListBox> listBox_;
  std::unique_ptr<QtMenuMarks> marks_;
  std::unique_ptr<MainDialog> logic_;
  DialogBaseUnits base_;
  QSize templateSize_;
  QHash<QWidget*, QRect> templateRects_;  // the client's controls, in pixels
  std::unique_ptr<QSettings> settings_;
  QString webTitle_;
  QString webUrl_;
  QString webPanels_;
  QHash<QString, QIcon> thumbnails_;
  QSet<QString> pendingThumbnails_;
  QThreadPool thumbnailPool_;
};

}  // namespace builder::app
