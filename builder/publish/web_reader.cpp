/*
 * Fills the web edition's folder with the reader's files, the htaccess text, the page pictures and
 * a comic.json that describes the chunks, which stay in their own folder. What is written or read
 * on the way is also gathered in one buffer, whose hash becomes the version, so comic.json has to
 * come last. A file that fails is added to the caller's list and the work goes on, so one run
 * names them together; only a web folder that cannot be made ends it early.
 */
#include "builder/publish/web_reader.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <span>

#include "builder/common/build_failures.h"
#include "builder/common/probes.h"
#include "builder/common/status.h"
#include "builder/publish/host_hints.h"
#include "builder/publish/scramble.h"
#include "builder/publish/web_page.h"
#include "builder/publish/web_text.h"
#include "fileio/atomic_file.h"
#include "fileio/byte_order.h"
#include "fileio/read_file.h"
#include "packer/format.h"
#include "webpages/picture.h"

namespace fs = std::filesystem;

namespace builder {

// Called twice for one publication, without and then with the version, so an empty field must
// leave no trace in the text. Strings go through jsonString, but pagesJson is put in as it stands
// and has to be valid JSON already.
std::string comicJsonText(const ComicDescription& comic) {
  std::string text = "{\n  \"title\": " + jsonString(comic.title);
  if (!comic.id.empty()) text += ",\n  \"id\": " + jsonString(comic.id);
  text += ",\n  \"frames\": " + std::to_string(comic.frames) + ",\n  \"chunks\": [";
  for (std::size_t i = 0; i < comic.chunks.size(); ++i) {
    text += (i ? ", " : "") + jsonString(comic.chunks[i]);
  }
  // Relative to the web folder: the two subfolders must stay side by side under the publish
  // folder.
  text += "],\n  \"data\": \"../docomo/\"";
  if (!comic.chunkSums.empty()) {
    text += ",\n  \"chunkSums\": [";
    for (std::size_t i = 0; i < comic.chunkSums.size(); ++i) {
      // Eight digits and the closing zero. Leading zeros are kept, so a sum of 0xBEEF is written
      // as "0000beef".
      char crc[9];
      std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(comic.chunkSums[i].crc32));
      text += std::string(i ? ", " : "") + "{\"size\": " + std::to_string(comic.chunkSums[i].size) +
              ", \"crc32\": \"" + crc + "\"}";
    }
    text += "]";
  }
  if (!comic.version.empty()) text += ",\n  \"version\": " + jsonString(comic.version);
  if (!comic.direction.empty()) text += ",\n  \"direction\": " + jsonString(comic.direction);
  if (!comic.pagesJson.empty()) text += ",\n  \"pages\": " + comic.pagesJson;
  return text + "\n}\n";
}

// The sum covers the bytes as they lie in the file, still scrambled. The caller checks the size
// first, which keeps both casts from cutting anything off.
ChunkSum chunkSumOf(std::span<const std::uint8_t> bytes) {
  // A chunk is at most packer::kChunkSize bytes, far below what uInt holds.
  const auto crc = crc32(0, bytes.data(), static_cast<uInt>(bytes.size()));
  return {static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(crc)};
}

// Gives -1 for a chunk that cannot be read, is too long or too short, or holds a count that does
// not fit.
std::int32_t frameCountOfChunk(const fs::path& chunk) {
  fileio::ReadStream in = fileio::openForReading(chunk);
  if (!in) return -1;
  // The offset of the unscrambling is the chunk's last byte: all of it is read.
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[16384];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + n);
    // Checked after each piece, so a file far too long is given up early instead of being loaded
    // whole.
    if (bytes.size() > static_cast<std::size_t>(packer::kChunkSize)) return -1;
  }
  // The count takes bytes 12 to 15, so 16 bytes are the least that can hold it.
  if (std::ferror(in.get()) || bytes.size() < 16) return -1;
  scrambleBytes(bytes);
  // Lowest byte first: 2C 01 00 00 gives 300 frames.
  const std::uint32_t f = fileio::loadLe32(bytes.data() + 12);
  // Above this the value would turn negative as a signed number and could be mistaken for the
  // error result.
  return f > 0x7FFFFFFFu ? -1 : static_cast<std::int32_t>(f);
}

