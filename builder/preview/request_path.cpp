#include "builder/preview/request_path.h"

#include <system_error>

namespace builder::preview {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percentDecode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out += raw[i];
      continue;
    }
    if (i + 2 >= raw.size()) return std::nullopt;
    const int hi = hexValue(raw[i + 1]);
    const int lo = hexValue(raw[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

bool isPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A separator that arrived encoded would make one name into two steps.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

}  // namespace

std::optional<std::vector<std::string>> splitRequestPath(std::string_view encodedPath) {
  if (encodedPath.empty() || encodedPath.front() != '/') return std::nullopt;
  std::vector<std::string> names;
  std::size_t start = 1;
  while (true) {
    const std::size_t slash = encodedPath.find('/', start);
    const std::string_view raw =
        encodedPath.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                  : slash - start);
    auto name = percentDecode(raw);
    if (!name || !isPlainName(*name)) return std::nullopt;
    names.push_back(std::move(*name));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return names;
}

std::optional<std::filesystem::path> locateServedFile(const std::filesystem::path& root,
                                                      const std::vector<std::string>& names) {
  namespace fs = std::filesystem;
  if (names.empty()) return std::nullopt;
  std::error_code ec;
  fs::path at = root;
  // Every step is checked without following links, so a link placed in the
  // folder can lead nowhere, inside or out.
  if (fs::symlink_status(at, ec).type() != fs::file_type::directory) return std::nullopt;
  for (std::size_t i = 0; i < names.size(); ++i) {
    at /= fs::path(names[i]);
    const fs::file_type type = fs::symlink_status(at, ec).type();
    if (ec) return std::nullopt;
    const bool last = i + 1 == names.size();
    if (type != (last ? fs::file_type::regular : fs::file_type::directory)) return std::nullopt;
  }
  return at;
}

}  // namespace builder::preview
