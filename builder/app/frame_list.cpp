#include "builder/app/frame_list.h"

#include <algorithm>
#include <new>

namespace builder::app {

int compareFramePaths(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int sortFramesByName(FrameListBox& list) {
  const int n = list.count();
  if (n <= 0) return 0;
  std::vector<std::string> texts;
  try {
    texts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      texts.push_back(list.text(i));
      list.select(i);
    }
    std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
      return compareFramePaths(a, b) < 0;
    });
  } catch (const std::bad_alloc&) {
    return -1;
  }
  list.clear();
  for (const auto& t : texts) list.append(t);
  list.select(-1);
  return 0;
}

void dropFrames(FrameListBox& list, bool& hintShown, const std::vector<std::string>& paths) {
  if (hintShown) {
    list.remove(0);
    hintShown = false;
  }
  for (const auto& p : paths) list.append(p);
}

void deleteSelectedFrame(FrameListBox& list) {
  const int index = list.selected();
  if (index >= 0) list.remove(index);
}

void deleteAllFrames(FrameListBox& list) { list.clear(); }

}  // namespace builder::app
