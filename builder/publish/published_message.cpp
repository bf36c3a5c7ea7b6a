/*
 * Puts together the closing text of a publication as one string with no line end after its last
 * line. The fixed part names the folder and two subfolders; the summary's two flags then choose
 * which further lines follow. The folder appears twice, bare where it is only read and
 * shell-quoted in the command at the end, so that the command can be pasted whole.
 */
#include "builder/publish/published_message.h"

#include <string_view>

#include "builder/publish/web_reader.h"

namespace builder {

std::string shellQuoted(const std::string& text) {
  const auto plain = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("@%+=:,./_-").find(static_cast<char>(c)) != std::string_view::npos;
  };
  // An empty word is quoted too, or the shell would see no argument.
  bool quote = text.empty();
  for (const char c : text) quote = quote || !plain(static_cast<unsigned char>(c));
  if (!quote) return text;
  std::string word = "'";
  // A quote cannot stand inside single quotes: the word is closed, an escaped quote added and the
  // word reopened, so it's becomes 'it'\''s'.
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string directionName(const std::string& direction) {
  if (direction == "rtl") return "右から左";
  if (direction == "ltr") return "左から右";
  if (direction == "vertical") return "縦スクロール";
  return direction;
}

std::string publishedMessage(const std::filesystem::path& publishFolder, const PublishedSummary& summary) {
  const std::string folder = publishFolder.string();
  std::string text = "完了\n";
  text += "公開フォルダ: " + folder + "\n";
  text += "  flash/   Flash版（mob.html, pc.html）\n";
  text += "  docomo/  iアプリ用データ（docomo.html）";
  // The line before has no line end, so each optional part brings its own in front.
  if (summary.webEdition) text += std::string("\n  ") + kWebFolderName + "/     Webリーダー（index.html）";
  // The grey-scale mark is on at the first start: an author who drew in
  // colour learns here what it did, and that the web edition kept them.
  if (summary.greyData) {
    text += "\nFlash版とiアプリ用データはグレースケールです";
    text += summary.webEdition ? "（Webリーダーの画像は元の色のまま）。" : "。";
  }
  if (summary.webEdition) {
    text += "\n読む方向: " + directionName(summary.direction) + "\n";
    text += "ブラウザで確認: brixola-cli serve " + shellQuoted(folder) + " --open";
  }
  return text;
}

}  // namespace builder
