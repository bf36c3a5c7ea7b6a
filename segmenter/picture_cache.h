#pragma once
// Pictures vexmo has compressed before, kept between runs. Compressing a
// picture's pixels at zlib level 9 is most of a movie's making, and a
// repeated preview makes the same movies from the same normalised frames.
// An entry holds the picture file's bytes and its bitmap as the movie
// stores it: found only for the very same bytes, by the very same vexmo
// build (its GNU build ID), so a movie is byte for byte what a fresh run
// makes. A damaged entry is a miss and is removed.
//
// The folder comes from VEXMO_PICTURE_CACHE, which brixola sets for its
// tools; without it nothing is cached. Entries are written under a
// temporary name and renamed into place; brixola trims the folder, least
// recently used entries first.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "segmenter/picture_cache_names.h"
#include "swf/bitmap.h"

namespace segmenter {

class PictureCache {
 public:
  // Off when folder or build is empty.
  PictureCache(std::filesystem::path folder, std::string build);
  // The folder named by VEXMO_PICTURE_CACHE, for this program's build.
  static PictureCache fromEnvironment();

  bool enabled() const { return !folder_.empty(); }
  // The bitmap (id 0) kept for exactly these picture bytes, or null.
  std::shared_ptr<swf::Bitmap> find(std::span<const std::uint8_t> picture) const;
  // Keeps bitmap for these picture bytes; a failure only leaves it out.
  void keep(std::span<const std::uint8_t> picture, const swf::Bitmap& bitmap) const;

 private:
  std::filesystem::path entryPath(std::span<const std::uint8_t> picture) const;

  std::filesystem::path folder_;
  std::string build_;
};

// This program's GNU build ID in hex; empty where there is none.
std::string ownBuildId();

}  // namespace segmenter
