#pragma once
// The three options of the main window. The colour count and the target size
// are values that the menu marks mirror; grey-scale has no value of its own:
// the mark of its menu item is the state.

#include <functional>
#include <string>

namespace builder::app {

// The check marks of the menu items, found by command number.
class MenuMarks {
 public:
  virtual ~MenuMarks() = default;
  // 1 when checked, 0 when not, -1 when the item cannot be found.
  virtual int isChecked(int command) const = 0;
  virtual void setChecked(int command, bool checked) = 0;
};

using MessageSink = std::function<void(const std::string&)>;

// 1 when the grey-scale item is checked, 0 when not; -1 after the message
// "失敗" when its state cannot be read.
int isGrayOn(const MenuMarks& marks, const MessageSink& showMessage);

// Checks the grey-scale item when it is unchecked; unchecks it otherwise,
// also after a failed read.
void toggleGray(MenuMarks& marks, const MessageSink& showMessage);

// Unchecks all eleven items of the submenu, then checks the given one.
void checkColorItem(MenuMarks& marks, int command);
void checkSizeItem(MenuMarks& marks, int command);

// The value that a colour or size command chooses; -1 for any other command.
int colorCountOf(int command);
int targetSizeOf(int command);

}  // namespace builder::app
