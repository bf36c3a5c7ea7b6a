#pragma once

#include <cstdint>
#include <filesystem>

#include "imagecommon/gd_image.h"

namespace imagecommon {

// Image type codes, decided by the first bytes of a file's content.
enum ImageType : int { kNone = 0, kPng = 1, kJpeg = 2, kGif = 3 };

// The type code of the file's content: PNG 89 50 4E, JPEG FF D8, GIF "GIF".
// The file is opened read-only; what is not a regular file (a folder, a FIFO,
// a device) gives kNone without being read.
int getImageType(const std::filesystem::path& path);

// Loads a PNG, JPEG or GIF by its content, whatever the file is called.
// Null when the file cannot be opened, is of no known type, claims more than
// kMaxImagePixels pixels, is a PNG whose chunks fail pngLayoutSound, or is
// refused by the libgd reader.
GdImage getImage(const std::filesystem::path& path);

// false for a PNG whose chunk structure fails pngLayoutSound (a chunk that
// runs past the end of the file or claims more than any frame needs), so
// that no decoder is given it; true for every other file.
bool imageLayoutSound(const std::filesystem::path& path);

// The file's size in bytes; -1 for an empty path, a file that cannot be
// read or what is not a regular file.
std::int64_t getFileSize(const std::filesystem::path& path);

}  // namespace imagecommon
