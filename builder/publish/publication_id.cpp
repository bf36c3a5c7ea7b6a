#include "builder/publish/publication_id.h"

#include <random>

#include "fileio/read_file.h"

namespace builder {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::optional<std::string> publicationIdIn(const std::string& comicJson) {
  // Inside a JSON string every '"' is escaped, so "id" followed by a colon
  // is a key; the first such key is the top-level one, which comes before
  // the pages (whose keys are other names anyway).
  for (std::size_t at = comicJson.find("\"id\""); at != std::string::npos; at = comicJson.find("\"id\"", at + 1)) {
    std::size_t k = at + 4;
    while (k < comicJson.size() && isSpace(comicJson[k])) ++k;
    if (k >= comicJson.size() || comicJson[k] != ':') continue;
    ++k;
    while (k < comicJson.size() && isSpace(comicJson[k])) ++k;
    if (comicJson.size() - k < kPublicationIdDigits + 2 || comicJson[k] != '"') return std::nullopt;
    const std::string id = comicJson.substr(k + 1, kPublicationIdDigits);
    for (const char c : id) {
      if (!isLowerHex(c)) return std::nullopt;
    }
    if (comicJson[k + 1 + kPublicationIdDigits] != '"') return std::nullopt;
    return id;
  }
  return std::nullopt;
}

std::string publicationIdFor(const std::filesystem::path& comicJson) {
  if (const auto bytes = fileio::readWholeFile(comicJson)) {
    if (auto id = publicationIdIn(std::string(bytes->begin(), bytes->end()))) return *id;
  }
  // Two publications that draw the same id share their readers' places:
  // 64 bits from the system's random source make that as good as never.
  std::random_device random;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  while (id.size() < kPublicationIdDigits) {
    const unsigned bits = random();
    for (int shift = 0; shift < 32 && id.size() < kPublicationIdDigits; shift += 4) id += kDigits[(bits >> shift) & 15];
  }
  return id;
}

}  // namespace builder
