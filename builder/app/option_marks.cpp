/*
 * Keeps the menu's check marks consistent: one mark in each of the colour and size groups, and an
 * on/off mark for grey-scale. The tables that clear a group also give the value of a chosen
 * command.
 */
#include "builder/app/option_marks.h"

#include "builder/app/commands.h"

namespace builder::app {

int isGrayOn(const MenuMarks& marks, const MessageSink& showMessage) {
  const int state = marks.isChecked(kCmdGray);
  if (state < 0) {
    if (showMessage) showMessage(kGrayReadFailedMessage);
    return -1;
  }
  return state;
}

void toggleGray(MenuMarks& marks, const MessageSink& showMessage) {
  // Only a state of 0 compares true, so 1 and the -1 of a failed read both uncheck.
  marks.setChecked(kCmdGray, isGrayOn(marks, showMessage) == 0);
}

void checkColorItem(MenuMarks& marks, int command) {
  // The loop clears the chosen item too, so its mark has to be set afterwards.
  for (const auto& item : kColorItems) marks.setChecked(item.command, false);
  marks.setChecked(command, true);
}

void checkSizeItem(MenuMarks& marks, int command) {
  for (const auto& item : kSizeItems) marks.setChecked(item.command, false);
  marks.setChecked(command, true);
}

int colorCountOf(int command) {
  for (const auto& item : kColorItems)
    if (item.command == command) return item.value;
  return -1;
}

int targetSizeOf(int command) {
  for (const auto& item : kSizeItems)
    if (item.command == command) return item.value;
  return -1;
}

}  // namespace builder::app
