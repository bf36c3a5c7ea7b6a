// The preview server over real sockets: what a browser may fetch, and every
// way of reaching past the two served folders.

#include "builder/preview/preview_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using previewtest::request;
using previewtest::sendRaw;

constexpr char kPage[] =
    "<!-- saved from url=(0013)about:internet -->\r\n\r\n<html><title>Zorbly Preview</title>"
    "<body bgcolor=black>\r\n<embed src=\"a.swf\">\r\n</body></html>";
constexpr char kSecret[] = "secret outside the served folders";

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work());
    fs::create_directories(ruffle());
    testsupport::writeText(work() / "page.swf.html", kPage);
    testsupport::writeText(work() / "movie.swf", "FWS movie");
    testsupport::writeText(work() / "blank name.swf", "spaced");
    testsupport::writeText(ruffle() / "ruffle.js", "// loader");
    testsupport::writeText(ruffle() / "core.wasm", "\0asm");
    testsupport::writeText(dir_ / "secret.txt", kSecret);
    fs::create_directories(dir_ / "outside");
    testsupport::writeText(dir_ / "outside" / "secret.txt", kSecret);
    fs::create_symlink(dir_ / "secret.txt", work() / "link.txt");
    fs::create_directory_symlink(dir_ / "outside", work() / "linkdir");
    fs::create_symlink(dir_ / "secret.txt", ruffle() / "link.js");
    ASSERT_TRUE(server_.start({work(), ruffle()}).ok()) << server_.error();
  }

  fs::path work() const { return dir_ / "temp"; }
  fs::path ruffle() const { return dir_ / "ruffle"; }

  testsupport::TempDir dir_{"preview-server"};
  builder::preview::PreviewServer server_;
};

// The listening sockets of this process on `port`, as the kernel lists them
// in /proc/net/tcp and tcp6: "local address:port" in hex, state 0A.
std::vector<std::string> listeningAddresses(std::uint16_t port) {
  std::vector<std::string> found;
  char portHex[8];
  std::snprintf(portHex, sizeof portHex, "%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const auto colon = local.find(':');
      if (state == "0A" && colon != std::string::npos && local.substr(colon + 1) == portHex) {
        found.push_back(local.substr(0, colon));
      }
    }
  }
  return found;
}

TEST_F(ServerTest, ListensOnLoopbackOnly) {
  EXPECT_TRUE(server_.running());
  EXPECT_NE(server_.port(), 0);
  EXPECT_EQ(server_.boundAddress(), "127.0.0.1");
  // The kernel's own table: one listener on this port, 127.0.0.1 (stored
  // little-endian as 0100007F), and none on any other address.
  EXPECT_EQ(listeningAddresses(server_.port()), std::vector<std::string>{"0100007F"});
}

TEST_F(ServerTest, ServesFilesWithTheirTypes) {
  // The player's content-hashed parts are kept by the browser for good;
  // its loader and the work folder's files are asked for again each time.
  const char* immutable = "public, max-age=31536000, immutable";
  struct Case {
    const char* target;
    const char* type;
    const char* caching;
  } cases[] = {
      {"/movie.swf", "application/x-shockwave-flash", "no-cache"},
      {"/page.swf.html", "text/html", "no-cache"},
      {"/_ruffle/ruffle.js", "text/javascript", "no-cache"},
      {"/_ruffle/core.wasm", "application/wasm", immutable},
      {"/blank%20name.swf", "application/x-shockwave-flash", "no-cache"},
  };
  for (const Case& c : cases) {
    auto r = request(server_.port(), "GET", c.target);
    EXPECT_EQ(r.status, 200) << c.target;
    EXPECT_EQ(r.headers["content-type"], c.type) << c.target;
    EXPECT_EQ(r.headers["cache-control"], c.caching) << c.target;
  }
  EXPECT_EQ(request(server_.port(), "GET", "/movie.swf").body, "FWS movie");
}

TEST_F(ServerTest, PageGetsThePlayerWhileTheFileStaysAsWritten) {
  auto r = request(server_.port(), "GET", "/page.swf.html");
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("<script src=\"/_ruffle/ruffle.js\"></script><body bgcolor=black>"),
            std::string::npos)
      << r.body;
  const auto bytes = testsupport::readBytes(work() / "page.swf.html");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kPage);
}

