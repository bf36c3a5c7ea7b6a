#pragma once
// A deliberately dumb HTTP client for the server tests: it sends the request
// bytes exactly as given, so no client library can tidy a hostile path up
// before the server sees it.

#include <cstdint>
#include <map>
#include <string>

namespace previewtest {

struct RawResponse {
  int status = 0;  // 0 when no status line came back
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Connects to 127.0.0.1:port, sends `request` and reads one response (body
// by Content-Length, none for HEAD when `head` is set). Gives up after a few
// seconds.
RawResponse sendRaw(std::uint16_t port, const std::string& request, bool head = false);

// "METHOD target HTTP/1.1" with Host and Connection: close.
RawResponse request(std::uint16_t port, const std::string& method, const std::string& target);

}  // namespace previewtest
