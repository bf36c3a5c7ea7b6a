#pragma once

#include <cstdint>
#include <string>

namespace swf {

// Tag codes of the SWF file format, as far as our movies and our reader use
// them. Numbers are those of the format; names follow the format's own.
enum class TagCode : std::uint16_t {
  End = 0,
  ShowFrame = 1,
  DefineShape = 2,
  PlaceObject = 4,
  RemoveObject = 5,
  DefineBits = 6,
  DefineButton = 7,
  JpegTables = 8,
  SetBackgroundColor = 9,
  DefineFont = 10,
  DefineText = 11,
  DoAction = 12,
  DefineFontInfo = 13,
  DefineSound = 14,
  StartSound = 15,
  DefineButtonSound = 17,
  SoundStreamHead = 18,
  SoundStreamBlock = 19,
  DefineBitsLossless = 20,
  DefineBitsJpeg2 = 21,
  DefineShape2 = 22,
  DefineButtonCxform = 23,
  Protect = 24,
  PlaceObject2 = 26,
  RemoveObject2 = 28,
  DefineShape3 = 32,
  DefineText2 = 33,
  DefineButton2 = 34,
  DefineBitsJpeg3 = 35,
  DefineBitsLossless2 = 36,
  DefineEditText = 37,
  DefineSprite = 39,
  FrameLabel = 43,
  SoundStreamHead2 = 45,
  DefineMorphShape = 46,
  DefineFont2 = 48,
  ExportAssets = 56,
  ImportAssets = 57,
  EnableDebugger = 58,
  DoInitAction = 59,
  DefineVideoStream = 60,
  VideoFrame = 61,
  FileAttributes = 69,
  PlaceObject3 = 70,
  DefineFont3 = 75,
};

// Name of a tag code for dumps ("DefineShape3"), or "Tag<n>" when unknown.
std::string tagName(std::uint16_t code);

// PlaceObject2 flag bits.
inline constexpr std::uint8_t kPlaceMove = 0x01;
inline constexpr std::uint8_t kPlaceHasCharacter = 0x02;
inline constexpr std::uint8_t kPlaceHasMatrix = 0x04;
inline constexpr std::uint8_t kPlaceHasCxform = 0x08;
inline constexpr std::uint8_t kPlaceHasRatio = 0x10;
inline constexpr std::uint8_t kPlaceHasName = 0x20;
inline constexpr std::uint8_t kPlaceHasClipDepth = 0x40;
inline constexpr std::uint8_t kPlaceHasClipActions = 0x80;

// Fill style types.
inline constexpr std::uint8_t kFillSolid = 0x00;
inline constexpr std::uint8_t kFillRepeatingBitmap = 0x40;
inline constexpr std::uint8_t kFillClippedBitmap = 0x41;

// Button record state flags and the one condition our movies use.
inline constexpr std::uint8_t kButtonUp = 0x01;
inline constexpr std::uint8_t kButtonOver = 0x02;
inline constexpr std::uint8_t kButtonDown = 0x04;
inline constexpr std::uint8_t kButtonHit = 0x08;
inline constexpr std::uint16_t kConditionReleaseInside = 0x0008;

// Lossless bitmap formats.
inline constexpr std::uint8_t kBitmapColourMapped = 3;
inline constexpr std::uint8_t kBitmapArgb = 5;

// Twips per pixel.
inline constexpr int kTwips = 20;

}  // namespace swf
