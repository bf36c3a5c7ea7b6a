#include "builder/preview/ruffle_tags.h"

#include <algorithm>
#include <cctype>

namespace builder::preview {

std::string ruffleTags(std::string_view scriptUrl) {
  // The configuration must exist before the emulator's script runs: it reads
  // window.RufflePlayer.config when it starts replacing the page's objects.
  std::string tags =
      "<script>window.RufflePlayer=window.RufflePlayer||{};"
      "window.RufflePlayer.config={"
      "\"preferredRenderer\":\"canvas\","
      "\"splashScreen\":false,"
      "\"autoplay\":\"on\","
      "\"unmuteOverlay\":\"hidden\","
      "\"openUrlMode\":\"allow\","
      "\"openInNewTab\":null,"
      "\"warnOnUnsupportedContent\":false"
      "};</script>";
  tags += "<script src=\"";
  tags += scriptUrl;
  tags += "\"></script>";
  return tags;
}

std::string withRuffle(std::string_view page, std::string_view scriptUrl) {
  static constexpr std::string_view kBody = "<body";
  const auto at = std::search(page.begin(), page.end(), kBody.begin(), kBody.end(),
                              [](char a, char b) {
                                return std::tolower(static_cast<unsigned char>(a)) == b;
                              });
  const std::size_t offset = at == page.end() ? 0 : static_cast<std::size_t>(at - page.begin());
  std::string out;
  const std::string tags = ruffleTags(scriptUrl);
  out.reserve(page.size() + tags.size());
  out.append(page.substr(0, offset));
  out.append(tags);
  out.append(page.substr(offset));
  return out;
}

}  // namespace builder::preview