TEST_F(ServerTest, HeadAnnouncesTheLengthWithoutABody) {
  const auto get = request(server_.port(), "GET", "/movie.swf");
  auto head = request(server_.port(), "HEAD", "/movie.swf");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["content-length"], std::to_string(get.body.size()));
  EXPECT_TRUE(head.body.empty());
}

// A browser that kept a file asks again with its tag: the 304 has no body,
// and the connection goes on to the next request.
TEST_F(ServerTest, AKeptFileIsNotSentAgain) {
  const auto first = request(server_.port(), "GET", "/movie.swf");
  ASSERT_EQ(first.status, 200);
  const std::string tag = first.headers.at("etag");
  EXPECT_EQ(first.headers.count("last-modified"), 1u);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server_.port()) + "\r\n";
  previewtest::Connection connection(server_.port());
  ASSERT_TRUE(connection.send("GET /movie.swf HTTP/1.1\r\n" + host + "If-None-Match: " + tag + "\r\n\r\n" +
                              "GET /movie.swf HTTP/1.1\r\n" + host + "If-None-Match: \"old\"\r\n\r\n"));
  auto kept = connection.read();
  EXPECT_EQ(kept.status, 304);
  EXPECT_EQ(kept.headers["etag"], tag);
  EXPECT_EQ(kept.headers.count("content-length"), 0u);
  const auto sent = connection.read();
  EXPECT_EQ(sent.status, 200);
  EXPECT_EQ(sent.body, "FWS movie");
}

TEST_F(ServerTest, RefusesEverythingOutsideTheServedFiles) {
  const std::string absolute = (dir_.path() / "secret.txt").string();
  const std::string targets[] = {
      "/../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E%2Fsecret.txt",
      "/..%2fsecret.txt",
      "/_ruffle/../temp/movie.swf",
      "/_ruffle/%2e%2e/secret.txt",
      "/./movie.swf",
      "//etc/passwd",
      "/etc/passwd",
      absolute,
      "/link.txt",
      "/linkdir/secret.txt",
      "/_ruffle/link.js",
      "/",
      "/_ruffle/",
      "/movie.swf/",
      "/bad%zzescape",
      "/movie.swf%00.html",
      "/..\\secret.txt",
  };
  for (const std::string& target : targets) {
    auto r = request(server_.port(), "GET", target);
    EXPECT_GE(r.status, 400) << target;
    EXPECT_EQ(r.body.find(kSecret), std::string::npos) << target;
  }
}

// What a reader never needs: hidden names at any level (a publish folder
// may be a git checkout) and the work folder's lock file, however asked for.
TEST_F(ServerTest, HiddenNamesAndTheLockFileAreNotFound) {
  fs::create_directories(work() / ".git");
  fs::create_directories(work() / "flash" / ".cache");
  testsupport::writeText(work() / ".git" / "config", kSecret);
  testsupport::writeText(work() / ".env", kSecret);
  testsupport::writeText(work() / "flash" / ".movie.swf.swp", kSecret);
  testsupport::writeText(work() / "flash" / ".cache" / "a.swf", kSecret);
  testsupport::writeText(work() / "flash" / "a.swf", "FWS shown");
  testsupport::writeText(work() / "brixola.lock", kSecret);
  testsupport::writeText(ruffle() / ".npmrc", kSecret);
  const std::string targets[] = {
      "/.git/config",       "/%2Egit/config", "/.env",          "/flash/.movie.swf.swp",
      "/flash/.cache/a.swf", "/brixola.lock",  "/brixola%2elock", "/_ruffle/.npmrc",
  };
  for (const std::string& target : targets) {
    for (const char* method : {"GET", "HEAD"}) {
      auto r = request(server_.port(), method, target);
      EXPECT_EQ(r.status, 404) << method << " " << target;
      EXPECT_EQ(r.body.find(kSecret), std::string::npos) << target;
    }
  }
  // Their neighbours are served.
  EXPECT_EQ(request(server_.port(), "GET", "/flash/a.swf").body, "FWS shown");
}

TEST_F(ServerTest, RefusesAbsoluteFormTargetsOutsideTheFolder) {
  const std::string target = "http://127.0.0.1:" + std::to_string(server_.port()) + "/../secret.txt";
  auto r = request(server_.port(), "GET", target);
  EXPECT_EQ(r.body.find(kSecret), std::string::npos);
  EXPECT_NE(r.status, 200);
}

