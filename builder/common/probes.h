#pragma once
// Probes and copies of whole files. Every file is opened read-only, and only
// a regular file counts: a missing file, a folder, a FIFO or a device is
// unreadable, and nothing blocks on one. Paths are UTF-8 byte strings of any
// length.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <vector>

#include "fileio/atomic_file.h"
#include "fileio/read_file.h"

namespace builder {

// Size in bytes; -1 when the path is empty or the file cannot be opened.
std::int64_t fileSize(const std::filesystem::path& path);

// Sum of all bytes modulo 9999 (0 to 9998); -1 on any failure. Diagnostics
// go to `log`.
int fileByteSum(const std::filesystem::path& path, std::ostream& log);

// Width and height from the IHDR fields (big-endian, offsets 16 and 20),
// without checking the signature. 0 with both set; -1 with neither set, also
// for a file shorter than 64 bytes. Writes a report line to `log`.
int readPngSize(const std::filesystem::path& path, int* width, int* height, std::ostream& log);

// 0 when bytes 1 to 3 are "PNG"; -1 otherwise.
int isPngFile(const std::filesystem::path& path);

// Which side of a copy failed, and the system's errno value.
struct CopyError {
  bool source = false;
  int error = 0;
};

// Destination first. 0 when copied; 1 when the source cannot be opened
// (nothing written); -1 when memory cannot be had, the source cannot be
// read whole, or the destination cannot be written whole. The destination
// is replaced only by a whole copy: on failure it is as it was. A scratch
// copy (into the work folder) is not synced to the disk.
int copyWholeFile(const std::filesystem::path& destination, const std::filesystem::path& source,
                  CopyError* why, fileio::Sync sync = fileio::Sync::kDurable);
int copyWholeFile(const std::filesystem::path& destination, const std::filesystem::path& source);
// The source half of copyWholeFile: the whole file into *content, with its
// return values and reasons.
int readWholeSource(const std::filesystem::path& source, fileio::FileBytes* content, CopyError* why);

}  // namespace builder
