/*
 * Both fakes keep their state in public members, so a test can fill them directly and read back
 * what calls through the interfaces changed.
 */
#pragma once
// In-memory stand-ins for the list control and the menu marks.

#include <map>
#include <string>
#include <vector>

#include "builder/app/frame_list.h"
#include "builder/app/option_marks.h"

namespace windowtest {

class VectorListBox : public builder::app::FrameListBox {
 public:
  std::vector<std::string> entries;
  int selection = -1;
  // Gets the resulting selection of each select() call, -1 for an index out of range; remove() and
  // clear() change the selection without adding here.
  std::vector<int> selectionHistory;

  int count() const override { return static_cast<int>(entries.size()); }
  std::string text(int index) const override { return entries.at(static_cast<std::size_t>(index)); }
  void append(const std::string& text) override { entries.push_back(text); }
  void remove(int index) override {
    if (index < 0 || index >= count()) return;
    entries.erase(entries.begin() + index);
    // The selection stays with its entry: from 3, removing 1 gives 2, removing 3 gives -1.
    if (selection == index) selection = -1;
    else if (selection > index) --selection;
  }
  void clear() override {
    entries.clear();
    selection = -1;
  }
  int selected() const override { return selection; }
  void select(int index) override {
    selection = (index >= 0 && index < count()) ? index : -1;
    selectionHistory.push_back(selection);
  }
};

// Marks of a menu that holds exactly the given command numbers.
class MapMarks : public builder::app::MenuMarks {
 public:
  std::map<int, bool> marks;

  int isChecked(int command) const override {
    auto it = marks.find(command);
    // -1 means the menu lacks the command, so the result must not be tested as a bool.
    return it == marks.end() ? -1 : (it->second ? 1 : 0);
  }
  void setChecked(int command, bool checked) override {
    auto it = marks.find(command);
    // An unknown command is ignored; marks[command] would add it to the menu.
    if (it != marks.end()) it->second = checked;
  }
  std::vector<int> checkedItems() const {
    std::vector<int> out;
    // The map's order makes the result ascending.
    for (const auto& [command, on] : marks)
      if (on) out.push_back(command);
    return out;
  }
};

}  // namespace windowtest
