#pragma once
// The main window of brixola on Qt: dialog 101 with menu 108, drawn from the
// template in builder/resources/ and sized in dialog units of its font.
// Events become the window logic's messages and commands.

#include <QDialog>
#include <QFont>
#include <memory>
#include <string>
#include <vector>

#include "builder/app/dialog_units.h"
#include "builder/app/main_dialog.h"

class QAction;
class QLabel;
class QListWidget;
class QPushButton;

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

  void setServices(DialogServices services);
  MainDialog& logic() { return *logic_; }

  // Replaces the progress line's text and draws it at once, also while a
  // build keeps the event loop from running.
  void setProgressText(const std::string& text);
  // Moves the frame list's selection (-1: none) and draws the list at once.
  void selectFrame(int index);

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

 private:
  void layoutInDialogUnits();
  void connectCommands();

  std::unique_ptr<Ui::MainDialog> ui_;
  std::unique_ptr<QtFrameListBox> listBox_;
  std::unique_ptr<QtMenuMarks> marks_;
  std::unique_ptr<MainDialog> logic_;
  DialogBaseUnits base_;
};

}  // namespace builder::app
