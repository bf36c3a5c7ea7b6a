/*
 * Formats printf-style into a std::string and converts text between "\n" in memory and CR LF on
 * disk. Writing builds the converted text whole before handing it on; reading goes byte by byte
 * and stops at the first line end, so the rest of a long file is not scanned.
 */
#include "builder/common/text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "builder/common/build_failures.h"
#include "fileio/atomic_file.h"
#include "fileio/read_file.h"

namespace builder {

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs a copy taken before it.
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string out;
  if (length > 0) {
    // One byte more for the NUL that vsnprintf adds; the assign leaves it out.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), fmt, again);
    out.assign(buffer.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
  return out;
}

Status writeTextFile(const std::filesystem::path& path, const std::string& text, fileio::Sync sync) {
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  if (const Status written = fileio::writeWholeFile(path, crlf, 0666, sync); !written)
    return Status::failure(writeFailure(path, written.error()), written.error());
  return {};
}

std::optional<std::string> readFirstTextLine(const std::filesystem::path& path) {
  fileio::ReadStream stream = fileio::openForReading(path);
  if (!stream) return std::nullopt;
  std::FILE* f = stream.get();
  std::string line;
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\r') {
      int d = std::fgetc(f);
      if (d == '\n') {
        line += '\n';
        break;
      }
      line += '\r';
      if (d == EOF) break;
      // The byte after a lone CR may itself begin a CR LF, so it goes back: "a\r\r\n" is read as
      // "a\r\n".
      std::ungetc(d, f);
      continue;
    }
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace builder
