#pragma once
// The window logic's view of the Qt list widget and of the menu's check marks.

#include <QList>
#include <QString>
#include <functional>

#include "builder/app/frame_list.h"
#include "builder/app/option_marks.h"

class QAction;
class QListWidget;
class QListWidgetItem;

namespace builder::app {

// Each row keeps its entry (a frame's full path, or the drop hint) in
// kPathRole and as its tooltip, and shows the file name; the build reads the
// entries in the rows' order, also after rows were dragged to a new place.
class QtFrameListBox : public FrameListBox {
 public:
  static constexpr int kPathRole = 0x0100;  // Qt::UserRole
  // `appended` is told the entry of each new row (for its picture).
  explicit QtFrameListBox(QListWidget* list, std::function<void(const QString&)> appended = {})
      : list_(list), appended_(std::move(appended)) {}
  static QString pathOf(const QListWidgetItem* item);
  int count() const override;
  std::string text(int index) const override;
  void append(const std::string& text) override;
  void remove(int index) override;
  void clear() override;
  int selected() const override;
  void select(int index) override;
  std::vector<int> selectedRows() const override;

 private:
  QListWidget* list_;
  std::function<void(const QString&)> appended_;
};

// Finds each item by the "command" property of its action.
class QtMenuMarks : public MenuMarks {
 public:
  explicit QtMenuMarks(QList<QAction*> actions) : actions_(std::move(actions)) {}
  int isChecked(int command) const override;
  void setChecked(int command, bool checked) override;

 private:
  QAction* find(int command) const;
  QList<QAction*> actions_;
};

}  // namespace builder::app
