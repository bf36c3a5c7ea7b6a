/*
 * Maps a file's extension to a media type through a small fixed table, falling back to plain bytes
 * for an extension it does not list.
 */
#include "builder/preview/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace builder::preview {

std::string contentTypeFor(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The size must equal the number of rows: a spare slot would hold an empty extension and give
  // files without one an empty type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".swf", "application/x-shockwave-flash"},
      {".wasm", "application/wasm"},
      {".js", "text/javascript"},
      {".map", "application/json"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".txt", "text/plain"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webp", "image/webp"},
      {".webmanifest", "application/manifest+json"},
  }};
  for (const auto& [known, type] : kTypes) {
    // The extension is already lowercase here, so "Movie.SWF" matches ".swf"; new rows must be
    // lowercase too.
    if (ext == known) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace builder::preview