TEST_F(ServerTest, OnlyGetAndHead) {
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
    const std::string raw = std::string(method) + " /movie.swf HTTP/1.1\r\nHost: 127.0.0.1:" +
                            std::to_string(server_.port()) + "\r\nConnection: close\r\n"
                            "Content-Length: 4\r\n\r\ndata";
    auto r = sendRaw(server_.port(), raw);
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.headers["allow"], "GET, HEAD") << method;
  }
  const auto bytes = testsupport::readBytes(work() / "movie.swf");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "FWS movie");
}

TEST_F(ServerTest, AnswersOnlyToItsOwnName) {
  const std::string port = std::to_string(server_.port());
  struct Case {
    std::string host;
    int status;
  } cases[] = {
      {"127.0.0.1:" + port, 200},
      {"LOCALHOST:" + port, 200},
      {"attacker.example:" + port, 421},
      {"127.0.0.1", 421},
      {"127.0.0.1:1" + port, 421},
      {"", 421},
  };
  for (const Case& c : cases) {
    const std::string raw = "GET /movie.swf HTTP/1.1\r\n" +
                            (c.host.empty() ? std::string() : "Host: " + c.host + "\r\n") +
                            "Connection: close\r\n\r\n";
    auto r = sendRaw(server_.port(), raw);
    EXPECT_EQ(r.status, c.status) << c.host;
    if (c.status != 200) {
      EXPECT_EQ(r.body.find("FWS"), std::string::npos) << c.host;
    }
  }
}

TEST_F(ServerTest, RefusesTwoHostsOrATargetNamingAnotherHost) {
  const std::string own = "127.0.0.1:" + std::to_string(server_.port());
  const std::string heads[] = {
      "GET /movie.swf HTTP/1.1\r\nHost: evil.example\r\nHost: " + own + "\r\n\r\n",
      "GET /movie.swf HTTP/1.1\r\nHost: " + own + "\r\nHost: evil.example\r\n\r\n",
      "GET /movie.swf HTTP/1.1\r\nHost: " + own + "\r\nhost: " + own + "\r\n\r\n",
      "GET http://evil.example/movie.swf HTTP/1.1\r\nHost: " + own + "\r\n\r\n",
      "GET http://evil.example:" + std::to_string(server_.port()) + "/movie.swf HTTP/1.1\r\nHost: " + own +
          "\r\n\r\n",
  };
  for (const std::string& head : heads) {
    auto r = sendRaw(server_.port(), head);
    EXPECT_EQ(r.status, 400) << head;
    EXPECT_EQ(r.body.find("FWS"), std::string::npos) << head;
  }
  auto own_target = sendRaw(server_.port(), "GET http://" + own + "/movie.swf HTTP/1.1\r\nHost: " + own +
                                                "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(own_target.status, 200);
  EXPECT_EQ(own_target.body, "FWS movie");
}

// A local program that can write into the work folder swaps one of its files
// with a link to a file of the user's elsewhere, over and over, while the
// browser asks for it: the outside file must never go out.
TEST_F(ServerTest, ASwapWithALinkNeverServesTheOutsideFile) {
  testsupport::writeText(work() / "swap.txt", "inside");
  const fs::path link = dir_ / "swap-link";
  fs::create_symlink(dir_ / "secret.txt", link);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, (work() / "swap.txt").c_str(), RENAME_EXCHANGE), 0)
        << std::strerror(errno);
  }
  std::atomic<bool> done{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    const fs::path swapped = work() / "swap.txt";
    while (!done && ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, swapped.c_str(), RENAME_EXCHANGE) == 0) {
      ++swaps;
    }
  });
  while (swaps == 0) std::this_thread::yield();
  previewtest::Connection connection(server_.port());
  int served = 0;
  int leaked = 0;
  int failed = 0;
  // At least 4000 requests, and on until both sides of the swap were met.
  for (int i = 0; i < 4000 || ((served == 0 || swaps < 100) && i < 40000); ++i) {
    if (!connection.send(previewtest::keepAliveGet(server_.port(), "/swap.txt"))) {
      ++failed;
      break;
    }
    const auto r = connection.read();
    if (r.status == 200) ++served;
    if (r.status == 0) ++failed;
    if (r.body.find(kSecret) != std::string::npos) ++leaked;
    if (r.status == 0) break;
  }
  done = true;
  swapper.join();
  EXPECT_EQ(leaked, 0);
  EXPECT_EQ(failed, 0);
  EXPECT_GT(served, 0);
  EXPECT_GT(swaps.load(), 100);
}

