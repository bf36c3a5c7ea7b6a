#include "builder/publish/web_page.h"

#include <cctype>

#include "builder/common/base_url.h"
#include "builder/publish/web_text.h"

namespace builder {
namespace {

std::string meta(const char* attribute, const char* name, const std::string& content) {
  return std::string("<meta ") + attribute + "=\"" + name + "\" content=\"" + htmlEscaped(content) + "\">\n";
}

// The page's head lines about the comic, in place of reader/index.html's
// own <title> element.
std::string headLines(const PageHead& head) {
  std::string lines = "<title>" + htmlEscaped(head.title) + "</title>\n";
  lines += meta("property", "og:title", head.title);
  lines += meta("property", "og:type", "website");
  const webpages::Tile* firstFull =
      head.firstPage && !head.firstPage->full.empty() ? &head.firstPage->full.front() : nullptr;
  const bool image = firstFull && !head.baseUrl.empty();
  lines += meta("name", "twitter:card", image ? "summary_large_image" : "summary");
  lines += meta("name", "twitter:title", head.title);
  if (!head.baseUrl.empty()) {
    const std::string web = folderUrl(head.baseUrl) + "web/";
    lines += meta("property", "og:url", web);
    if (image) {
      lines += meta("property", "og:image", web + firstFull->src);
      lines += meta("property", "og:image:width", std::to_string(firstFull->width));
      lines += meta("property", "og:image:height", std::to_string(firstFull->height));
      lines += meta("name", "twitter:image", web + firstFull->src);
    }
  }
  // The first thing on screen: asked for with the page, not once the
  // scripts and comic.json have come, at the address the reader asks for.
  if (head.firstPage && !head.firstPage->small.empty()) {
    lines += "<link rel=\"preload\" as=\"image\" href=\"" + htmlEscaped(head.firstPage->small.front().src) +
             "\" fetchpriority=\"high\">\n";
  }
  return lines;
}

// The end of the JSON string that opens at text[open] (a '"'): the index of
// its closing '"', or npos.
std::size_t stringEnd(const std::string& text, std::size_t open) {
  for (std::size_t k = open + 1; k < text.size(); ++k) {
    if (text[k] == '\\') ++k;
    else if (text[k] == '"') return k;
  }
  return std::string::npos;
}

// `json` with the string value of its first key `key` set to `value`; the
// key added first in the object when it has none.
std::string withStringValue(const std::string& json, const std::string& key, const std::string& value) {
  const std::string quoted = "\"" + key + "\"";
  for (std::size_t at = json.find(quoted); at != std::string::npos; at = json.find(quoted, at + 1)) {
    std::size_t k = at + quoted.size();
    while (k < json.size() && std::isspace(static_cast<unsigned char>(json[k]))) ++k;
    if (k >= json.size() || json[k] != ':') continue;
    ++k;
    while (k < json.size() && std::isspace(static_cast<unsigned char>(json[k]))) ++k;
    if (k >= json.size() || json[k] != '"') continue;
    const std::size_t end = stringEnd(json, k);
    if (end == std::string::npos) break;
    return json.substr(0, k) + jsonString(value) + json.substr(end + 1);
  }
  const std::size_t open = json.find('{');
  if (open == std::string::npos) return json;
  return json.substr(0, open + 1) + "\n  " + quoted + ": " + jsonString(value) + "," + json.substr(open + 1);
}

}  // namespace

std::string publishedIndexHtml(const std::string& readerIndex, const PageHead& head) {
  std::string lines = headLines(head);
  const std::size_t open = readerIndex.find("<title>");
  const std::size_t close = open == std::string::npos ? open : readerIndex.find("</title>", open);
  if (close != std::string::npos) {
    std::size_t end = close + 8;
    if (end < readerIndex.size() && readerIndex[end] == '\n') ++end;
    return readerIndex.substr(0, open) + lines + readerIndex.substr(end);
  }
  const std::size_t headEnd = readerIndex.find("</head>");
  if (headEnd == std::string::npos) return lines + readerIndex;
  return readerIndex.substr(0, headEnd) + lines + readerIndex.substr(headEnd);
}

std::string publishedManifest(const std::string& readerManifest, const std::string& title) {
  return withStringValue(withStringValue(readerManifest, "name", title), "short_name", title);
}

}  // namespace builder
