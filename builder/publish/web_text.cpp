/*
 * Escapes text for JSON strings and for HTML, each in one pass over what repairedUtf8 returns;
 * bytes of 0x80 and above go through unchanged, so multi-byte characters stay whole.
 */
#include "builder/publish/web_text.h"

#include <cstdio>

#include "builder/common/utf8.h"

namespace builder {

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : repairedUtf8(text)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string htmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : repairedUtf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // The cast matters where char is signed: the bytes of a multi-byte character would be
      // negative there, count as below 0x20 and turn into spaces.
      default: out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    }
  }
  return out;
}

}  // namespace builder
