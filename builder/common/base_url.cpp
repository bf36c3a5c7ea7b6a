/*
 * Judges by its characters alone whether an address can have file names put after it, and ends it
 * in one slash. folderUrl checks nothing, so isBaseUrl has to accept the address first.
 */
#include "builder/common/base_url.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace builder {
namespace {

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Just `text` is lowered, so `prefix` must be in lower case already.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool isBaseUrl(const std::string& url) {
  std::size_t hostAt = 0;
  if (startsWithNoCase(url, "https://")) hostAt = 8;
  else if (startsWithNoCase(url, "http://")) hostAt = 7;
  else return false;
  const std::size_t hostEnd = std::min(url.find('/', hostAt), url.size());
  if (hostEnd == hostAt || url[hostAt] == ':' || url[hostAt] == '@') return false;
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
    for (const char refused : std::string("\"'<>\\`?#{}|^")) {
      if (c == refused) return false;
    }
  }
  return true;
}

std::string folderUrl(const std::string& url) { return !url.empty() && url.back() == '/' ? url : url + "/"; }

}  // namespace builder
