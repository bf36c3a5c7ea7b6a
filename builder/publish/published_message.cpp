#include "builder/publish/published_message.h"

#include <string_view>

#include "builder/publish/web_reader.h"

namespace builder {

std::string shellQuoted(const std::string& text) {
  const auto plain = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("@%+=:,./_-").find(static_cast<char>(c)) != std::string_view::npos;
  };
  bool quote = text.empty();
  for (const char c : text) quote = quote || !plain(static_cast<unsigned char>(c));
  if (!quote) return text;
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string publishedMessage(const std::filesystem::path& publishFolder, bool webEdition) {
  const std::string folder = publishFolder.string();
  std::string text = "完了\n";
  text += "公開フォルダ: " + folder + "\n";
  text += "  flash/   Flash版（mob.html, pc.html）\n";
  text += "  docomo/  iアプリ用データ（docomo.html）";
  if (webEdition) {
    text += std::string("\n  ") + kWebFolderName + "/     Webリーダー（index.html）\n";
    text += "ブラウザで確認: brixola-cli serve " + shellQuoted(folder) + " --open";
  }
  return text;
}

}  // namespace builder
