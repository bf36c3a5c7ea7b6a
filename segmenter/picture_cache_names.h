#pragma once
// What vexmo and the programs that start it agree on about the picture
// cache: the variable naming its folder and the ending of its entries.

namespace segmenter {

inline constexpr const char* kPictureCacheVariable = "VEXMO_PICTURE_CACHE";
inline constexpr const char* kPictureEntryExtension = ".picture";

}  // namespace segmenter
