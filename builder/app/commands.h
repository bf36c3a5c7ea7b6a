#pragma once
// Command numbers of the main window's buttons and menu items, and the texts
// that the window itself shows. The template in builder/resources/ carries
// the same numbers as the "command" property of each button and action; the
// items of the colour and size submenus are added from kColorItems and
// kSizeItems when the window is made.

#include <array>
#include <cstddef>

#include "builder/build/options.h"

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
// "Webリーダーも出力": a publication also writes the web reader. On at the
// first start, then as the user left it.
inline constexpr int kCmdWebReader = 40031;
// Items beyond the dialog's own: the byte order of "名前の順に整列" (which
// itself sorts as file managers do), the last publication in the browser,
// and the web edition's title and reading direction.
inline constexpr int kCmdSortByBytes = 40032;
inline constexpr int kCmdShowPublication = 40033;
inline constexpr int kCmdWebTitle = 40034;
// One item per entry of kWebDirections, in its order.
inline constexpr std::array<int, kWebDirections.size()> kDirectionCommands{40035, 40036, 40037};
// The address the publish folder is served at ("公開URL…").
inline constexpr int kCmdWebUrl = 40038;
// The author's file of corrections to the panels found ("コマの指定…").
inline constexpr int kCmdWebPanels = 40039;

// Control numbers of the dialog that are not commands.
inline constexpr int kFrameListControl = 1001;
inline constexpr int kProgressLineControl = 1014;

struct OptionItem {
  int command;
  int value;
};

// Command numbers of the "色数(&C)" items, one per entry of kColorCounts and
// in its order; those of the "サイズ(&I)" items likewise for kTargetSizes.
inline constexpr std::array<int, kColorCounts.size()> kColorCommands{
    40005, 40006, 40007, 40028, 40029, 40030, 40008, 40009, 40010, 40011, 40012};
inline constexpr std::array<int, kTargetSizes.size()> kSizeCommands{
    40014, 40015, 40016, 40017, 40018, 40019, 40020, 40023, 40024, 40025, 40026};

template <std::size_t N>
constexpr std::array<OptionItem, N> optionItems(const std::array<int, N>& commands,
                                                const std::array<int, N>& values) {
  std::array<OptionItem, N> items{};
  for (std::size_t i = 0; i < N; ++i) items[i] = {commands[i], values[i]};
  return items;
}

// The items of the two submenus in menu order, each with the value it chooses.
inline constexpr auto kColorItems = optionItems(kColorCommands, kColorCounts);
inline constexpr auto kSizeItems = optionItems(kSizeCommands, kTargetSizes);

template <std::size_t N>
constexpr int commandFor(const std::array<OptionItem, N>& items, int value) {
  for (const auto& item : items)
    if (item.value == value) return item.command;
  return -1;
}

// The items whose marks show the start values.
inline constexpr int kStartColorItem = commandFor(kColorItems, kStartColorCount);
inline constexpr int kStartSizeItem = commandFor(kSizeItems, kStartTargetSize);
static_assert(kStartColorItem > 0 && kStartSizeItem > 0);

inline constexpr const char* kDialogCaption = "ZORBLY Creater Ver 0.5";
inline constexpr const char* kDropHint =
    "ここに各コマの画像が入ったPNGﾌｧｲﾙをドロップしてください。";
inline constexpr const char* kMemoryErrorMessage = "メモリエラー";
inline constexpr const char* kGrayReadFailedMessage = "失敗";
inline constexpr const char* kWebTitlePrompt = "Webリーダーに表示するタイトル（空欄: 出力先フォルダの名前）:";
inline constexpr const char* kWebUrlPrompt =
    "公開フォルダのURL（SNSで共有したときに表示するページと画像のアドレス。空欄: なし）:";
// Followed by the text refused.
inline constexpr const char* kWebUrlRefusedMessage =
    "URLは http:// か https:// で始まる絶対アドレスで入力してください。以下は使えません:\n";
inline constexpr const char* kWebPanelsPrompt =
    "コマ送り表示のコマを直すファイル（書き方は説明書の「Panels」。空欄: 見つけたコマのまま）:";
inline constexpr const char* kNoPublicationMessage = "まだパブリッシュしていません。";

}  // namespace builder::app
