#pragma once
// The frame list of the main window: one entry per dropped file, in frame
// order, with the drop hint as the only entry before the first drop.

#include <string>
#include <vector>

namespace builder::app {

// The list control as the window logic sees it: an unsorted single-column
// list of texts with at most one selected entry. The Qt window realises it
// with its list widget; tests use a plain vector.
class FrameListBox {
 public:
  virtual ~FrameListBox() = default;
  virtual int count() const = 0;
  // REQUIRES: 0 <= index < count()
  virtual std::string text(int index) const = 0;
  virtual void append(const std::string& text) = 0;
  // An index outside the list removes nothing.
  virtual void remove(int index) = 0;
  virtual void clear() = 0;
  // -1 when no entry is selected.
  virtual int selected() const = 0;
  // -1, or an index outside the list, leaves no entry selected.
  virtual void select(int index) = 0;
  // Every selected entry in ascending order; a list that allows one
  // selected entry has at most selected().
  virtual std::vector<int> selectedRows() const {
    const int index = selected();
    return index < 0 ? std::vector<int>{} : std::vector<int>{index};
  }
};

// Byte order of the whole path, each byte unsigned, like strcmp: the folder
// counts first, upper case sorts before lower case, "10" before "9".
// Gives a negative number, 0 or a positive number.
int compareFramePaths(const std::string& a, const std::string& b);

// The order of a file manager: runs of digits (ASCII or full-width) compare
// as numbers ("9" before "10", "007" after "7" only when all else is equal),
// letters A-Z as their lower case, every other character by its code point;
// entries that still tie fall back to compareFramePaths.
int compareFramePathsNaturally(const std::string& a, const std::string& b);

// Sorts the entries with compareFramePaths. Each entry is selected in turn
// while it is read; none is selected afterwards. Gives 0, or -1 when memory
// cannot be had, and the list is then unchanged.
int sortFramesByName(FrameListBox& list);
// The same with compareFramePathsNaturally.
int sortFramesNaturally(FrameListBox& list);

// The dropped paths with each folder replaced by the PNG files (".png" in
// any case) directly inside it, in natural order; files and anything that
// cannot be read as a folder stay as they are.
std::vector<std::string> expandDroppedFolders(const std::vector<std::string>& paths);

// Appends the dropped paths in the given order. While hintShown is set, the
// first entry (the hint, unless the user removed it) goes first and the flag
// is cleared, so this happens once per run.
void dropFrames(FrameListBox& list, bool& hintShown, const std::vector<std::string>& paths);

// Deletes the selected entries; with none selected nothing happens.
void deleteSelectedFrame(FrameListBox& list);

// Deletes every entry, the hint included.
void deleteAllFrames(FrameListBox& list);

}  // namespace builder::app
