#pragma once
// What the preview server answers to one request, worked out apart from the
// network so that every refusal can be checked on its own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builder/preview/request_path.h"
#include "builder/preview/validators.h"

namespace builder::preview {

// Ruffle's files are served under this prefix; every other path names a
// file of the work folder. Movie and page names are letters and digits only,
// so no work file can hide behind it.
inline constexpr std::string_view kRufflePrefix = "/_ruffle/";

struct ServedFolders {
  ServedFolders() = default;
  ServedFolders(std::filesystem::path workFolder, std::filesystem::path ruffleFolder,
                std::string pagesFolder = {})
      : work(std::move(workFolder)), ruffle(std::move(ruffleFolder)), rufflePagesFolder(std::move(pagesFolder)) {}

  std::filesystem::path work;    // the comic builder's work folder
  std::filesystem::path ruffle;  // the emulator's files; empty when not installed
  // When not empty, only the pages in this folder of `work` get the
  // emulator (a served publication: its movies are in "flash", the web
  // reader's page needs none); when empty, every page does.
  std::string rufflePagesFolder;
  // Folders named by the first name of a path that are served from another
  // folder than `work`'s subfolder of that name: a publication's subfolder
  // that is a link publish wrote through, resolved once by whoever serves
  // it. Beneath each, as beneath `work`, no link is followed.
  std::map<std::string, std::filesystem::path> linked;
};

enum class Method { Get, Head, Other };

struct Reply {
  int status = 404;
  std::string contentType;  // empty for error replies without a body type
  std::string body;         // the full body, also for HEAD (its length is announced)
  std::vector<std::pair<std::string, std::string>> headers;  // besides type and length
  // When open, the body is this file's bytes, sent from its descriptor, and
  // `body` is empty.
  ServedFile file;

  std::uint64_t bodyLength() const { return file ? file.size() : body.size(); }
};

// A short plain-text reply with `status` and its reason as the body.
Reply refusal(int status);

// The reason phrase of a status the server sends ("Not Found").
std::string_view reasonOf(int status);

// The status line and header fields of `reply`, through the blank line:
// type, length (also for HEAD; none for a 304, which has no body), the
// reply's own fields and, when the connection ends after it,
// "Connection: close".
std::string responseHead(const Reply& reply, bool keepAlive);

// True when the Host header names this server as the browser was sent to
// it: "127.0.0.1:PORT" or "localhost:PORT" (any letter case). Anything else
// is a page of another site that got its name pointed at 127.0.0.1 (DNS
// rebinding) and must not read the work folder.
bool isOwnHost(std::string_view host, std::uint16_t port);

// The refusal for a request whose Host is not this server's.
Reply wrongHost();

struct RequestHead;

// The answer to a request as it came in to the server on `port`. Before
// anything else, 400 for more than one Host field or an absolute-form target
// naming another host (two readers of the request could disagree on whom it
// is for); then the head's own refusal; then wrongHost() unless the one Host
// is this server's; then answerRequest().
Reply answerHead(const RequestHead& head, const ServedFolders& folders, std::uint16_t port);

// GET and HEAD of a plain file name under one of the folders; a preview
// page of the work folder comes with the emulator's tags added when the
// emulator is installed. Everything else is refused: 405 for other methods,
// 404 for every path that is not such a file, and for every path with a
// name that begins with a dot (at any level) or that is the work folder's
// lock file.
//
// Every file goes out with its validators (ETag, Last-Modified) and a Date,
// and is answered 304 without a body when `conditions` show the browser
// has it already. Content-hashed files are marked to be kept for a year
// (the player's parts, and the web edition's pictures
// "web/pages/NAME-<16 hex>.webp", whose names change with their content);
// every other file is to be revalidated at each use.
Reply answerRequest(const ServedFolders& folders, Method method, std::string_view encodedPath,
                    const Conditions& conditions = {},
                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// True for the path (its names) of a web edition's picture, whose name
// ends in the hash of its content: "web/pages/NAME-<16 lowercase hex>.webp".
bool isContentHashedPicture(const std::vector<std::string>& names);

}  // namespace builder::preview
