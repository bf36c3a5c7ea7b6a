#pragma once
// Reading the head of an HTTP/1.1 request as the preview server takes it:
// strictly, so that two parties cannot read one request in two ways (two
// Host fields, a target naming another host, a body whose end is unclear),
// and within limits, so that a client cannot make the server keep an
// endless head.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "builder/preview/reply.h"
#include "builder/preview/validators.h"

namespace builder::preview {

// The most a request's head may hold; more is answered with 431. A
// browser's request for a file is well under a kilobyte, but it also carries
// every cookie other programs on 127.0.0.1 have set, whatever their port.
struct HeadLimits {
  std::size_t maxBytes = 32 * 1024;  // request line and fields, through the blank line
  std::size_t maxFields = 100;
};

// The length of the head at the start of `received`, through the blank line
// that ends it (CRLF CRLF, or bare LF LF); 0 while the blank line has not
// come.
std::size_t headLength(std::string_view received);

struct RequestHead {
  // The status to refuse the request with, whatever it asks: 400 for a head
  // that is not well formed, 431 for too many fields, 505 for a version
  // other than HTTP/1.x; 0 for a well-formed head.
  int refusal = 0;
  Method method = Method::Other;
  std::string path;       // the target's path, still percent-encoded, query removed
  std::string authority;  // "host:port" of an absolute-form target; empty for "/path"
  bool absoluteForm = false;
  std::vector<std::string> hosts;  // the value of every Host field, in order
  bool keepAlive = true;           // false after "Connection: close" and for HTTP/1.0
  bool hasBody = false;            // a Content-Length other than 0, or Transfer-Encoding
  Conditions conditions;           // If-None-Match and If-Modified-Since
};

// Reads one head (as headLength() found it, blank line included).
RequestHead parseRequestHead(std::string_view head, const HeadLimits& limits);

}  // namespace builder::preview
