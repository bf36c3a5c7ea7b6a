#pragma once
// What vexmo and the programs that start it agree on about the picture
// cache: the variable naming its folder and the ending of its entries.

namespace segmenter {

inline constexpr const char* kPictureCacheVariable = "VEXMO_PICTURE_CACHE";
inline constexpr const char* kPictureEntryExtension = ".picture";
// What the folder is trimmed to: an entry larger than this was never kept,
// so vexmo refuses one by its size without reading it.
inline constexpr long long kPictureCacheLimit = 100LL * 1024 * 1024;

}  // namespace segmenter
