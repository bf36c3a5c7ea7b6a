/*
 * Turns a numeric SWF tag code into readable text with a single switch that holds no state and
 * returns a new string on each call. A code the enum lists leaves through its case, and any other
 * number drops out of the switch and is spelled from its digits. No input is rejected, so callers
 * can pass codes straight from a movie.
 */
#include "swf/tag_codes.h"

namespace swf {

std::string tagName(std::uint16_t code) {
  // The enum has a fixed 16-bit underlying type, so casting an unlisted number is well defined and
  // simply matches no case. Leaving out a default lets compilers warn when an enumerator is added
  // without a name here.
  switch (static_cast<TagCode>(code)) {
    case TagCode::End: return "End";
    case TagCode::ShowFrame: return "ShowFrame";
    case TagCode::DefineShape: return "DefineShape";
    case TagCode::PlaceObject: return "PlaceObject";
    case TagCode::RemoveObject: return "RemoveObject";
    case TagCode::DefineBits: return "DefineBits";
    case TagCode::DefineButton: return "DefineButton";
    // The JPEG names are spelled in capitals here, unlike their enumerators, so text made from the
    // enumerator would not match.
    case TagCode::JpegTables: return "JPEGTables";
    case TagCode::SetBackgroundColor: return "SetBackgroundColor";
    case TagCode::DefineFont: return "DefineFont";
    case TagCode::DefineText: return "DefineText";
    case TagCode::DoAction: return "DoAction";
    case TagCode::DefineFontInfo: return "DefineFontInfo";
    case TagCode::DefineSound: return "DefineSound";
    case TagCode::StartSound: return "StartSound";
    case TagCode::DefineButtonSound: return "DefineButtonSound";
    case TagCode::SoundStreamHead: return "SoundStreamHead";
    case TagCode::SoundStreamBlock: return "SoundStreamBlock";
    case TagCode::DefineBitsLossless: return "DefineBitsLossless";
    case TagCode::DefineBitsJpeg2: return "DefineBitsJPEG2";
    case TagCode::DefineShape2: return "DefineShape2";
    case TagCode::DefineButtonCxform: return "DefineButtonCxform";
    case TagCode::Protect: return "Protect";
    case TagCode::PlaceObject2: return "PlaceObject2";
    case TagCode::RemoveObject2: return "RemoveObject2";
    case TagCode::DefineShape3: return "DefineShape3";
    case TagCode::DefineText2: return "DefineText2";
    case TagCode::DefineButton2: return "DefineButton2";
    case TagCode::DefineBitsJpeg3: return "DefineBitsJPEG3";
    case TagCode::DefineBitsLossless2: return "DefineBitsLossless2";
    case TagCode::DefineEditText: return "DefineEditText";
    case TagCode::DefineSprite: return "DefineSprite";
    case TagCode::FrameLabel: return "FrameLabel";
    case TagCode::SoundStreamHead2: return "SoundStreamHead2";
    case TagCode::DefineMorphShape: return "DefineMorphShape";
    case TagCode::DefineFont2: return "DefineFont2";
    case TagCode::ExportAssets: return "ExportAssets";
    case TagCode::ImportAssets: return "ImportAssets";
    case TagCode::EnableDebugger: return "EnableDebugger";
    case TagCode::DoInitAction: return "DoInitAction";
    case TagCode::DefineVideoStream: return "DefineVideoStream";
    case TagCode::VideoFrame: return "VideoFrame";
    case TagCode::FileAttributes: return "FileAttributes";
    case TagCode::PlaceObject3: return "PlaceObject3";
    case TagCode::DefineFont3: return "DefineFont3";
  }
  // Reached by the gaps in the numbering: 16 gives "Tag16" and 65535 gives "Tag65535".
  return "Tag" + std::to_string(code);
}

}  // namespace swf
