#pragma once
// brixola-cli serve: a publication as a browser of today reads it from a web
// host, served read-only on the loopback address by the preview server.

#include <filesystem>
#include <iosfwd>
#include <string>

namespace builder::cli {

// The page to open in a served publish folder: the web reader when the
// publication has one, else the Flash launcher page "flash/mob.html".
std::string servedStartPage(const std::filesystem::path& publishFolder);

// Serves `publishFolder` (the emulator from `ruffleFolder` added to the
// pages of "flash" when not empty) until SIGINT or SIGTERM, after printing
// the start page's address to `out`; with `open` the address goes to the
// browser too. 0 at the end, 1 when the folder is no folder or the server
// cannot start, or holds neither "flash" nor "web" (said on `err`).
int serveFolder(const std::filesystem::path& publishFolder, const std::filesystem::path& ruffleFolder,
                bool open, std::ostream& out, std::ostream& err);

}  // namespace builder::cli
