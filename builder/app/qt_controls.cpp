/*
 * Adapts a Qt list widget and a set of menu actions to the plain indexes, strings and command
 * numbers of the window logic. Neither class keeps a copy of the state: rows, selection and marks
 * are read from Qt at each call.
 */
#include "builder/app/qt_controls.h"

#include <QAction>
#include <QListWidget>
#include <QVariant>
#include <algorithm>

namespace builder::app {

int QtFrameListBox::count() const { return list_->count(); }

QString QtFrameListBox::pathOf(const QListWidgetItem* item) {
  return item ? item->data(kPathRole).toString() : QString();
}

std::string QtFrameListBox::text(int index) const { return pathOf(list_->item(index)).toStdString(); }

void QtFrameListBox::append(const std::string& text) {
  const QString entry = QString::fromStdString(text);
  // A path shows its file name; the hint, which is no path, shows whole.
  const qsizetype slash = entry.lastIndexOf(u'/');
  // "/a/b/01.png" has its last slash at 4 and shows "01.png"; an entry ending in a slash shows
  // whole, not as an empty row.
  auto* item = new QListWidgetItem(slash >= 0 && slash + 1 < entry.size() ? entry.mid(slash + 1) : entry);
  item->setData(kPathRole, entry);
  item->setToolTip(entry);
  list_->addItem(item);
  // Called after the row is in the list, so the receiver can already find it there.
  if (appended_) appended_(entry);
}

void QtFrameListBox::remove(int index) {
  if (index < 0 || index >= list_->count()) return;
  // takeItem() hands ownership to the caller, so the row must be deleted here.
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

std::vector<int> QtFrameListBox::selectedRows() const {
  std::vector<int> rows;
  for (const QListWidgetItem* item : list_->selectedItems()) rows.push_back(list_->row(item));
  // Qt promises no row order for selectedItems(), so the rows are sorted ascending.
  std::sort(rows.begin(), rows.end());
  return rows;
}

QAction* QtMenuMarks::find(int command) const {
  for (QAction* a : actions_) {
    bool ok = false;
    // An action without the property converts to 0; `ok` keeps it from matching command 0.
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
