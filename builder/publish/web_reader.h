#pragma once
// The web reader beside a publication: when the author asks for it, a
// publication also writes "web" with the reader's page and scripts (held in
// the program like the module files) and comic.json, which tells the reader
// the comic's title, its frame count and its data chunks in "../docomo/".

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/workfolder/session.h"

namespace builder {

inline constexpr const char* kWebFolderName = "web";
inline constexpr const char* kComicJsonName = "comic.json";

// The text of comic.json: {"title": ..., "frames": F, "chunks": [...],
// "data": "../docomo/"}, the title JSON-escaped (UTF-8 kept as it is).
std::string comicJsonText(const std::string& title, std::int32_t frameCount,
                          const std::vector<std::string>& chunkNames);

// The frame count F of a comic from its first published (scrambled) chunk;
// -1 when the chunk cannot be read or holds no header.
std::int32_t frameCountOfChunk(const std::filesystem::path& chunk);

// Writes the web edition into `webFolder`: the reader's files from the
// session's modules and comic.json titled `title` for the chunks among
// `builtFiles` (chunk 0 is read from `chunkFolder` for the frame count).
// Each file is written whole or not at all. 0, or -1 with a line "file:
// reason" added to `failures` for each file that could not be written (the
// publication reports them with its own).
int writeWebReader(const Session& session, const std::filesystem::path& webFolder, const std::string& title,
                   const std::filesystem::path& chunkFolder, const std::vector<std::string>& builtFiles,
                   std::vector<std::string>& failures);

// The names writeWebReader writes into the web folder.
std::vector<std::string> webReaderFileNames(const Session& session);

}  // namespace builder
