#include "builder/preview/reply.h"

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

}  // namespace

std::string_view reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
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
  head += "Content-Length: " + std::to_string(reply.bodyLength()) + "\r\n";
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
  return answerRequest(folders, head.method, head.path);
}

Reply answerRequest(const ServedFolders& folders, Method method, std::string_view encodedPath) {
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
  ServedFile file = openServedFile(root, *names);
  if (!file) return refusal(404);

  const std::filesystem::path name(names->back());
  Reply reply;
  reply.status = 200;
  reply.contentType = contentTypeFor(name);
  const bool wantsRuffle =
      folders.rufflePagesFolder.empty() || (names->size() > 1 && names->front() == folders.rufflePagesFolder);
  if (!fromRuffle && !folders.ruffle.empty() && wantsRuffle && isPage(name)) {
    // A page is read whole to add the player; anything else goes out from
    // its descriptor as it is sent.
    auto bytes = readServedFile(file);
    if (!bytes) return refusal(404);
    reply.body = withRuffle(*bytes, std::string(kRufflePrefix) + "ruffle.js");
  } else {
    reply.file = std::move(file);
  }
  if (fromRuffle && name != "ruffle.js") {
    // The player's parts carry their content's hash in their names, so the
    // browser may keep them, and with them its compiled WebAssembly: every
    // page change of a preview starts the player again.
    reply.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
  } else {
    // The same frames previewed again in one run give the same movie and
    // page names with new content: the browser must not keep an old copy.
    reply.headers.emplace_back("Cache-Control", "no-cache");
  }
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return reply;
}

}  // namespace builder::preview
