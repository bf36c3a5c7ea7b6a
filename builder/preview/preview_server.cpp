#include "builder/preview/preview_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace builder::preview {
namespace {

using Clock = std::chrono::steady_clock;

// The most a reply waits for a client to go away after the server has said
// its last word, reading and dropping what the client still sends (so that
// the client's kernel does not discard the reply on a reset).
constexpr std::chrono::milliseconds kMaxLinger{2000};
constexpr std::size_t kChunk = 64 * 1024;

class Socket {
 public:
  explicit Socket(int descriptor = -1) : fd_(descriptor) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

struct Connection {
  enum class State {
    Reading,   // waiting for a complete request head
    Writing,   // sending a reply
    Lingering  // said its last word; waits for the client to close
  };

  Connection(int descriptor, Clock::time_point now, Clock::time_point until)
      : socket(descriptor), deadline(until), waitingSince(now) {}

  // Waiting for a request it has not had whole: a fresh connection, or one
  // with part of its next head in. An idle connection between requests is
  // not one.
  bool waitingForAHead() const { return state == State::Reading && (requests == 0 || !in.empty()); }

  Socket socket;
  State state = State::Reading;
  Clock::time_point deadline;
  Clock::time_point waitingSince;  // accepted, or the end of the last reply
  std::size_t requests = 0;        // heads read whole
  bool closed = false;
  bool keepAlive = true;
  std::string in;  // received and not yet answered
  std::string out;
  std::size_t outSent = 0;
  ServedFile file;  // the rest of the body, read as it is sent
  std::uint64_t fileOffset = 0;
  std::uint64_t fileLeft = 0;
};

// The address a listening socket is bound to, asked of the socket itself.
std::string socketAddress(int descriptor) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET) {
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(&storage);
    if (!::inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text)) return {};
  } else if (storage.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    if (!::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) return {};
  } else {
    return {};
  }
  return text;
}

