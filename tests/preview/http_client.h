#pragma once
// A deliberately dumb HTTP client for the server tests: it sends the request
// bytes exactly as given, so no client library can tidy a hostile path up
// before the server sees it.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace previewtest {

struct RawResponse {
  int status = 0;  // 0 when no status line came back
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One connection to 127.0.0.1:port, kept across requests, for watching how
// and when the server ends it. Reads give up after a few seconds.
class Connection {
 public:
  explicit Connection(std::uint16_t port);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // False when not all of `bytes` could be sent.
  bool send(const std::string& bytes);
  // The next response (body by Content-Length, none when `head` is set or
  // for a 304, or up to the end of the stream without a length).
  RawResponse read(bool head = false);
  // True when the server ends the connection (end of stream or reset)
  // within `timeout`; what it still sends meanwhile is dropped.
  bool closedWithin(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
  std::string pending_;  // received beyond the responses read so far
};

// Connects to 127.0.0.1:port, sends `request` and reads one response (body
// by Content-Length, none for HEAD when `head` is set). Gives up after a few
// seconds.
RawResponse sendRaw(std::uint16_t port, const std::string& request, bool head = false);

// "METHOD target HTTP/1.1" with Host and Connection: close.
RawResponse request(std::uint16_t port, const std::string& method, const std::string& target);

// "GET target HTTP/1.1" with Host only: the connection may stay.
std::string keepAliveGet(std::uint16_t port, const std::string& target);

}  // namespace previewtest
