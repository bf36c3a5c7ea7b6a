#pragma once

#include <gd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "packer/layout.h"
#include "packer/workspace.h"

namespace packer {

// What the frame scan hands to the merge: the GIF count G and, per frame, the
// bytes its GIF records will take in the merged file (GIF size + 4 each).
struct ScanResult {
  int gifCount = 0;
  std::vector<std::int64_t> sizeTable;
  int frameCount() const { return static_cast<int>(sizeTable.size()); }
};

// Creates or truncates "%d.gif" with n for writing.
File openDstFile(const Workspace& ws, int n);

// Cuts one loaded frame as planFrame says: appends its frame entry to the
// open layout table, writes its GIF files from number scan.gifCount on, and
// appends its size table entry. Every GIF takes the frame's palette before any
// pixel is copied, so it keeps the palette the normaliser built.
// 0, or -1 after printing one line that names the file that failed.
int convertFrame(const Workspace& ws, const std::string& name, gdImagePtr frame, std::FILE* layout,
                 ScanResult& scan);

}  // namespace packer