std::uint16_t socketPort(int descriptor) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// One thread waits on every socket with poll(): the listening one, each
// connection, and an eventfd by which stop() ends it.
class PreviewServer::Loop {
 public:
  Loop(int listener, ServedFolders folders, const ServerSettings& settings, std::uint16_t port)
      : listener_(listener), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        folders_(std::move(folders)), settings_(settings), port_(port) {
    if (wake_.fd() < 0) throw std::runtime_error(systemError("eventfd"));
    // Ctrl-C, termination and a closed terminal go to the program's own thread, which decides
    // when serving ends (brixola-cli keeps serving until interrupted); a
    // client gone away shows as an error of send(), not as a signal.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    try {
      thread_ = std::thread([this] { run(); });
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  ~Loop() {
    const std::uint64_t one = 1;
    while (::write(wake_.fd(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }

  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

 private:
  void run();
  void acceptAll(Clock::time_point now);
  void refuseAtOnce(int descriptor) const;
  bool makeRoom();
  void receive(Connection& c);
  void answerWaiting(Connection& c, Clock::time_point now);
  void startReply(Connection& c, Reply reply, Method method, bool keepAlive, Clock::time_point now);
  void sendSome(Connection& c, Clock::time_point now);
  static void close(Connection& c) { c.closed = true; }

  Socket listener_;
  Socket wake_;
  ServedFolders folders_;
  ServerSettings settings_;
  std::uint16_t port_;
  std::vector<std::unique_ptr<Connection>> connections_;
  Clock::time_point acceptPausedUntil_{};
  std::thread thread_;
};

void PreviewServer::Loop::run() {
  std::vector<pollfd> polled;
  while (true) {
    Clock::time_point now = Clock::now();
    polled.clear();
    polled.push_back({wake_.fd(), POLLIN, 0});
    const bool accepting = now >= acceptPausedUntil_;
    polled.push_back({accepting ? listener_.fd() : -1, POLLIN, 0});
    Clock::time_point next = accepting ? Clock::time_point::max() : acceptPausedUntil_;
    for (const auto& c : connections_) {
      const short events = c->state == Connection::State::Writing ? POLLOUT : POLLIN;
      polled.push_back({c->socket.fd(), events, 0});
      next = std::min(next, c->deadline);
    }
    int timeout = -1;
    if (next != Clock::time_point::max()) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
      timeout = int(std::clamp<long long>(wait, 0, 60'000));
    }
    if (::poll(polled.data(), polled.size(), timeout) < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    if (polled[0].revents != 0) break;

    now = Clock::now();
    const std::size_t count = connections_.size();
    for (std::size_t i = 0; i < count; ++i) {
      Connection& c = *connections_[i];
      const short revents = polled[i + 2].revents;
      if (revents == 0) continue;
      if (c.state == Connection::State::Writing) {
        sendSome(c, now);
      } else {
        receive(c);
      }
      if (!c.closed && c.state == Connection::State::Reading) answerWaiting(c, now);
    }
    for (const auto& c : connections_) {
      if (c->deadline <= now) close(*c);
    }
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [](const auto& c) { return c->closed; }),
                       connections_.end());
    // Accepted after the closed ones are gone, so a place just freed is free.
    if (polled[1].revents != 0) acceptAll(now);
  }
  connections_.clear();
}

void PreviewServer::Loop::acceptAll(Clock::time_point now) {
  while (true) {
    const int descriptor = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (descriptor < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: the listener would wake poll at once again.
        acceptPausedUntil_ = now + std::chrono::milliseconds(100);
      }
      return;
    }
    if (connections_.size() >= settings_.maxConnections && !makeRoom()) {
      refuseAtOnce(descriptor);
      continue;
    }
    connections_.push_back(std::make_unique<Connection>(descriptor, now, now + settings_.idleTimeout));
  }
}

// A full server closes the connection that has waited longest for a head it
// has not had whole: clients that trickle their heads (or send nothing) then
// cannot hold every place, while connections that are being answered, or
// rest between a browser's requests, stay. False when none is waiting so.
bool PreviewServer::Loop::makeRoom() {
  Connection* oldest = nullptr;
  for (const auto& c : connections_) {
    if (c->closed || !c->waitingForAHead()) continue;
    if (!oldest || c->waitingSince < oldest->waitingSince) oldest = c.get();
  }
  if (!oldest) return false;
  // Closed here, not only marked: the place is taken again at once.
  connections_.erase(std::find_if(connections_.begin(), connections_.end(),
                                  [oldest](const auto& c) { return c.get() == oldest; }));
  return true;
}

void PreviewServer::Loop::refuseAtOnce(int descriptor) const {
  Socket socket(descriptor);
  Reply reply = refusal(503);
  reply.headers.emplace_back("Retry-After", "1");
  const std::string bytes = responseHead(reply, false) + reply.body;
  // A fresh socket's buffer takes this whole; what does not fit is lost.
  (void)::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void PreviewServer::Loop::receive(Connection& c) {
  char buffer[16 * 1024];
  // A lingering client's bytes are dropped, a few buffers at a time so that
  // it cannot keep the loop to itself.
  for (int round = 0; round < 8; ++round) {
    const ssize_t n = ::recv(c.socket.fd(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      close(c);
      return;
    }
    if (c.state == Connection::State::Reading) {
      c.in.append(buffer, std::size_t(n));
      return;
    }
  }
}

void PreviewServer::Loop::answerWaiting(Connection& c, Clock::time_point now) {
  while (!c.closed && c.state == Connection::State::Reading) {
    // Blank lines before a request line are allowed and mean nothing.
    const std::size_t start = c.in.find_first_not_of("\r\n");
    c.in.erase(0, start == std::string::npos ? c.in.size() : start);
    const std::size_t length = headLength(c.in);
    if (length == 0) {
      if (c.in.size() > settings_.head.maxBytes) startReply(c, refusal(431), Method::Other, false, now);
      return;
    }
    const RequestHead head = parseRequestHead(std::string_view(c.in).substr(0, length), settings_.head);
    c.in.erase(0, length);
    ++c.requests;
    Reply reply;
    // No exception may end the serving thread: a reply that cannot be
    // made (out of memory for a large page) is a server error.
    try {
      reply = answerHead(head, folders_, port_);
    } catch (...) {
      reply = refusal(500);
    }
    // The connection cannot go on after a body it will not read, or after
    // a head it could not make sense of.
    const bool keepAlive = head.keepAlive && !head.hasBody && head.refusal == 0 && reply.status != 400;
    startReply(c, std::move(reply), head.method, keepAlive, now);
  }
}

void PreviewServer::Loop::startReply(Connection& c, Reply reply, Method method, bool keepAlive,
                                     Clock::time_point now) {
  c.out = responseHead(reply, keepAlive);
  c.outSent = 0;
  if (method != Method::Head) {
    if (reply.file) {
      c.fileLeft = reply.file.size();
      c.fileOffset = 0;
      c.file = std::move(reply.file);
    } else {
      c.out += reply.body;
    }
  }
  c.keepAlive = keepAlive;
  c.state = Connection::State::Writing;
  c.deadline = now + settings_.idleTimeout;
  sendSome(c, now);
}

void PreviewServer::Loop::sendSome(Connection& c, Clock::time_point now) {
  while (true) {
    if (c.outSent == c.out.size()) {
      c.out.clear();
      c.outSent = 0;
      if (c.fileLeft == 0) break;
      const std::size_t chunk = std::size_t(std::min<std::uint64_t>(c.fileLeft, kChunk));
      c.out.resize(chunk);
      const ssize_t n = ::pread(c.file.descriptor(), c.out.data(), chunk, off_t(c.fileOffset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The file shrank since it was opened: the announced length cannot
        // be kept, and only closing tells the client the body is cut short.
        close(c);
        return;
      }
      c.out.resize(std::size_t(n));
      c.fileOffset += std::uint64_t(n);
      c.fileLeft -= std::uint64_t(n);
    }
    const ssize_t n = ::send(c.socket.fd(), c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
    if (n > 0) {
      c.outSent += std::size_t(n);
      c.deadline = now + settings_.idleTimeout;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    close(c);
    return;
  }

  // The whole reply is out.
  c.file = ServedFile();
  if (c.keepAlive) {
    c.state = Connection::State::Reading;
    c.waitingSince = now;
    c.deadline = now + settings_.idleTimeout;
    return;
  }
  ::shutdown(c.socket.fd(), SHUT_WR);
  c.in.clear();
  c.state = Connection::State::Lingering;
  c.deadline = now + lingerTime(settings_.idleTimeout);
}

std::chrono::milliseconds lingerTime(std::chrono::milliseconds idleTimeout) {
  return std::min<std::chrono::milliseconds>(idleTimeout, kMaxLinger);
}

std::uint16_t preferredPort(unsigned userId) {
  return static_cast<std::uint16_t>(kFirstPreferredPort + userId % (kLastPreferredPort - kFirstPreferredPort + 1));
}

PreviewServer::PreviewServer() = default;

PreviewServer::PreviewServer(const ServerSettings& settings) : settings_(settings) {}

PreviewServer::~PreviewServer() { stop(); }

Status PreviewServer::start(const ServedFolders& folders) {
  stop();
  folders_ = folders;
  const auto fail = [this](std::string why) {
    error_ = why;
    return Status::failure(std::move(why));
  };
  Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (listener.fd() < 0) {
    return fail(systemError("cannot open a socket"));
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The user's own port first, so that a later preview has the same origin
  // and the browser's caches serve the player again (SO_REUSEADDR lets a new
  // start take it while the last one's connections linger); a free port
  // when another program has it.
  const int reuse = 1;
  ::setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  address.sin_port = htons(preferredPort(::getuid()));
  bool taken = ::bind(listener.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!taken) {
    address.sin_port = 0;
    taken = ::bind(listener.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  if (!taken || ::listen(listener.fd(), SOMAXCONN) != 0) {
    return fail(systemError("cannot listen on 127.0.0.1"));
  }
  const std::uint16_t port = socketPort(listener.fd());
  std::string bound = socketAddress(listener.fd());
  if (port == 0 || bound.empty()) {
    return fail("cannot read the listening address");
  }
  try {
    loop_ = std::make_unique<Loop>(listener.release(), folders, settings_, port);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  port_ = port;
  boundAddress_ = std::move(bound);
  error_.clear();
  return {};
}

void PreviewServer::stop() {
  loop_.reset();
  port_ = 0;
  boundAddress_.clear();
}

std::string PreviewServer::urlFor(std::string_view relativePath) const {
  std::string url = "http://127.0.0.1:" + std::to_string(port_);
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relativePath.find('/', start);
    url += '/';
    url += encodePathName(relativePath.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return url;
}

std::string encodePathName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                       u == '-' || u == '.' || u == '_' || u == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

}  // namespace builder::preview
