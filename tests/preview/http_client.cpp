#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace previewtest {
namespace {

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

RawResponse sendRaw(std::uint16_t port, const std::string& request, bool head) {
  RawResponse response;
  Socket socket;
  if (socket.fd() < 0) return response;
  timeval timeout{5, 0};
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return response;
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return response;
    sent += std::size_t(n);
  }

  std::string data;
  std::size_t headerEnd = std::string::npos;
  std::size_t wanted = std::string::npos;
  char buffer[65536];
  while (true) {
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        std::size_t lineStart = data.find("\r\n") + 2;
        response.status = std::atoi(data.c_str() + data.find(' ') + 1);
        while (lineStart < headerEnd) {
          const std::size_t lineEnd = data.find("\r\n", lineStart);
          const std::string line = data.substr(lineStart, lineEnd - lineStart);
          const std::size_t colon = line.find(':');
          if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            response.headers[lower(line.substr(0, colon))] = value;
          }
          lineStart = lineEnd + 2;
        }
        const auto length = response.headers.find("content-length");
        wanted = head ? 0
                      : (length == response.headers.end() ? std::string::npos
                                                          : std::strtoull(length->second.c_str(),
                                                                          nullptr, 10));
      }
    }
    if (headerEnd != std::string::npos && wanted != std::string::npos &&
        data.size() - (headerEnd + 4) >= wanted) {
      break;
    }
    const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, std::size_t(n));
  }
  if (headerEnd != std::string::npos) {
    response.body = data.substr(headerEnd + 4);
    if (wanted != std::string::npos && response.body.size() > wanted) response.body.resize(wanted);
  }
  return response;
}

RawResponse request(std::uint16_t port, const std::string& method, const std::string& target) {
  return sendRaw(port,
                 method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nConnection: close\r\n\r\n",
                 method == "HEAD");
}

}  // namespace previewtest
