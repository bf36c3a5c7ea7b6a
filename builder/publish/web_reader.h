#pragma once
// The web reader beside a publication: when the author asks for it, a
// publication also writes "web" with the reader's page and scripts (held in
// the program like the module files) and comic.json, which tells the reader
// the comic's title, its frame count and its data chunks in "../docomo/".

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "builder/workfolder/workfolder.h"
#include "webpages/webpages.h"

namespace builder {

inline constexpr const char* kWebFolderName = "web";
inline constexpr const char* kComicJsonName = "comic.json";
inline constexpr const char* kIndexHtmlName = "index.html";
inline constexpr const char* kManifestName = "manifest.webmanifest";

// What a reader checks a fetched chunk against before it joins it to the
// others: a chunk of another publication, taken while the folder was being
// published again, has other bytes under the same name.
struct ChunkSum {
  std::uint32_t size = 0;   // bytes of the chunk file as published (scrambled)
  std::uint32_t crc32 = 0;  // CRC-32 (zlib's) of those bytes
};

// What comic.json says. The fields after `chunks` are left out when empty.
struct ComicDescription {
  std::string title;
  std::int32_t frames = 0;
  std::vector<std::string> chunks;
  std::string version;    // hex digits that change whenever the publication does
  std::string direction;  // "rtl", "ltr" or "vertical"
  std::string pagesJson;  // the "pages" array (webpages::pagesJson)
  std::string id;         // the publication's id (publication_id.h), written after the title
  std::vector<ChunkSum> chunkSums;  // one per chunk, in order; written after "data"
};

// The text of comic.json: {"title": ..., "id": ..., "frames": F, "chunks": [...],
// "data": "../docomo/", "chunkSums": [{"size": N, "crc32": "8 hex digits"}, ...],
// "version": ..., "direction": ..., "pages": [...]},
// the strings JSON-escaped (UTF-8 kept as it is).
std::string comicJsonText(const ComicDescription& comic);

// The size and CRC-32 of a chunk file's bytes.
ChunkSum chunkSumOf(std::span<const std::uint8_t> bytes);

// The frame count F of a comic from its first published (scrambled) chunk;
// -1 when the chunk cannot be read or holds no header.
std::int32_t frameCountOfChunk(const std::filesystem::path& chunk);

// The web edition of a publication as the build hands it over.
struct WebEdition {
  std::string title;      // the comic's title (the publish folder's name when none was given)
  std::string direction;  // its reading direction: "rtl", "ltr" or "vertical"
  std::string id;         // the publication's id (publication_id.h)
  // The publish folder's address (web_page.h: isBaseUrl), or empty.
  std::string baseUrl;
  // The pictures of its pages and the folder their files are in; without
  // them comic.json lists no pages and the reader shows the mobile data.
  const webpages::Result* pictures = nullptr;
  std::filesystem::path picturesFolder;
};

// The folder of the web edition that holds the pictures of the pages.
inline constexpr const char* kPagesFolderName = "pages";

// Writes the web edition into `webFolder`: the reader's files from the
// work folder's modules (the page and the manifest with the comic's title
// put in, web_page.h), Apache's .htaccess (host_hints.h), the pictures of
// the pages into "pages", and comic.json
// for the chunks among `builtFiles` (chunk 0 is read from `chunkFolder` for
// the frame count). Each file is written whole or not at all. 0, or -1 with
// a line "file: reason" added to `failures` for each file that could not be
// written (the publication reports them with its own).
int writeWebReader(const WorkFolder& workFolder, const std::filesystem::path& webFolder, const WebEdition& edition,
                   const std::filesystem::path& chunkFolder, const std::vector<std::string>& builtFiles,
                   std::vector<std::string>& failures);

// The names writeWebReader writes into the web folder, beside "pages".
std::vector<std::string> webReaderFileNames(const WorkFolder& workFolder);

}  // namespace builder
