#include "builder/publish/web_reader.h"

#include <cerrno>
#include <cstdio>
#include <span>

#include "builder/common/build_failures.h"
#include "builder/publish/scramble.h"
#include "fileio/atomic_file.h"
#include "fileio/byte_order.h"
#include "fileio/read_file.h"
#include "packer/format.h"

namespace fs = std::filesystem;

namespace builder {
namespace {

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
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

}  // namespace

std::string comicJsonText(const std::string& title, std::int32_t frameCount,
                          const std::vector<std::string>& chunkNames) {
  std::string text = "{\n  \"title\": " + jsonString(title) + ",\n  \"frames\": " +
                     std::to_string(frameCount) + ",\n  \"chunks\": [";
  for (std::size_t i = 0; i < chunkNames.size(); ++i) {
    text += (i ? ", " : "") + jsonString(chunkNames[i]);
  }
  return text + "],\n  \"data\": \"../docomo/\"\n}\n";
}

std::int32_t frameCountOfChunk(const fs::path& chunk) {
  fileio::ReadStream in = fileio::openForReading(chunk);
  if (!in) return -1;
  // The offset of the unscrambling is the chunk's last byte: all of it is read.
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[16384];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > static_cast<std::size_t>(packer::kChunkSize)) return -1;
  }
  if (std::ferror(in.get()) || bytes.size() < 16) return -1;
  scrambleBytes(bytes);
  const std::uint32_t f = fileio::loadLe32(bytes.data() + 12);
  return f > 0x7FFFFFFFu ? -1 : static_cast<std::int32_t>(f);
}

int writeWebReader(const Session& session, const fs::path& webFolder, const std::string& title,
                   const fs::path& chunkFolder, const std::vector<std::string>& builtFiles,
                   std::vector<std::string>& failures) {
  const fs::path& web = webFolder;
  const std::size_t before = failures.size();
  const auto write = [&](const fs::path& file, std::span<const std::uint8_t> bytes) {
    std::error_code made;
    fs::create_directories(file.parent_path(), made);
    if (const int error = fileio::writeWholeFile(file, bytes); error != 0) {
      failures.push_back(writeFailure(file, error));
    }
  };
  std::error_code ec;
  fs::create_directory(web, ec);
  if (!fs::is_directory(web, ec)) {
    failures.push_back(writeFailure(web, ec ? ec.value() : ENOTDIR));
    return -1;
  }
  for (const Module& file : session.folder().modules().webReader) {
    if (file.bytes) write(web / file.fileName, *file.bytes);
  }
  std::vector<std::string> chunks;
  for (const auto& name : builtFiles) {
    if (name.find(packer::kChunkExtension) != std::string::npos) chunks.push_back(name);
  }
  const std::int32_t frames = chunks.empty() ? 0 : frameCountOfChunk(chunkFolder / chunks.front());
  const std::string json = comicJsonText(title, frames < 0 ? 0 : frames, chunks);
  write(web / kComicJsonName, std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
  return failures.size() == before ? 0 : -1;
}

std::vector<std::string> webReaderFileNames(const Session& session) {
  std::vector<std::string> names{kComicJsonName};
  for (const Module& file : session.folder().modules().webReader) {
    if (file.bytes) names.push_back(file.fileName);
  }
  return names;
}

}  // namespace builder