// How connections end, with a short idle time so that the test need not wait.
class ConnectionLifeTest : public ::testing::Test {
 protected:
  static constexpr std::chrono::milliseconds kIdle{1000};

  void SetUp() override {
    testsupport::writeText(dir_ / "a.swf", "FWS");
  }
  std::uint16_t start(const builder::preview::ServerSettings& settings) {
    server_ = std::make_unique<builder::preview::PreviewServer>(settings);
    EXPECT_TRUE(server_->start({dir_.path(), {}}).ok()) << server_->error();
    return server_->port();
  }

  testsupport::TempDir dir_{"preview-connections"};
  std::unique_ptr<builder::preview::PreviewServer> server_;
};

TEST_F(ConnectionLifeTest, IdleConnectionsAreClosedWithinTheTimeout) {
  builder::preview::ServerSettings settings;
  settings.idleTimeout = kIdle;
  const std::uint16_t port = start(settings);
  const std::string get = previewtest::keepAliveGet(port, "/a.swf");

  previewtest::Connection silent(port);
  previewtest::Connection answered(port);
  ASSERT_TRUE(answered.send(get));
  EXPECT_EQ(answered.read().status, 200);
  // A client that sends a request a byte at a time keeps sending, yet never
  // completes one: its activity must not keep the connection.
  previewtest::Connection trickling(port);
  bool trickleRefused = false;
  for (std::size_t i = 0; i < get.size() - 2 && !trickleRefused; ++i) {
    trickleRefused = !trickling.send(get.substr(i, 1));
    std::this_thread::sleep_for(kIdle / 8);
  }
  EXPECT_TRUE(trickleRefused || trickling.closedWithin(std::chrono::milliseconds(0)));
  EXPECT_TRUE(silent.closedWithin(std::chrono::milliseconds(0)));
  EXPECT_TRUE(answered.closedWithin(std::chrono::milliseconds(0)));

  // Before its idle time a connection stays and is answered.
  previewtest::Connection fresh(port);
  EXPECT_FALSE(fresh.closedWithin(kIdle / 4));
  ASSERT_TRUE(fresh.send(get));
  EXPECT_EQ(fresh.read().status, 200);
  EXPECT_TRUE(fresh.closedWithin(kIdle * 5));
}

TEST_F(ConnectionLifeTest, AConnectionServesRequestAfterRequest) {
  const std::uint16_t port = start({});
  const std::string get = previewtest::keepAliveGet(port, "/a.swf");
  previewtest::Connection connection(port);
  ASSERT_TRUE(connection.send(get));
  EXPECT_EQ(connection.read().body, "FWS");
  // Two requests sent at once are answered in turn.
  ASSERT_TRUE(connection.send(get + previewtest::keepAliveGet(port, "/none.swf")));
  EXPECT_EQ(connection.read().status, 200);
  EXPECT_EQ(connection.read().status, 404);
  ASSERT_TRUE(connection.send(get));
  EXPECT_EQ(connection.read().body, "FWS");
}

