/*
 * Talks HTTP over a plain loopback socket, sending request bytes untouched and taking apart just
 * enough of the reply to find where it ends. A Connection keeps bytes that arrive past one
 * response in a buffer, and the next read starts from there, so responses on a kept connection
 * must be read in order. A failed connect leaves the descriptor at -1, which the other methods
 * check first. The free functions build request text or wrap one connection around one exchange.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace previewtest {
namespace {

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold for bytes above 127.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

Connection::Connection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) return;
  // Five seconds for each single send or receive call, not for a whole response: a server that
  // keeps trickling bytes can hold a read for longer.
  timeval timeout{5, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    // Marks the object as unconnected, and keeps the destructor from closing the same descriptor a
    // second time.
    fd_ = -1;
  }
}

Connection::~Connection() {
  if (fd_ >= 0) ::close(fd_);
}

bool Connection::send(const std::string& bytes) {
  if (fd_ < 0) return false;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error return; without it SIGPIPE would end the whole test program.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += std::size_t(n);
  }
  return true;
}

// Collects bytes until the blank line, works out from the fields how long the body is, then goes
// on until that much is there or the stream ends. If the end comes early, the body is returned as
// short as it arrived.
RawResponse Connection::read(bool head) {
  RawResponse response;
  if (fd_ < 0) return response;
  std::string& data = pending_;
  std::size_t headerEnd = std::string::npos;
  std::size_t wanted = std::string::npos;
  bool ended = false;
  char buffer[65536];
  while (true) {
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        // Starts after the status line. With no fields at all this lands past headerEnd, and the
        // loop below does not run.
        std::size_t lineStart = data.find("\r\n") + 2;
        // Takes the number after the first space: "HTTP/1.1 200 OK" gives 200, as atoi stops at
        // the next space.
        response.status = std::atoi(data.c_str() + data.find(' ') + 1);
        while (lineStart < headerEnd) {
          const std::size_t lineEnd = data.find("\r\n", lineStart);
          const std::string line = data.substr(lineStart, lineEnd - lineStart);
          const std::size_t colon = line.find(':');
          if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            // A field that comes twice keeps only its last value.
            response.headers[lower(line.substr(0, colon))] = value;
          }
          lineStart = lineEnd + 2;
        }
        // Without a length, wanted stays npos, which stands for "until the stream ends".
        const auto length = response.headers.find("content-length");
        // A 304 never has a body, whatever its fields say.
        wanted = head || response.status == 304 ? 0
                      : (length == response.headers.end() ? std::string::npos
                                                          : std::strtoull(length->second.c_str(),
                                                                          nullptr, 10));
      }
    }
    // Tested before any receive, so a response already complete in the buffer is returned without
    // waiting on the socket.
    if (headerEnd != std::string::npos && wanted != std::string::npos &&
        data.size() - (headerEnd + 4) >= wanted) {
      break;
    }
    if (ended) break;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // A closed stream, an error and the five-second timeout all count as the end.
    if (n <= 0) {
      ended = true;
      continue;
    }
    data.append(buffer, std::size_t(n));
  }
  // No complete head came: the partial bytes are dropped, and the status stays 0.
  if (headerEnd == std::string::npos) {
    data.clear();
    return response;
  }
  const std::size_t bodyStart = headerEnd + 4;
  const std::size_t bodyLength = std::min(wanted, data.size() - bodyStart);
  response.body = data.substr(bodyStart, bodyLength);
  // Removes just this response. If two arrived together, the second one remains for the next call.
  data.erase(0, bodyStart + bodyLength);
  return response;
}

bool Connection::closedWithin(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return true;
  // The deadline is fixed once, so data that keeps arriving cannot push it back.
  const auto until = std::chrono::steady_clock::now() + timeout;
  char buffer[65536];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    pollfd polled{fd_, POLLIN, 0};
    const int ready = ::poll(&polled, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // MSG_DONTWAIT keeps this from blocking past the deadline if poll reported data that is not
    // there. Zero bytes means a closed stream, and errors other than the two passing ones count as
    // a reset.
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
}

RawResponse sendRaw(std::uint16_t port, const std::string& request, bool head) {
  Connection connection(port);
  // A server that refuses a request part-way may still have answered it.
  connection.send(request);
  return connection.read(head);
}

RawResponse request(std::uint16_t port, const std::string& method, const std::string& target) {
  return sendRaw(port,
                 method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nConnection: close\r\n\r\n",
                 method == "HEAD");
}

std::string keepAliveGet(std::uint16_t port, const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

}  // namespace previewtest
