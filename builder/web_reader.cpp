/*
 * Writes the web reader beside a publication. writeWebReader makes the web folder, writes the
 * reader's files into it, picks the chunks out of the built files, reads the frame count from the
 * first of them and writes comic.json last. A file that fails adds a line to the failures and the
 * rest are still tried; only a web folder that is not there ends the work early. The chunks must
 * already be in "docomo", because the frame count is read from there.
 */
#include "builder/web_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "builder/scramble.h"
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

// 0, or the errno value of the failure.
int writeBytes(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  // Cleared so that an older error is not reported for this file; a stream that fails without
  // setting errno gives EIO.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so a full disk may show only here; the stream is tested after it.
  out.close();
  if (out) return 0;
  return errno != 0 ? errno : EIO;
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
  std::ifstream in(chunk, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as empty and ends here too. The count sits in bytes 12 to
  // 15, so 16 are needed.
  if (bytes.size() < 16) return -1;
  scrambleBytes(bytes);
  // Least significant byte first: 2C 01 00 00 gives 44 + 1 * 256 = 300. The top byte is widened
  // before the shift, which could otherwise run into the sign bit of an int.
  const std::uint32_t f = bytes[12] | (bytes[13] << 8) | (bytes[14] << 16) |
                          (static_cast<std::uint32_t>(bytes[15]) << 24);
  return f > 0x7FFFFFFFu ? -1 : static_cast<std::int32_t>(f);
}

int writeWebReader(const Session& session, const fs::path& publishFolder,
                   const std::vector<std::string>& builtFiles, std::vector<std::string>& failures) {
  const fs::path web = publishFolder / kWebFolderName;
  const std::size_t before = failures.size();
  const auto write = [&](const fs::path& file, const std::uint8_t* data, std::size_t size) {
    if (const int error = writeBytes(file, data, size); error != 0) {
      failures.push_back(file.string() + ": " + std::strerror(error));
    }
  };
  std::error_code ec;
  fs::create_directory(web, ec);
  if (!fs::is_directory(web, ec)) {
    failures.push_back(web.string() + ": " + std::make_error_code(std::errc::not_a_directory).message());
    return -1;
  }
  for (const Module& file : session.webReaderFiles()) {
    if (file.bytes) write(web / file.fileName, file.bytes->data(), file.bytes->size());
  }
  std::vector<std::string> chunks;
  for (const auto& name : builtFiles) {
    if (name.find(packer::kChunkExtension) != std::string::npos) chunks.push_back(name);
  }
  const std::int32_t frames =
      chunks.empty() ? 0 : frameCountOfChunk(publishFolder / "docomo" / chunks.front());
  // A path with a trailing slash has an empty filename: "/a/comic/" takes its title from the
  // parent path "/a/comic", which gives "comic".
  const std::string title = publishFolder.filename().empty() ? publishFolder.parent_path().filename().string()
                                                             : publishFolder.filename().string();
  const std::string json = comicJsonText(title, frames < 0 ? 0 : frames, chunks);
  write(web / kComicJsonName, reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
  // Compared with the count at entry, since the caller's list may already hold other failures.
  return failures.size() == before ? 0 : -1;
}

}  // namespace builder