// The default idle time is far longer than the waits here: only the end the
// client asked for, or a request the server will not read on from, closes.
TEST_F(ConnectionLifeTest, ClosesRightAfterTheReplyWhenTheRequestEndsTheConnection) {
  const std::uint16_t port = start({});
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {"GET /a.swf HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 200},
      {"HEAD /a.swf HTTP/1.1\r\n" + host + "Connection: Close\r\n\r\n", 200},
      {"GET /a.swf HTTP/1.0\r\n" + host + "\r\n", 200},
      {"POST /a.swf HTTP/1.1\r\n" + host + "Content-Length: 4\r\n\r\ndata", 405},
      {"GET /a.swf HTTP/1.1\r\n" + host + "Host: evil.example\r\n\r\n", 400},
      {"GET /a.swf HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 200},
  };
  for (const Case& c : cases) {
    previewtest::Connection connection(port);
    ASSERT_TRUE(connection.send(c.request));
    EXPECT_EQ(connection.read(c.request.rfind("HEAD", 0) == 0).status, c.status) << c.request;
    EXPECT_TRUE(connection.closedWithin(std::chrono::milliseconds(1000))) << c.request;
  }
}

// After its last reply a connection waits for the client to close it, but
// never the whole idle time: a client that keeps its end open would hold a
// place that long.
TEST(Linger, AtMostTwoSecondsAndNeverLongerThanTheIdleTime) {
  using std::chrono::milliseconds;
  const std::pair<milliseconds, milliseconds> cases[] = {
      {milliseconds(10000), milliseconds(2000)},  // the default idle time
      {milliseconds(3600000), milliseconds(2000)},
      {milliseconds(2001), milliseconds(2000)},
      {milliseconds(2000), milliseconds(2000)},
      {milliseconds(500), milliseconds(500)},
      {milliseconds(0), milliseconds(0)},
  };
  for (const auto& [idle, linger] : cases) EXPECT_EQ(builder::preview::lingerTime(idle), linger) << idle.count();
  EXPECT_EQ(builder::preview::lingerTime(builder::preview::ServerSettings().idleTimeout), milliseconds(2000));
}

TEST_F(ConnectionLifeTest, OversizedHeadsGet431) {
  const std::uint16_t port = start({});
  const std::string line = "GET /a.swf HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  std::string manyFields = line;
  for (int i = 0; i < 200; ++i) manyFields += "X-" + std::to_string(i) + ": v\r\n";
  const std::string heads[] = {
      line + "X-Big: " + std::string(1 << 20, 'a') + "\r\n\r\n",
      manyFields + "\r\n",
      // Without ever ending: the server must not wait for the rest.
      line + "X-Big: " + std::string(1 << 20, 'a'),
  };
  for (const std::string& head : heads) {
    previewtest::Connection connection(port);
    connection.send(head);
    auto r = connection.read();
    EXPECT_EQ(r.status, 431) << head.size();
    EXPECT_EQ(r.headers["connection"], "close");
    EXPECT_TRUE(connection.closedWithin(std::chrono::milliseconds(3000))) << head.size();
  }
}

TEST_F(ConnectionLifeTest, ConnectionsBeyondTheCapAreRefusedAtOnce) {
  builder::preview::ServerSettings settings;
  settings.maxConnections = 4;
  const std::uint16_t port = start(settings);
  const std::string get = previewtest::keepAliveGet(port, "/a.swf");

  // Each of these is answered, so each holds a place at the server.
  std::vector<std::unique_ptr<previewtest::Connection>> held;
  for (std::size_t i = 0; i < settings.maxConnections; ++i) {
    held.push_back(std::make_unique<previewtest::Connection>(port));
    ASSERT_TRUE(held.back()->send(get));
    ASSERT_EQ(held.back()->read().status, 200);
  }
  for (int i = 0; i < 3; ++i) {
    previewtest::Connection excess(port);
    const auto r = excess.read();
    EXPECT_EQ(r.status, 503);
    EXPECT_TRUE(excess.closedWithin(std::chrono::milliseconds(1000)));
  }
  // The connections it keeps are served as before, at once.
  for (const auto& connection : held) {
    ASSERT_TRUE(connection->send(get));
    EXPECT_EQ(connection->read().body, "FWS");
  }
}

// A full server makes room by closing the connection that has waited
// longest for its head, so clients that trickle their heads a byte at a time
// (100 of them, beyond the cap of 64) cannot keep a browser out, nor end the
// browser's connections that rest between requests.
TEST_F(ConnectionLifeTest, TricklingClientsLeaveRequestsAnswered) {
  const builder::preview::ServerSettings settings;  // the cap of 64, the idle time of 10 s
  ASSERT_EQ(settings.maxConnections, 64u);
  const std::uint16_t port = start(settings);
  const std::string get = previewtest::keepAliveGet(port, "/a.swf");

  std::vector<std::unique_ptr<previewtest::Connection>> browser;
  for (int i = 0; i < 4; ++i) {
    browser.push_back(std::make_unique<previewtest::Connection>(port));
    ASSERT_TRUE(browser.back()->send(get));
    ASSERT_EQ(browser.back()->read().status, 200);
  }
  std::vector<std::unique_ptr<previewtest::Connection>> trickling;
  for (int i = 0; i < 100; ++i) {
    trickling.push_back(std::make_unique<previewtest::Connection>(port));
    ASSERT_TRUE(trickling.back()->connected());
    trickling.back()->send(get.substr(0, 1));
  }
  int answered = 0;
  int tries = 0;
  for (std::size_t round = 1; round < 8; ++round) {
    // Each trickler sends its next byte (the server may have closed it).
    for (const auto& t : trickling) t->send(get.substr(round, 1));
    for (int i = 0; i < 3; ++i) {
      ++tries;
      const auto r = request(port, "GET", "/a.swf");
      if (r.status == 200 && r.body == "FWS") ++answered;
    }
    for (const auto& b : browser) {
      ++tries;
      ASSERT_TRUE(b->send(get));
      const auto r = b->read();
      if (r.status == 200 && r.body == "FWS") ++answered;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(answered, tries);
  // At most the cap is kept: the oldest tricklers were closed to make room.
  int closed = 0;
  for (const auto& t : trickling) closed += t->closedWithin(std::chrono::milliseconds(10)) ? 1 : 0;
  EXPECT_GE(closed, 100 - 64 + 4);
}

// Each server counts only its own connections.
TEST(ServerCap, EachServerHasItsOwnPlaces) {
  testsupport::TempDir dir{"preview-caps"};
  testsupport::writeText(dir / "a.swf", "FWS");
  builder::preview::ServerSettings settings;
  settings.maxConnections = 2;
  builder::preview::PreviewServer first(settings);
  builder::preview::PreviewServer second(settings);
  ASSERT_TRUE(first.start({dir.path(), {}}).ok()) << first.error();
  ASSERT_TRUE(second.start({dir.path(), {}}).ok()) << second.error();
  const std::string get = previewtest::keepAliveGet(first.port(), "/a.swf");
  std::vector<std::unique_ptr<previewtest::Connection>> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(std::make_unique<previewtest::Connection>(first.port()));
    ASSERT_TRUE(held.back()->send(get));
    ASSERT_EQ(held.back()->read().status, 200);
  }
  EXPECT_EQ(previewtest::Connection(first.port()).read().status, 503);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(request(second.port(), "GET", "/a.swf").status, 200);
}

TEST(ServerUrl, EncodesEachName) {
  builder::preview::PreviewServer server;
  testsupport::TempDir dir("preview-url");
  ASSERT_TRUE(server.start({dir.path(), {}}).ok());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(server.urlFor("rVBw9s3z3vbgGeaAW71e.swf.html"), base + "/rVBw9s3z3vbgGeaAW71e.swf.html");
  EXPECT_EQ(server.urlFor("sub/a b#?.html"), base + "/sub/a%20b%23%3F.html");
  EXPECT_EQ(server.urlFor("\xE3\x82\xB3\xE3\x83\x9E.html"), base + "/%E3%82%B3%E3%83%9E.html");
}

TEST(ServerPort, EachUserHasAPortOfTheRange) {
  using builder::preview::preferredPort;
  struct Case {
    unsigned uid;
    std::uint16_t port;
  } cases[] = {{0, 20000}, {1000, 21000}, {40000, 60000}, {40001, 20000}, {65534, 45533}, {4294967294u, 39923}};
  for (const auto& c : cases) EXPECT_EQ(preferredPort(c.uid), c.port) << c.uid;
}

TEST(ServerPort, TakesAFreePortWhenItsOwnIsTaken) {
  testsupport::TempDir dir("preview-port");
  const std::uint16_t own = builder::preview::preferredPort(::getuid());
  // Hold the user's port (unless something else already does).
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(own);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // As the server does, so that connections of earlier tests lingering on the
  // port do not keep the test from holding it.
  const int reuse = 1;
  ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  const bool held = ::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(holder, 1) == 0;
  builder::preview::PreviewServer server;
  ASSERT_TRUE(server.start({dir.path(), {}}).ok()) << server.error();
  EXPECT_NE(server.port(), own) << (held ? "held by the test" : "held by another program");
  EXPECT_NE(server.port(), 0);
  ::close(holder);
  // Once free, the next start takes it, unless another test got there first.
  server.stop();
  builder::preview::PreviewServer other;
  ASSERT_TRUE(other.start({dir.path(), {}}).ok());
  ASSERT_TRUE(server.start({dir.path(), {}}).ok());
  EXPECT_NE(server.port(), other.port());
}

TEST(ServerLife, StopsAndStartsAgain) {
  testsupport::TempDir dir("preview-life");
  testsupport::writeText(dir / "a.swf", "x");
  builder::preview::PreviewServer server;
  ASSERT_TRUE(server.start({dir.path(), {}}).ok());
  const auto first = server.port();
  EXPECT_EQ(request(first, "GET", "/a.swf").status, 200);
  server.stop();
  EXPECT_FALSE(server.running());
  EXPECT_EQ(request(first, "GET", "/a.swf").status, 0);
  ASSERT_TRUE(server.start({dir.path(), {}}).ok());
  EXPECT_EQ(request(server.port(), "GET", "/a.swf").status, 200);
}

}  // namespace
