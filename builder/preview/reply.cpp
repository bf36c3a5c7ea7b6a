#include "builder/preview/reply.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>

#include "builder/preview/content_type.h"
#include "builder/preview/request_path.h"
#include "builder/preview/ruffle_tags.h"

namespace builder::preview {
namespace {

Reply refusal(int status, std::string text) {
  Reply reply;
  reply.status = status;
  reply.contentType = "text/plain";
  reply.body = std::move(text);
  return reply;
}

std::optional<std::string> readWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool isPage(const std::filesystem::path& file) {
  const std::string type = contentTypeFor(file);
  return type == "text/html";
}

}  // namespace

bool isOwnHost(std::string_view host, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) return false;
  std::string name(host.substr(0, host.size() - suffix.size()));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "127.0.0.1" || name == "localhost";
}

Reply wrongHost() { return refusal(421, "Misdirected Request\n"); }

Reply answerRequest(const ServedFolders& folders, Method method, std::string_view encodedPath) {
  if (method == Method::Other) {
    Reply reply = refusal(405, "Method Not Allowed\n");
    reply.headers.emplace_back("Allow", "GET, HEAD");
    return reply;
  }

  const bool fromRuffle = encodedPath.substr(0, kRufflePrefix.size()) == kRufflePrefix;
  const std::filesystem::path& root = fromRuffle ? folders.ruffle : folders.work;
  const std::string_view rest =
      fromRuffle ? encodedPath.substr(kRufflePrefix.size() - 1) : encodedPath;

  const auto names = splitRequestPath(rest);
  if (root.empty() || !names) return refusal(404, "Not Found\n");
  const auto file = locateServedFile(root, *names);
  if (!file) return refusal(404, "Not Found\n");
  auto bytes = readWhole(*file);
  if (!bytes) return refusal(404, "Not Found\n");

  Reply reply;
  reply.status = 200;
  reply.contentType = contentTypeFor(*file);
  const bool wantsRuffle =
      folders.rufflePagesFolder.empty() || (names->size() > 1 && names->front() == folders.rufflePagesFolder);
  if (!fromRuffle && !folders.ruffle.empty() && wantsRuffle && isPage(*file)) {
    reply.body = withRuffle(*bytes, std::string(kRufflePrefix) + "ruffle.js");
  } else {
    reply.body = std::move(*bytes);
  }
  if (fromRuffle && file->filename() != "ruffle.js") {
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
