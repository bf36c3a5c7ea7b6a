/*
 * Turns command numbers into actions on the frame list, the menu marks and the option values held
 * here. Preview and Publish share one path: copy the list, let checkFrames approve the copies,
 * then hand them to buildComic. The grey and web reader choices live only in their menu marks,
 * while colour count, size and direction are held in members and mirrored in marks. init must run
 * once before use, since it sets the direction and adds the hint.
 */
#include "builder/app/main_dialog.h"

#include <new>
#include <utility>

#include "builder/app/commands.h"

namespace builder::app {

namespace {

void say(const DialogServices& services, const std::string& text) {
  // The window is made before its services, so the sink may still be unset; the text is then
  // dropped.
  if (services.showMessage) services.showMessage(text);
}

}  // namespace

int collectFramePaths(const FrameListBox& list, const DialogServices& services,
                      std::vector<std::string>& paths) {
  paths.clear();
  const int n = list.count();
  try {
    paths.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) paths.push_back(list.text(i));
  } catch (const std::bad_alloc&) {
    paths.clear();
    say(services, kMemoryErrorMessage);
    return -1;
  }
  return 0;
}

MainDialog::MainDialog(FrameListBox& list, MenuMarks& marks, DialogServices services)
    : list_(list),
      marks_(marks),
      services_(std::move(services)),
      colorCount_(kStartColorCount),
      targetSize_(kStartTargetSize) {}

void MainDialog::say(const std::string& text) const { builder::app::say(services_, text); }

void MainDialog::init(bool webReader, const std::string& direction) {
  checkColorItem(marks_, kStartColorItem);
  checkSizeItem(marks_, kStartSizeItem);
  toggleGray(marks_, services_.showMessage);
  marks_.setChecked(kCmdWebReader, webReader);
  // A direction that matches no entry leaves 0, the first one.
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < kWebDirections.size(); ++i)
    if (kWebDirections[i] == direction) chosen = i;
  // Going through command sets webDirection_ and the direction marks together.
  command(kDirectionCommands[chosen]);
  list_.append(kDropHint);
}

void MainDialog::drop(const std::vector<std::string>& paths) {
  dropFrames(list_, hintShown_, expandDroppedFolders(paths));
}

int MainDialog::grayOn() const { return isGrayOn(marks_, services_.showMessage); }

bool MainDialog::webReaderOn() const { return marks_.isChecked(kCmdWebReader) == 1; }

void MainDialog::build(int publish) {
  std::vector<std::string> paths;
  if (collectFramePaths(list_, services_, paths) != 0) return;
  // Without a checkFrames service nothing is built: the paths reach buildComic only after the
  // check has returned 0.
  if (!services_.checkFrames || services_.checkFrames(paths) != 0) return;
  if (services_.buildComic) services_.buildComic(paths, publish);
}

bool MainDialog::command(int id) {
  switch (id) {
    case kCmdPreview:
    case kCmdMenuPreview:
      build(0);
      return false;
    case kCmdPublish:
    case kCmdMenuPublish:
      build(1);
      return false;
    case kCmdExit:
    case kCmdMenuExit:
      return true;
    case kCmdDeleteSelected:
    case kCmdMenuDeleteSelected:
      deleteSelectedFrame(list_);
      return false;
    case kCmdDeleteAll:
    case kCmdMenuDeleteAll:
      deleteAllFrames(list_);
      return false;
    case kCmdSortByName:
      sortFramesNaturally(list_);
      return false;
    case kCmdSortByBytes:
      sortFramesByName(list_);
      return false;
    case kCmdShowPublication:
      if (services_.showPublication) services_.showPublication();
      return false;
    case kCmdGray:
      toggleGray(marks_, services_.showMessage);
      return false;
    case kCmdWebReader:
      marks_.setChecked(kCmdWebReader, !webReaderOn());
      return false;
    default:
      break;
  }
  for (std::size_t i = 0; i < kDirectionCommands.size(); ++i) {
    if (id != kDirectionCommands[i]) continue;
    webDirection_ = kWebDirections[i];
    // Marks the chosen direction and clears the others in one pass.
    for (int other : kDirectionCommands) marks_.setChecked(other, other == id);
    return false;
  }
  // A result above 0 means that the id belongs to that submenu. A number that fits neither changes
  // nothing.
  if (const int colors = colorCountOf(id); colors > 0) {
    colorCount_ = colors;
    checkColorItem(marks_, id);
  } else if (const int size = targetSizeOf(id); size > 0) {
    targetSize_ = size;
    checkSizeItem(marks_, id);
  }
  return false;
}

}  // namespace builder::app
