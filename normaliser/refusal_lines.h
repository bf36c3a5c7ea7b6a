#pragma once
// The lines nubra ends on when it writes no frame, as the programs that start
// it read them to say why. Each is the start of nubra's last line; what
// follows it is for the reader of the line.

namespace normaliser {

// Neither nubra's reader nor libgd's could decode the file.
inline constexpr const char* kCanNotOpenImage = "can not open image";
// "too many pixels: W x H, at most N": the header claims more pixels than
// any tool decodes (imagecommon::kMaxImagePixels).
inline constexpr const char* kTooManyPixels = "too many pixels: ";
// "damaged image: REASON": the chunks do not make a picture of the header's
// size, so no decoder is given the file.
inline constexpr const char* kDamagedImage = "damaged image: ";
// "can not create FILE: REASON", "can not write FILE: REASON": the frame
// was made but could not be stored.
inline constexpr const char* kCanNotCreate = "can not create ";
inline constexpr const char* kCanNotWrite = "can not write ";

}  // namespace normaliser
