#include "builder/app/qt_controls.h"

#include <QAction>
#include <QListWidget>
#include <QVariant>

namespace builder::app {

int QtFrameListBox::count() const { return list_->count(); }

std::string QtFrameListBox::text(int index) const {
  const QListWidgetItem* item = list_->item(index);
  return item ? item->text().toStdString() : std::string();
}

void QtFrameListBox::append(const std::string& text) {
  list_->addItem(QString::fromStdString(text));
}

void QtFrameListBox::remove(int index) {
  if (index < 0 || index >= list_->count()) return;
  delete list_->takeItem(index);
}

void QtFrameListBox::clear() { list_->clear(); }

int QtFrameListBox::selected() const {
  const auto items = list_->selectedItems();
  return items.isEmpty() ? -1 : list_->row(items.first());
}

void QtFrameListBox::select(int index) {
  if (index < 0 || index >= list_->count()) {
    list_->clearSelection();
    list_->setCurrentRow(-1);
    return;
  }
  list_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  list_->scrollToItem(list_->item(index));
}

QAction* QtMenuMarks::find(int command) const {
  for (QAction* a : actions_) {
    bool ok = false;
    if (a->property("command").toInt(&ok) == command && ok && a->isCheckable()) return a;
  }
  return nullptr;
}

int QtMenuMarks::isChecked(int command) const {
  const QAction* a = find(command);
  if (!a) return -1;
  return a->isChecked() ? 1 : 0;
}

void QtMenuMarks::setChecked(int command, bool checked) {
  if (QAction* a = find(command)) a->setChecked(checked);
}

}  // namespace builder::app
