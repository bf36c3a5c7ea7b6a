// The preview server over real sockets: what a browser may fetch, and every
// way of reaching past the two served folders.

#include "builder/preview/preview_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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
    ASSERT_EQ(server_.start({work(), ruffle()}), 0) << server_.error();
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

TEST(ServerUrl, EncodesEachName) {
  builder::preview::PreviewServer server;
  testsupport::TempDir dir("preview-url");
  ASSERT_EQ(server.start({dir.path(), {}}), 0);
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
  const bool held = ::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(holder, 1) == 0;
  builder::preview::PreviewServer server;
  ASSERT_EQ(server.start({dir.path(), {}}), 0) << server.error();
  EXPECT_NE(server.port(), own) << (held ? "held by the test" : "held by another program");
  EXPECT_NE(server.port(), 0);
  ::close(holder);
  // Once free, the next start takes it, unless another test got there first.
  server.stop();
  builder::preview::PreviewServer other;
  ASSERT_EQ(other.start({dir.path(), {}}), 0);
  ASSERT_EQ(server.start({dir.path(), {}}), 0);
  EXPECT_NE(server.port(), other.port());
}

TEST(ServerLife, StopsAndStartsAgain) {
  testsupport::TempDir dir("preview-life");
  testsupport::writeText(dir / "a.swf", "x");
  builder::preview::PreviewServer server;
  ASSERT_EQ(server.start({dir.path(), {}}), 0);
  const auto first = server.port();
  EXPECT_EQ(request(first, "GET", "/a.swf").status, 200);
  server.stop();
  EXPECT_FALSE(server.running());
  EXPECT_EQ(request(first, "GET", "/a.swf").status, 0);
  ASSERT_EQ(server.start({dir.path(), {}}), 0);
  EXPECT_EQ(request(server.port(), "GET", "/a.swf").status, 200);
}

}  // namespace
