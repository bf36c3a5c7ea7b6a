/*
 * Orders, fills and empties the window's frame list through FrameListBox. Two three-way
 * comparisons decide the order, one by raw bytes and one that reads the paths as UTF-8 and takes
 * digit runs as numbers; the second ends in the first, so two entries tie only when their bytes
 * are equal. Sorting copies the texts out, sorts the copies and refills the list. A dropped folder
 * is expanded in the natural order, ready for dropFrames to append.
 */
#include "builder/app/frame_list.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>

namespace builder::app {

int compareFramePaths(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // char may be signed; without the cast, UTF-8 bytes from 0x80 up could compare below ASCII.
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {

// One character of a path for the natural order: its code point (A-Z
// folded to a-z), or its value as a digit 0-9 (ASCII or full-width).
struct PathChar {
  char32_t code = 0;
  int digit = -1;
  std::size_t length = 1;  // bytes it takes
};

// Needs a position below s.size(). The length it gives is at least 1, so callers move on even
// through broken UTF-8.
PathChar readChar(const std::string& s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  PathChar c;
  const unsigned char lead = byte(at);
  if (lead >= 0xC0 && lead < 0xF8) {
    const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length <= s.size()) {
      // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four
      // bytes. E3 81 82 gives 3, then 0xC1, then 0x3042.
      char32_t code = lead & (0x3F >> (length - 1));
      bool ok = true;
      for (std::size_t i = 1; i < length && ok; ++i) {
        ok = (byte(at + i) & 0xC0) == 0x80;
        code = (code << 6) | (byte(at + i) & 0x3F);
      }
      if (ok) {
        c.code = code;
        c.length = length;
        if (code >= U'\uFF10' && code <= U'\uFF19') c.digit = static_cast<int>(code - U'\uFF10');
        return c;
      }
    }
  }
  c.code = lead;  // ASCII, or a byte that is no whole UTF-8 character
  if (lead >= '0' && lead <= '9') c.digit = lead - '0';
  if (lead >= 'A' && lead <= 'Z') c.code = lead - 'A' + 'a';
  return c;
}

// The digits of a run from `at`: their values, and the bytes the run takes.
std::vector<int> readNumber(const std::string& s, std::size_t& at) {
  // The digits stay in a vector instead of an int, so a run of any length compares without
  // overflow.
  std::vector<int> digits;
  while (at < s.size()) {
    const PathChar c = readChar(s, at);
    if (c.digit < 0) break;
    digits.push_back(c.digit);
    at += c.length;
  }
  return digits;
}

int sortWith(FrameListBox& list, const std::function<int(const std::string&, const std::string&)>& compare) {
  const int n = list.count();
  if (n <= 0) return 0;
  std::vector<std::string> texts;
  try {
    texts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      texts.push_back(list.text(i));
      list.select(i);
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [&compare](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // The list is emptied only after every text has been copied and sorted, so running out of memory
  // before this leaves the entries as they were.
  list.clear();
  for (const auto& t : texts) list.append(t);
  list.select(-1);
  return 0;
}

}  // namespace

int compareFramePathsNaturally(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  int zeros = 0;  // the first difference in leading zeros, for a tie
  while (i < a.size() && j < b.size()) {
    const PathChar ca = readChar(a, i);
    const PathChar cb = readChar(b, j);
    if (ca.digit >= 0 && cb.digit >= 0) {
      std::vector<int> na = readNumber(a, i);
      std::vector<int> nb = readNumber(b, j);
      const auto significant = [](const std::vector<int>& n) {
        return static_cast<std::size_t>(std::find_if(n.begin(), n.end(), [](int d) { return d != 0; }) - n.begin());
      };
      // "007" gives za = 2 and la = 1, "10" gives zb = 0 and lb = 2; more significant digits mean
      // the larger number, so "007" comes first.
      const std::size_t za = std::min(significant(na), na.size());
      const std::size_t zb = std::min(significant(nb), nb.size());
      const std::size_t la = na.size() - za;
      const std::size_t lb = nb.size() - zb;
      if (la != lb) return la < lb ? -1 : 1;
      for (std::size_t k = 0; k < la; ++k)
        if (na[za + k] != nb[zb + k]) return na[za + k] < nb[zb + k] ? -1 : 1;
      // The numbers are equal here. "007" against "7" has za = 2 and zb = 0, so zeros becomes 1
      // and counts only if the rest ties.
      if (zeros == 0 && za != zb) zeros = za < zb ? -1 : 1;
      // readNumber has already moved i and j past both runs.
      continue;
    }
    if (ca.code != cb.code) return ca.code < cb.code ? -1 : 1;
    i += ca.length;
    j += cb.length;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  if (zeros != 0) return zeros;
  return compareFramePaths(a, b);
}

int sortFramesByName(FrameListBox& list) { return sortWith(list, compareFramePaths); }

int sortFramesNaturally(FrameListBox& list) { return sortWith(list, compareFramePathsNaturally); }

std::vector<std::string> expandDroppedFolders(const std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  for (const std::string& path : paths) {
    std::error_code ec;
    // A failed query also gives false, so a path that does not exist passes through unchanged.
    if (!fs::is_directory(path, ec)) {
      out.push_back(path);
      continue;
    }
    std::vector<std::string> inside;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      std::string extension = it->path().extension().string();
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
      // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
      // loop.
      std::error_code kind;
      if (extension == ".png" && it->is_regular_file(kind)) inside.push_back(it->path().string());
    }
    // The directory iterator promises no order of its own.
    std::sort(inside.begin(), inside.end(),
              [](const std::string& x, const std::string& y) { return compareFramePathsNaturally(x, y) < 0; });
    out.insert(out.end(), inside.begin(), inside.end());
  }
  return out;
}

void dropFrames(FrameListBox& list, bool& hintShown, const std::vector<std::string>& paths) {
  if (hintShown) {
    list.remove(0);
    hintShown = false;
  }
  for (const auto& p : paths) list.append(p);
}

void deleteSelectedFrame(FrameListBox& list) {
  std::vector<int> rows = list.selectedRows();
  // From the last row up: removing row 1 first would turn row 3 into row 2.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  for (int row : rows) list.remove(row);
}

void deleteAllFrames(FrameListBox& list) { list.clear(); }

}  // namespace builder::app
