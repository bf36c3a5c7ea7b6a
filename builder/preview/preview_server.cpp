#include "builder/preview/preview_server.h"

#include <arpa/inet.h>
#include <csignal>
#include <pthread.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtHttpServer/QAbstractHttpServer>
#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponder>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <future>

namespace builder::preview {
namespace {

Method methodOf(const QHttpServerRequest& request) {
  switch (request.method()) {
    case QHttpServerRequest::Method::Get:
      return Method::Get;
    case QHttpServerRequest::Method::Head:
      return Method::Head;
    default:
      return Method::Other;
  }
}

class FileServer final : public QAbstractHttpServer {
 public:
  explicit FileServer(ServedFolders folders) : folders_(std::move(folders)) {}

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    const Method method = methodOf(request);
    const QByteArray path = request.url().path(QUrl::FullyEncoded).toUtf8();
    QByteArray host;
    for (const auto& [name, value] : request.headers()) {
      if (name.compare("host", Qt::CaseInsensitive) == 0) host = value.trimmed();
    }
    const quint16 port = socket->localPort();
    Reply reply;
    // No exception may unwind through Qt's event loop: a reply that cannot
    // be made (out of memory for a large file) is a server error.
    try {
      reply = isOwnHost(std::string_view(host.constData(), std::size_t(host.size())), port)
                  ? answerRequest(folders_, method,
                                  std::string_view(path.constData(), std::size_t(path.size())))
                  : wrongHost();
    } catch (...) {
      reply = Reply{500, "text/plain", "Internal Server Error\n", {}};
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    if (!reply.contentType.empty()) {
      responder.writeHeader("Content-Type", QByteArray::fromStdString(reply.contentType));
    }
    responder.writeHeader("Content-Length", QByteArray::number(qsizetype(reply.body.size())));
    for (const auto& [name, value] : reply.headers) {
      responder.writeHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    if (method == Method::Head) {
      responder.writeBody(QByteArray());
    } else {
      responder.writeBody(reply.body.data(), qint64(reply.body.size()));
    }
    return true;
  }

  void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

 private:
  ServedFolders folders_;
};

// The address a listening socket is bound to, asked of the socket itself.
std::string socketAddress(qintptr descriptor) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getsockname(int(descriptor), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    return {};
  }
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

struct Started {
  std::uint16_t port = 0;
  std::string address;
  std::string error;
};

}  // namespace

// The server object lives and dies in this thread, so every socket it opens
// belongs to this thread's event loop and not to the busy window thread.
class PreviewServer::Thread final : public QThread {
 public:
  explicit Thread(ServedFolders folders) : folders_(std::move(folders)) {}

  std::future<Started> started() { return started_.get_future(); }

 protected:
  void run() override {
    // Ctrl-C and termination go to the program's own thread, which decides
    // when serving ends (brixola-cli keeps serving until interrupted).
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);

    Started result;
    {
      FileServer server(folders_);
      // The user's own port first, so that a later preview has the same
      // origin and the browser's caches serve the player again; a port
      // taken is no error worth a warning, so the socket is our own.
      const QHostAddress loopback(QHostAddress::LocalHost);
      for (quint16 port : {preferredPort(::getuid()), quint16(0)}) {
        auto* socket = new QTcpServer(&server);
        if (socket->listen(loopback, port)) {
          server.bind(socket);
          result.port = socket->serverPort();
          break;
        }
        delete socket;
      }
      if (result.port == 0) {
        result.error = "cannot listen on 127.0.0.1";
      } else {
        const auto listeners = server.servers();
        result.address = listeners.isEmpty() ? std::string()
                                             : socketAddress(listeners.front()->socketDescriptor());
      }
      const bool ok = result.port != 0;
      started_.set_value(std::move(result));
      if (ok) exec();
    }
  }

 private:
  ServedFolders folders_;
  std::promise<Started> started_;
};

std::uint16_t preferredPort(unsigned userId) {
  return static_cast<std::uint16_t>(kFirstPreferredPort + userId % (kLastPreferredPort - kFirstPreferredPort + 1));
}

PreviewServer::PreviewServer() = default;

PreviewServer::~PreviewServer() { stop(); }

int PreviewServer::start(const ServedFolders& folders) {
  try {
    return startServing(folders);
  } catch (const std::exception& e) {
    stop();
    error_ = e.what();
    return -1;
  }
}

int PreviewServer::startServing(const ServedFolders& folders) {
  stop();
  if (!QCoreApplication::instance()) {
    error_ = "no Qt application object";
    return -1;
  }
  folders_ = folders;
  thread_ = std::make_unique<Thread>(folders);
  auto started = thread_->started();
  thread_->start();
  Started result = started.get();
  if (result.port == 0 || result.address.empty()) {
    error_ = result.error.empty() ? "cannot read the listening address" : result.error;
    stop();
    return -1;
  }
  port_ = result.port;
  boundAddress_ = std::move(result.address);
  error_.clear();
  return 0;
}

void PreviewServer::stop() {
  if (thread_) {
    thread_->quit();
    thread_->wait();
    thread_.reset();
  }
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