int writeWebReader(const WorkFolder& workFolder, const fs::path& webFolder, const WebEdition& edition,
                   const fs::path& chunkFolder, const std::vector<std::string>& builtFiles,
                   std::vector<std::string>& failures) {
  const fs::path& web = webFolder;
  // The list may already hold the caller's failures; only growth beyond this count makes the
  // result -1.
  const std::size_t before = failures.size();
  const auto write = [&](const fs::path& file, std::span<const std::uint8_t> bytes) {
    std::error_code made;
    // The error is not looked at: without the parent folder the write below fails and is reported.
    fs::create_directories(file.parent_path(), made);
    if (const Status written = fileio::writeWholeFile(file, bytes); !written) {
      failures.push_back(writeFailure(file, written.error()));
    }
  };
  std::error_code ec;
  fs::create_directory(web, ec);
  if (!fs::is_directory(web, ec)) {
    // When something other than a folder stands there, the check itself succeeds and leaves ec
    // clear, so ENOTDIR is given as the reason.
    failures.push_back(writeFailure(web, ec ? ec.value() : ENOTDIR));
    return -1;
  }
  // Everything the reader reads goes into the version, so that a reader
  // that kept an earlier publication knows it is one.
  std::vector<std::uint8_t> everything;
  const auto remember = [&](std::span<const std::uint8_t> bytes) {
    everything.insert(everything.end(), bytes.begin(), bytes.end());
  };
  PageHead head;
  head.title = edition.title;
  head.baseUrl = edition.baseUrl;
  if (edition.pictures && !edition.pictures->pages.empty()) head.firstPage = edition.pictures->pages.front();
  const auto asBytes = [](const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  for (const Module& file : workFolder.modules().webReader) {
    // webReaderFileNames passes over the same entries; the two must agree on which files are
    // written.
    if (!file.bytes) continue;
    // The page and the manifest name the comic; the rest go as they are.
    std::string templated;
    if (file.fileName == kIndexHtmlName || file.fileName == kManifestName) {
      const std::string original(file.bytes->begin(), file.bytes->end());
      templated = file.fileName == kIndexHtmlName ? publishedIndexHtml(original, head)
                                                  : publishedManifest(original, edition.title);
    }
    // An empty text means the file goes out unchanged. The span only points into `templated`, so
    // it must be used before this round of the loop ends.
    const std::span<const std::uint8_t> bytes = templated.empty() ? std::span(*file.bytes) : asBytes(templated);
    write(web / file.fileName, bytes);
    remember(bytes);
  }
  const std::string htaccess = htaccessText();
  write(web / kHtaccessName, asBytes(htaccess));
  remember(asBytes(htaccess));
  ComicDescription comic;
  comic.title = edition.title;
  comic.id = edition.id;
  comic.direction = edition.direction;
  bool everyChunkRead = true;
  for (const auto& name : builtFiles) {
    // Movies are passed over. The order of builtFiles is kept, and the first chunk in it later
    // supplies the frame count.
    if (name.find(packer::kChunkExtension) == std::string::npos) continue;
    comic.chunks.push_back(name);
    const Result<std::vector<std::uint8_t>> chunk = fileio::readWholeFile(chunkFolder / name);
    if (chunk) remember(*chunk);
    // An oversized chunk counts like an unreadable one here, though its bytes have already gone
    // into the version.
    if (chunk && chunk->size() <= static_cast<std::size_t>(packer::kChunkSize)) {
      comic.chunkSums.push_back(chunkSumOf(*chunk));
    } else {
      everyChunkRead = false;
    }
  }
  // A list with a gap would have readers refuse a good chunk: without the
  // sums, they read the chunks as an older publication's.
  if (!everyChunkRead) comic.chunkSums.clear();
  const std::int32_t frames = comic.chunks.empty() ? 0 : frameCountOfChunk(chunkFolder / comic.chunks.front());
  // A count that could not be read is written as 0 and is not reported as a failure.
  comic.frames = frames < 0 ? 0 : frames;
  if (edition.pictures) {
    // The pictures' names carry their content's hash: they go into the
    // version by name.
    comic.pagesJson = webpages::pagesJson(edition.pictures->pages, edition.direction == "ltr"
                                                                       ? panels::Direction::LeftToRight
                                                                       : panels::Direction::RightToLeft);
    const fs::path pages = web / kPagesFolderName;
    fs::create_directory(pages, ec);
    const std::size_t failed = failures.size();
    for (const webpages::Page& page : edition.pictures->pages) {
      for (const auto* tiles : {&page.full, &page.small}) {
        for (const webpages::Tile& tile : *tiles) {
          const std::string name = fs::path(tile.src).filename().string();
          // A second name for the picture where the work folder shares the
          // publication's file system, else a copy; neither is synced alone.
          const fs::path from = edition.picturesFolder / name;
          // The link also fails when the name is already there; whatever the reason, the copy is
          // tried next.
          if (::link(from.c_str(), (pages / name).c_str()) == 0) continue;
          CopyError why;
          if (copyWholeFile(pages / name, from, &why, fileio::Sync::kScratch) != 0) {
            // The copy tells which end failed, so the message names the picture in the work folder
            // or the one being written.
            failures.push_back(writeFailure(why.source ? from : pages / name, why.error));
          }
        }
      }
    }
    // Hundreds of pictures reach the disk in one flush.
    if (failures.size() == failed) {
      if (const Status synced = fileio::syncFileSystem(pages); !synced)
        failures.push_back(writeFailure(pages, synced.error()));
    }
  }
  // The version cannot cover itself: the text is hashed without it, then made again with it.
  // Through this text a changed title, direction or picture name changes the version too.
  const std::string unversioned = comicJsonText(comic);
  remember(std::span(reinterpret_cast<const std::uint8_t*>(unversioned.data()), unversioned.size()));
  comic.version = webpages::hash16(everything);
  const std::string json = comicJsonText(comic);
  write(web / kComicJsonName, std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
  return failures.size() == before ? 0 : -1;
}

// Pictures and chunks are not in this list, only the files with fixed names.
std::vector<std::string> webReaderFileNames(const WorkFolder& workFolder) {
  std::vector<std::string> names{kComicJsonName, kHtaccessName};
  for (const Module& file : workFolder.modules().webReader) {
    if (file.bytes) names.push_back(file.fileName);
  }
  return names;
}

}  // namespace builder
