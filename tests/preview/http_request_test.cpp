// Reading a request head, and whom the answer goes to, without a network.

#include "builder/preview/http_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "builder/preview/reply.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using builder::preview::HeadLimits;
using builder::preview::Method;
using builder::preview::parseRequestHead;

// The length counts the blank line itself: 14 + 2 for the request line, 7 + 2 for the Host line
// and 2 more make 27. With bare line feeds it is 14 + 1 + 7 + 1 + 1 = 24. Zero means the head is
// not complete yet, as when the last line feed is still to come.
TEST(HeadLength, EndsAtTheFirstBlankLine) {
  struct Case {
    std::string received;
    std::size_t length;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: h\r\n\r\nGET /next", 27},
      {"GET / HTTP/1.1\nHost: h\n\n", 24},
      {"GET / HTTP/1.1\r\nHost: h\r\n", 0},
      {"GET / HTTP/1.1\r\nHost: h\r\n\r", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(builder::preview::headLength(c.received), c.length) << c.received;
}

TEST(ParseRequestHead, ReadsWhatTheServerNeeds) {
  // The path loses its query and fragment but keeps its percent signs undecoded. Methods are
  // case-sensitive, so "get" is Other, while field names, the Connection option and the "HTTP"
  // scheme are not. HTTP/1.1 keeps the connection unless told to close; 1.0 does not. A full URL
  // fills authority, and one without a path asks for "/". Repeated Host fields are all kept for a
  // later check, and a missing one is no refusal here. A length of "00" given twice agrees with
  // itself and means no body.
  struct Case {
    std::string head;
    int refusal;
    Method method;
    std::string path;
    std::string authority;
    std::vector<std::string> hosts;
    bool keepAlive;
    bool hasBody;
  } cases[] = {
      {"GET /a.swf HTTP/1.1\r\nHost:  h:1 \r\n\r\n", 0, Method::Get, "/a.swf", "", {"h:1"}, true, false},
      {"HEAD /a%20b.swf?x=1#f HTTP/1.1\r\nHost: h\r\n\r\n", 0, Method::Head, "/a%20b.swf", "", {"h"}, true, false},
      {"GET /a HTTP/1.1\nHost: h\n\n", 0, Method::Get, "/a", "", {"h"}, true, false},
      {"get /a HTTP/1.1\r\n\r\n", 0, Method::Other, "/a", "", {}, true, false},
      {"DELETE /a HTTP/1.1\r\n\r\n", 0, Method::Other, "/a", "", {}, true, false},
      {"GET /a HTTP/1.0\r\n\r\n", 0, Method::Get, "/a", "", {}, false, false},
      {"GET /a HTTP/1.1\r\nConnection: keep-alive, Close\r\n\r\n", 0, Method::Get, "/a", "", {}, false, false},
      {"GET /a HTTP/1.1\r\nhost: one\r\nHOST: two\r\n\r\n", 0, Method::Get, "/a", "", {"one", "two"}, true, false},
      {"GET http://127.0.0.1:5/a.swf?q HTTP/1.1\r\n\r\n", 0, Method::Get, "/a.swf", "127.0.0.1:5", {}, true, false},
      {"GET HTTP://evil.example HTTP/1.1\r\n\r\n", 0, Method::Get, "/", "evil.example", {}, true, false},
      {"POST /a HTTP/1.1\r\nContent-Length: 4\r\n\r\n", 0, Method::Other, "/a", "", {}, true, true},
      {"GET /a HTTP/1.1\r\nContent-Length: 00\r\nContent-Length: 00\r\n\r\n", 0, Method::Get, "/a", "", {}, true, false},
      {"GET /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 0, Method::Get, "/a", "", {}, true, true},
  };
  for (const Case& c : cases) {
    const auto head = parseRequestHead(c.head, HeadLimits{});
    EXPECT_EQ(head.refusal, c.refusal) << c.head;
    EXPECT_EQ(head.method, c.method) << c.head;
    EXPECT_EQ(head.path, c.path) << c.head;
    EXPECT_EQ(head.authority, c.authority) << c.head;
    // The table has no column for this: only the cases with a full URL as their target expect an
    // authority, so one follows from the other.
    EXPECT_EQ(head.absoluteForm, !c.authority.empty()) << c.head;
    EXPECT_EQ(head.hosts, c.hosts) << c.head;
    EXPECT_EQ(head.keepAlive, c.keepAlive) << c.head;
    EXPECT_EQ(head.hasBody, c.hasBody) << c.head;
  }
}

TEST(ParseRequestHead, RefusesHeadsThatCouldBeReadTwoWays) {
  // Small limits, so that short inputs can pass them: 256 for the size of the head and 4 for the
  // number of fields.
  const HeadLimits limits{256, 4};
  std::string manyFields = "GET /a HTTP/1.1\r\n";
  // Five fields make one too many. The whole head is only 17 + 5 * 8 + 2 = 59 bytes, so its 431
  // comes from the number of fields and not from the size, which the case with 300 letters covers.
  for (int i = 0; i < 5; ++i) manyFields += "X-" + std::to_string(i) + ": v\r\n";
  manyFields += "\r\n";
  // Anything that two readers could split differently is refused with 400 rather than repaired:
  // extra spaces, a space before the colon, folded lines, a lone carriage return, a NUL, or
  // lengths that disagree. A well-formed version that is not served gets 505 instead, while the
  // incomplete "HTTP/1" is plainly malformed.
  struct Case {
    std::string head;
    int refusal;
  } cases[] = {
      {"GET * HTTP/1.1\r\n\r\n", 400},
      {"GET evil.example:80 HTTP/1.1\r\n\r\n", 400},
      {"GET https://h/a HTTP/1.1\r\n\r\n", 400},
      {"GET a.swf HTTP/1.1\r\n\r\n", 400},
      {"GET  /a HTTP/1.1\r\n\r\n", 400},
      {"GET /a b HTTP/1.1\r\n\r\n", 400},
      {"GET /a\r\n\r\n", 400},
      {"GET /a HTTP/1\r\n\r\n", 400},
      {"GET /a HTTP/2.0\r\n\r\n", 505},
      {"G(T /a HTTP/1.1\r\n\r\n", 400},
      {"GET /a HTTP/1.1\r\nHost : h\r\n\r\n", 400},
      {"GET /a HTTP/1.1\r\nHost: h\r\n folded\r\n\r\n", 400},
      {"GET /a HTTP/1.1\r\nX: a\rb\r\n\r\n", 400},
      {std::string("GET /a HTTP/1.1\r\nX: a\0b\r\n\r\n", 28), 400},
      {"GET /a HTTP/1.1\r\nno colon\r\n\r\n", 400},
      {"GET /a HTTP/1.1\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\n", 400},
      {"GET /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"GET /a HTTP/1.1\r\nContent-Length: 1 2\r\n\r\n", 400},
      {manyFields, 431},
      {"GET /a HTTP/1.1\r\nX: " + std::string(300, 'v') + "\r\n\r\n", 431},
  };
  for (const Case& c : cases) EXPECT_EQ(parseRequestHead(c.head, limits).refusal, c.refusal) << c.head;
}

TEST(ParseRequestHead, KeepsTheConditionsAsOneListEach) {
  using Field = std::optional<std::string>;
  // An absent field is nullopt but an empty one is "", and the two must stay apart. Repeated
  // fields are joined with a comma and a space in the order they came, so W/"a", "b" followed by
  // "c" reads as one list of three; blanks around each value are trimmed first.
  struct Case {
    std::string fields;
    Field ifNoneMatch;
    Field ifModifiedSince;
  } cases[] = {
      {"", std::nullopt, std::nullopt},
      {"If-None-Match: \"a\"\r\n", "\"a\"", std::nullopt},
      {"if-none-match:  W/\"a\", \"b\" \r\nIF-NONE-MATCH: \"c\"\r\n", "W/\"a\", \"b\", \"c\"", std::nullopt},
      {"If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n", std::nullopt, "Sun, 06 Nov 1994 08:49:37 GMT"},
      // Two dates make one value that is no date, and so is ignored.
      {"If-Modified-Since: x\r\nIf-Modified-Since: y\r\n", std::nullopt, "x, y"},
      {"If-Modified-Since:\r\nIf-None-Match: *\r\n", "*", ""},
  };
  for (const Case& c : cases) {
    // Each entry in the table brings its own line end, so the final one here makes the blank line
    // that closes the head, even when there are no extra fields.
    const auto head = parseRequestHead("GET /a HTTP/1.1\r\nHost: h\r\n" + c.fields + "\r\n", HeadLimits{});
    EXPECT_EQ(head.refusal, 0) << c.fields;
    EXPECT_EQ(head.conditions.ifNoneMatch, c.ifNoneMatch) << c.fields;
    EXPECT_EQ(head.conditions.ifModifiedSince, c.ifModifiedSince) << c.fields;
  }
}

// Whom a request is for is settled before what it asks for.
TEST(AnswerHead, OneOwnHostBeforeAnythingElse) {
  testsupport::TempDir dir("preview-answer");
  testsupport::writeText(dir / "a.swf", "FWS");
  // Only a.swf exists here, and no player folder is given.
  const builder::preview::ServedFolders folders{dir.path(), {}};
  // Nothing listens on this port: it is just the number that the request's host must name.
  constexpr std::uint16_t kPort = 4711;
  // Cases that break two rules pin down the order. Version 2.0 with two hosts gives 505, so a
  // refusal by the parser comes first. Two Host fields, even equal ones, or a full URL naming
  // another host give 400, also for a POST, so this comes before the method. A single foreign or
  // missing Host gives 421. Only then does the method give 405, and last the missing file 404. A
  // user part before the "@" does not pass as the server's own host.
  struct Case {
    std::string head;
    int status;
  } cases[] = {
      {"GET /a.swf HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n", 200},
      {"GET http://localhost:4711/a.swf HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n", 200},
      {"GET /a.swf HTTP/1.1\r\nHost: evil.example\r\nHost: 127.0.0.1:4711\r\n\r\n", 400},
      {"GET /a.swf HTTP/1.1\r\nHost: 127.0.0.1:4711\r\nHost: 127.0.0.1:4711\r\n\r\n", 400},
      {"POST /a.swf HTTP/1.1\r\nHost: evil.example\r\nHost: 127.0.0.1:4711\r\n\r\n", 400},
      {"GET /a.swf HTTP/2.0\r\nHost: a\r\nHost: b\r\n\r\n", 505},
      {"GET http://evil.example/a.swf HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n", 400},
      {"GET http://evil.example@127.0.0.1:4711/a.swf HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n", 400},
      {"POST http://evil.example/a.swf HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n", 400},
      {"GET /a.swf HTTP/1.1\r\nHost: evil.example:4711\r\n\r\n", 421},
      {"GET /a.swf HTTP/1.1\r\n\r\n", 421},
      {"POST /a.swf HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n", 405},
      {"GET /b.swf HTTP/1.1\r\nHost: 127.0.0.1:4711\r\n\r\n", 404},
  };
  for (const Case& c : cases) {
    const auto head = parseRequestHead(c.head, HeadLimits{});
    const auto reply = builder::preview::answerHead(head, folders, kPort);
    EXPECT_EQ(reply.status, c.status) << c.head;
    // Only a 200 may carry a file; a refusal that did would hand out the content along with the
    // error.
    EXPECT_EQ(bool(reply.file), c.status == 200) << c.head;
  }
}

// The second argument tells whether the connection stays open; false adds "Connection: close" at
// the end. Extra fields such as Allow follow Content-Length in the order they were added. The
// lengths are one more than the reason phrase: 18 + 1 = 19 for 405 and 31 + 1 = 32 for 431.
TEST(ResponseHead, AnnouncesTheLengthAndTheEnd) {
  builder::preview::Reply reply = builder::preview::refusal(405);
  reply.headers.emplace_back("Allow", "GET, HEAD");
  EXPECT_EQ(builder::preview::responseHead(reply, true),
            "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain\r\nContent-Length: 19\r\n"
            "Allow: GET, HEAD\r\n\r\n");
  EXPECT_EQ(builder::preview::responseHead(builder::preview::refusal(431), false),
            "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain\r\n"
            "Content-Length: 32\r\nConnection: close\r\n\r\n");
  // A 304 has no body, and announces none.
  builder::preview::Reply notModified;
  // Built by hand rather than with refusal(), as this reply has neither a content type nor a body.
  // The exact comparison below also shows that no Content-Type line slips in for an empty one.
  notModified.status = 304;
  notModified.headers.emplace_back("ETag", "\"1-2-3\"");
  EXPECT_EQ(builder::preview::responseHead(notModified, true), "HTTP/1.1 304 Not Modified\r\nETag: \"1-2-3\"\r\n\r\n");
}

}  // namespace
