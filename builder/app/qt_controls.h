#pragma once
// The window logic's view of the Qt list widget and of the menu's check marks.

#include <QList>

#include "builder/app/frame_list.h"
#include "builder/app/option_marks.h"

class QAction;
class QListWidget;

namespace builder::app {

class QtFrameListBox : public FrameListBox {
 public:
  explicit QtFrameListBox(QListWidget* list) : list_(list) {}
  int count() const override;
  std::string text(int index) const override;
  void append(const std::string& text) override;
  void remove(int index) override;
  void clear() override;
  int selected() const override;
  void select(int index) override;

 private:
  QListWidget* list_;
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
