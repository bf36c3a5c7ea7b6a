#include "builder/preview/reply.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "builder/preview/content_type.h"
#include "builder/preview/http_request.h"
#include "builder/preview/request_path.h"
#include "builder/preview/ruffle_tags.h"
#include "builder/workfolder/workfolder.h"

namespace builder::preview {
namespace {

// Names a reader never needs: hidden ones (".git", ".env", an editor's
// ".swp"), at any level of the path, and the work folder's lock file.
bool isPrivate(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name.empty() || name.front() == '.' || name == kLockFileName) return true;
  }
  return false;
}

bool isPage(const std::filesystem::path& file) {
  const std::string type = contentTypeFor(file);
  return type == "text/html";
}

constexpr std::string_view kKeepForAYear = "public, max-age=31536000, immutable";

}  // namespace

std::string_view reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

Reply refusal(int status) {
  Reply reply;
  reply.status = status;
  reply.contentType = "text/plain";
  reply.body = std::string(reasonOf(status)) + "\n";
  return reply;
}

std::string responseHead(const Reply& reply, bool keepAlive) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " ";
  head += reasonOf(reply.status);
  head += "\r\n";
  if (!reply.contentType.empty()) head += "Content-Type: " + reply.contentType + "\r\n";
  if (reply.status != 304) head += "Content-Length: " + std::to_string(reply.bodyLength()) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  if (!keepAlive) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

bool isOwnHost(std::string_view host, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) return false;
  std::string name(host.substr(0, host.size() - suffix.size()));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "127.0.0.1" || name == "localhost";
}

Reply wrongHost() { return refusal(421); }

Reply answerHead(const RequestHead& head, const ServedFolders& folders, std::uint16_t port) {
  if (head.hosts.size() > 1) return refusal(400);
  if (head.absoluteForm && !isOwnHost(head.authority, port)) return refusal(400);
  if (head.refusal != 0) return refusal(head.refusal);
  if (head.hosts.size() != 1 || !isOwnHost(head.hosts.front(), port)) return wrongHost();
  return answerRequest(folders, head.method, head.path, head.conditions);
}

bool isContentHashedPicture(const std::vector<std::string>& names) {
  // The publication's folders, as the publish names them (builder/publish).
  if (names.size() < 3 || names[names.size() - 3] != "web" || names[names.size() - 2] != "pages") {
    return false;
  }
  static constexpr std::string_view kSuffix = ".webp";
  static constexpr std::size_t kHashDigits = 16;
  const std::string_view name = names.back();
  if (name.size() < 1 + 1 + kHashDigits + kSuffix.size() || !name.ends_with(kSuffix)) return false;
  const std::string_view hash = name.substr(name.size() - kSuffix.size() - kHashDigits, kHashDigits);
  const bool hex = std::all_of(hash.begin(), hash.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  return hex && name[name.size() - kSuffix.size() - kHashDigits - 1] == '-';
}

Reply answerRequest(const ServedFolders& folders, Method method, std::string_view encodedPath,
                    const Conditions& conditions, std::chrono::system_clock::time_point now) {
  if (method == Method::Other) {
    Reply reply = refusal(405);
    reply.headers.emplace_back("Allow", "GET, HEAD");
    return reply;
  }

  const bool fromRuffle = encodedPath.substr(0, kRufflePrefix.size()) == kRufflePrefix;
  const std::filesystem::path& root = fromRuffle ? folders.ruffle : folders.work;
  const std::string_view rest =
      fromRuffle ? encodedPath.substr(kRufflePrefix.size() - 1) : encodedPath;

  const auto names = splitRequestPath(rest);
  if (root.empty() || !names || isPrivate(*names)) return refusal(404);
  const auto linked = fromRuffle || names->size() < 2 ? folders.linked.end() : folders.linked.find(names->front());
  ServedFile file = linked == folders.linked.end()
                        ? openServedFile(root, *names)
                        : openServedFile(linked->second, std::vector<std::string>(names->begin() + 1, names->end()));
  if (!file) return refusal(404);

  const std::filesystem::path name(names->back());
  const bool wantsRuffle =
      folders.rufflePagesFolder.empty() || (names->size() > 1 && names->front() == folders.rufflePagesFolder);
  const bool addsPlayer = !fromRuffle && !folders.ruffle.empty() && wantsRuffle && isPage(name);

  Reply reply;
  const std::int64_t nowSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  const std::int64_t modified = lastModified(file.stamp(), nowSeconds);
  const std::string tag = entityTag(file.stamp(), addsPlayer ? "player" : "");
  reply.headers.emplace_back("Date", httpDate(nowSeconds));
  reply.headers.emplace_back("Last-Modified", httpDate(modified));
  reply.headers.emplace_back("ETag", tag);
  if ((fromRuffle && name != "ruffle.js") || (!fromRuffle && isContentHashedPicture(*names))) {
    // These names carry their content's hash: a changed file is a new
    // name, so the browser may keep them. The player's parts with them
    // keep its compiled WebAssembly, as every page change of a preview
    // starts the player again.
    reply.headers.emplace_back("Cache-Control", kKeepForAYear);
  } else {
    // The same frames previewed again in one run give the same movie and
    // page names with new content, and a publication into the same folder
    // keeps the reader's names: the browser must ask before it uses a copy.
    reply.headers.emplace_back("Cache-Control", "no-cache");
  }
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (notModified(conditions, tag, modified, nowSeconds)) {
    reply.status = 304;
    return reply;
  }

  reply.status = 200;
  reply.contentType = contentTypeFor(name);
  if (addsPlayer) {
    // A page is read whole to add the player; anything else goes out from
    // its descriptor as it is sent.
    auto bytes = readServedFile(file);
    if (!bytes) return refusal(404);
    reply.body = withRuffle(*bytes, std::string(kRufflePrefix) + "ruffle.js");
  } else {
    reply.file = std::move(file);
  }
  return reply;
}

}  // namespace builder::preview
