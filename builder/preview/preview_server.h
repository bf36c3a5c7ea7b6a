#pragma once
// The preview server: plays a preview in a browser of today. It serves the
// work folder and the Flash emulator's files over HTTP/1.1 on the loopback
// address only, from a thread of its own so that pages load while a build
// keeps the window's thread busy. It listens on the user's own port when
// that is free (the same at every start, so the browser keeps the player
// cached for that origin), else on a free port chosen at start.
//
// Connections end by themselves: after the idle time without a complete
// request, right after a reply to "Connection: close" (or to a request it
// will not read the body of). Beyond the most connections it keeps open,
// the one that has waited longest for a head it has not had whole is closed
// to make room, so that slow clients cannot take every place; only when
// every connection is being answered or rests between requests is a new one
// answered 503 and closed. A head that is too large gets 431. Each server
// counts its own connections.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "builder/common/status.h"
#include "builder/preview/http_request.h"
#include "builder/preview/reply.h"

namespace builder::preview {

struct ServerSettings {
  // How long a connection may stay without a complete request (from its
  // start, or from the end of the previous reply), and how long a reply may
  // wait for the client to take more of it.
  std::chrono::milliseconds idleTimeout{10000};
  // Connections kept open at once (see above for the one more). A browser
  // opens about six to one server.
  std::size_t maxConnections = 64;
  HeadLimits head;
};

class PreviewServer {
 public:
  PreviewServer();
  explicit PreviewServer(const ServerSettings& settings);
  ~PreviewServer();  // stops serving
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;

  // Starts serving `folders` on 127.0.0.1; a failure says why, as error()
  // does until the next start. A server already running is stopped first.
  // Needs no event loop of the caller's.
  Status start(const ServedFolders& folders);
  void stop();

  bool running() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  // The address the listening socket is bound to, as the socket reports it
  // ("127.0.0.1"); empty when not running.
  const std::string& boundAddress() const { return boundAddress_; }
  const std::string& error() const { return error_; }
  const ServedFolders& folders() const { return folders_; }
  const ServerSettings& settings() const { return settings_; }

  // "http://127.0.0.1:PORT/" followed by `relativePath` ('/'-separated
  // names under the work folder), each name percent-encoded.
  std::string urlFor(std::string_view relativePath) const;

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
  ServerSettings settings_;
  ServedFolders folders_;
  std::uint16_t port_ = 0;
  std::string boundAddress_;
  std::string error_;
};

// How long a connection that has had its last reply is kept for the client
// to close it: the idle time, yet at most 2 s, since a client that never
// closes would otherwise hold one of the places for the whole idle time.
std::chrono::milliseconds lingerTime(std::chrono::milliseconds idleTimeout);

// The port a user's server tries first: one of 20000 to 60000, by user id.
inline constexpr unsigned kFirstPreferredPort = 20000;
inline constexpr unsigned kLastPreferredPort = 60000;
std::uint16_t preferredPort(unsigned userId);

// Percent-encodes one path name: everything but ASCII letters, digits and
// "-._~".
std::string encodePathName(std::string_view name);

}  // namespace builder::preview
