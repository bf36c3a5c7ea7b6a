#pragma once
// Command numbers of the main window's buttons and menu items, and the texts
// that the window itself shows. The template in builder/resources/ carries
// the same numbers as the "command" property of each button and action.

#include <array>

namespace builder::app {

inline constexpr int kCmdPreview = 1;
inline constexpr int kCmdExit = 2;
inline constexpr int kCmdPublish = 3;
inline constexpr int kCmdDeleteSelected = 1006;
inline constexpr int kCmdDeleteAll = 1009;
inline constexpr int kCmdMenuExit = 40001;
inline constexpr int kCmdMenuDeleteSelected = 40002;
inline constexpr int kCmdMenuDeleteAll = 40003;
inline constexpr int kCmdSortByName = 40013;
inline constexpr int kCmdMenuPublish = 40021;
inline constexpr int kCmdMenuPreview = 40022;
inline constexpr int kCmdGray = 40027;

// Control numbers of the dialog that are not commands.
inline constexpr int kFrameListControl = 1001;
inline constexpr int kProgressLineControl = 1014;

struct OptionItem {
  int command;
  int value;
};

// "色数(&C)" in menu order: 4, 6, 8, 10, 12, 14, 16, 32, 64, 128, 256 colours.
inline constexpr std::array<OptionItem, 11> kColorItems{{
    {40005, 4}, {40006, 6}, {40007, 8}, {40028, 10}, {40029, 12}, {40030, 14},
    {40008, 16}, {40009, 32}, {40010, 64}, {40011, 128}, {40012, 256},
}};

// "サイズ(&I)" in menu order: 240 down to 190 pixels.
inline constexpr std::array<OptionItem, 11> kSizeItems{{
    {40014, 240}, {40015, 235}, {40016, 230}, {40017, 225}, {40018, 220}, {40019, 215},
    {40020, 210}, {40023, 205}, {40024, 200}, {40025, 195}, {40026, 190},
}};

// The start value of the colour count and the item whose mark shows it; the
// two must name the same count.
inline constexpr int kStartColorCount = 16;
inline constexpr int kStartColorItem = 40008;
inline constexpr int kStartTargetSize = 240;
inline constexpr int kStartSizeItem = 40014;

inline constexpr const char* kDialogCaption = "ZORBLY Creater Ver 0.5";
inline constexpr const char* kDropHint =
    "ここに各コマの画像が入ったPNGﾌｧｲﾙをドロップしてください。";
inline constexpr const char* kMemoryErrorMessage = "メモリエラー";
inline constexpr const char* kGrayReadFailedMessage = "失敗";

}  // namespace builder::app
