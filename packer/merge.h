#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "packer/format.h"
#include "packer/workspace.h"

namespace packer {

// K, the number of chunk files for a merged file of total bytes. A length that
// is a multiple of kChunkSize ends with an empty chunk.
constexpr std::int64_t chunkCount(std::int64_t total) { return total / kChunkSize + 1; }

// The length the merged file will have: the layout table, gifCount GIF files
// and 16 + 4 per frame + 4 per GIF bytes of fields. -1 when an input cannot be
// measured; its name then goes to *unreadable when that is given.
std::int64_t getTotalSize(const Workspace& ws, int gifCount, int frameCount,
                          std::string* unreadable = nullptr);

// Appends the next length bytes of src to dst through a buffer of that size.
// 0, or -1 when fewer bytes arrive or go out, or no buffer can be had.
int addFileBuff(std::FILE* dst, std::FILE* src, std::int64_t length);

// Writes the merged file "merge" from the layout table, the first frameCount
// entries of sizeTable and the GIF files 0 to gifCount - 1, printing
// "numimg=", "size[f]=" and "merge=" lines. 0, or -1 after one line naming the
// file that failed; a merged file that could not be finished is removed.
int genMergeFile(const Workspace& ws, int gifCount, int frameCount,
                 const std::vector<std::int64_t>& sizeTable);

// Writes the merged file, then cuts it into "data%d.zpk" chunks, printing
// "r=" per chunk and "total=" (no line end) at the end. 0, or -1 after one
// line naming the file that failed; a failed run leaves no chunk file behind.
int divToZpk(const Workspace& ws, int gifCount, int frameCount,
             const std::vector<std::int64_t>& sizeTable);

}  // namespace packer
