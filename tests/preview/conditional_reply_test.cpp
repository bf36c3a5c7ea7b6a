// What the server answers a browser that kept a copy, and how long it may
// keep one, without a network.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "builder/preview/reply.h"
#include "builder/preview/validators.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using builder::preview::Conditions;
using builder::preview::Method;
using builder::preview::Reply;

// Sun, 06 Nov 1994 08:49:37 GMT, and a few nanoseconds.
constexpr std::int64_t kModified = 784111777;
// The part below a second is not zero, so a test can move the file's time by one nanosecond and
// leave its HTTP date, which counts whole seconds, the same.
constexpr long kModifiedNs = 123456789;
// One day (86400 seconds) after the file's time. Handing this fixed clock to answerRequest makes
// the Date field an exact string, Mon, 07 Nov 1994 08:49:37 GMT, whenever the test runs.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(kModified + 86400));

std::string header(const Reply& reply, const std::string& name) {
  for (const auto& [n, v] : reply.headers) {
    if (n == name) return v;
  }
  return "<none>";
}

// A reply either names a file to be read or holds its body in memory; this reads whichever
// applies, so tests can compare bodies without knowing which kind they got.
std::string bodyOf(const Reply& reply) {
  if (!reply.file) return reply.body;
  return builder::preview::readServedFile(reply.file).value_or("<unreadable>");
}

// Sets access and modification time alike. The ASSERT leaves only this helper when it fails: the
// calling test is marked as failed but runs on.
void setModified(const fs::path& file, std::int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// Each test gets its own fixture object, and so its own folder tree with comic.json at a known
// time. A test may therefore rewrite files or change their times without disturbing the others.
class ConditionalReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "pub" / "web" / "pages");
    fs::create_directories(dir_ / "pub" / "flash");
    fs::create_directories(dir_ / "ruffle");
    testsupport::writeText(dir_ / "pub" / "web" / "comic.json", "{}");
    setModified(dir_ / "pub" / "web" / "comic.json", kModified, kModifiedNs);
  }
  builder::preview::ServedFolders folders() const { return {dir_ / "pub", dir_ / "ruffle", "flash"}; }
  // Calls the reply code directly with the fixed clock. By default it is a plain GET without
  // conditions, so a test spells out only what differs from that.
  Reply get(std::string_view path, const Conditions& conditions = {}, Method method = Method::Get) const {
    return builder::preview::answerRequest(folders(), method, path, conditions, kNow);
  }

  testsupport::TempDir dir_{"preview-conditional"};
};

TEST_F(ConditionalReplyTest, AFileCarriesItsValidators) {
  const Reply reply = get("/web/comic.json");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(bodyOf(reply), "{}");
  EXPECT_EQ(header(reply, "Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(header(reply, "Date"), "Mon, 07 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(header(reply, "Cache-Control"), "no-cache");
  const std::string tag = header(reply, "ETag");
  // More than two characters means there is something between the quotes; an empty pair "" would
  // not tell one file from another.
  EXPECT_TRUE(tag.size() > 2 && tag.front() == '"' && tag.back() == '"') << tag;
  EXPECT_EQ(header(get("/web/comic.json"), "ETag"), tag) << "the same file, the same tag";
}

TEST_F(ConditionalReplyTest, ABrowserThatHasTheFileGetsNoBody) {
  const Reply first = get("/web/comic.json");
  const std::string tag = header(first, "ETag");
  const std::string lastModified = header(first, "Last-Modified");
  // One second before the file's time, 08:49:36: a copy of that age is out of date, so the file
  // must be sent with a 200.
  const std::string earlier = builder::preview::httpDate(kModified - 1);
  // A tag matches alone, in a list, marked weak, or as "*". When a tag is given it decides alone:
  // the last case has the right date but a wrong tag, and still gets a 200. A date that is not in
  // the exact HTTP form, here with a one-digit day, is ignored, which also gives the whole file.
  struct Case {
    const char* what;
    Method method;
    Conditions conditions;
    int status;
  } cases[] = {
      {"no condition", Method::Get, {}, 200},
      {"its tag", Method::Get, {tag, std::nullopt}, 304},
      {"its tag, HEAD", Method::Head, {tag, std::nullopt}, 304},
      {"its tag marked weak", Method::Get, {"W/" + tag, std::nullopt}, 304},
      {"its tag in a list", Method::Get, {"\"old\", " + tag, std::nullopt}, 304},
      {"any tag", Method::Get, {"*", std::nullopt}, 304},
      {"another tag", Method::Get, {"\"old\"", std::nullopt}, 200},
      {"its date", Method::Get, {std::nullopt, lastModified}, 304},
      {"its date, HEAD", Method::Head, {std::nullopt, lastModified}, 304},
      {"an earlier date", Method::Get, {std::nullopt, earlier}, 200},
      {"a malformed date", Method::Get, {std::nullopt, "Sun, 6 Nov 1994 08:49:37 GMT"}, 200},
      {"another tag with its date", Method::Get, {"\"old\"", lastModified}, 200},
  };
  for (const Case& c : cases) {
    const Reply reply = get("/web/comic.json", c.conditions, c.method);
    EXPECT_EQ(reply.status, c.status) << c.what;
    // A 304 carries what a 200 would have said of the file, and no body.
    EXPECT_EQ(header(reply, "ETag"), tag) << c.what;
    EXPECT_EQ(header(reply, "Last-Modified"), lastModified) << c.what;
    EXPECT_EQ(header(reply, "Cache-Control"), "no-cache") << c.what;
    // A 304 must leave out Content-Length altogether, not just send zero, as a length there would
    // speak of the body a 200 would have had.
    if (c.status == 304) {
      EXPECT_FALSE(reply.file) << c.what;
      EXPECT_EQ(reply.bodyLength(), 0u) << c.what;
      EXPECT_EQ(builder::preview::responseHead(reply, true).find("Content-Length"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(bodyOf(reply), "{}") << c.what;
    }
  }
}

TEST_F(ConditionalReplyTest, AFileRewrittenWithinTheSameSecondIsSentAgain) {
  const std::string tag = header(get("/web/comic.json"), "ETag");
  // The new text has the same two-byte length as "{}", and the time set next is one nanosecond
  // later within the same second. Size and whole seconds therefore cannot tell the versions apart;
  // a tag made from those alone would give a wrong 304 here.
  testsupport::writeText(dir_ / "pub" / "web" / "comic.json", "[]");
  setModified(dir_ / "pub" / "web" / "comic.json", kModified, kModifiedNs + 1);
  const Reply reply = get("/web/comic.json", {tag, std::nullopt});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(bodyOf(reply), "[]");
  EXPECT_NE(header(reply, "ETag"), tag);
}

TEST_F(ConditionalReplyTest, AFileFromTheFutureIsDatedNow) {
  // Ten days after kModified is nine days after kNow. The reply must not claim a time later than
  // its own Date, so Last-Modified is held down to kNow, 7 November.
  setModified(dir_ / "pub" / "web" / "comic.json", kModified + 10 * 86400, 0);
  EXPECT_EQ(header(get("/web/comic.json"), "Last-Modified"), "Mon, 07 Nov 1994 08:49:37 GMT");
}

// The long lifetime, 365 * 86400 = 31536000 seconds, hangs on the whole path: under web/pages, a
// page number, an optional "s" and "-t1" part, a hyphen, 16 lower-case hex digits and ".webp".
// Each refused name breaks one of these: capitals, 15 digits, an underscore, no number, another
// ending, no hash, or another folder. Too wide a match would let browsers hold on to a file whose
// content can change under the same name.
TEST_F(ConditionalReplyTest, OnlyContentHashedPicturesAreKeptForAYear) {
  const char* immutable = "public, max-age=31536000, immutable";
  struct Case {
    const char* path;
    const char* caching;
  } cases[] = {
      {"web/pages/3-0123456789abcdef.webp", immutable},
      {"web/pages/3s-0123456789abcdef.webp", immutable},
      {"web/pages/12s-t1-fedcba9876543210.webp", immutable},
      {"web/pages/3-0123456789ABCDEF.webp", "no-cache"},
      {"web/pages/3-0123456789abcde.webp", "no-cache"},
      {"web/pages/3_0123456789abcdef.webp", "no-cache"},
      {"web/pages/-0123456789abcdef.webp", "no-cache"},
      {"web/pages/3-0123456789abcdef.png", "no-cache"},
      {"web/pages/3.webp", "no-cache"},
      {"web/index.html", "no-cache"},
      {"web/sw.js", "no-cache"},
      {"web/comic.json", "no-cache"},
      {"flash/pages/3-0123456789abcdef.webp", "no-cache"},
      {"pages/3-0123456789abcdef.webp", "no-cache"},
  };
  for (const Case& c : cases) {
    const fs::path file = dir_ / "pub" / c.path;
    fs::create_directories(file.parent_path());
    // Every file gets the same four bytes, which are no complete picture, so the differing answers
    // can come only from the path.
    testsupport::writeText(file, "RIFF");
    const Reply reply = get("/" + std::string(c.path));
    EXPECT_EQ(reply.status, 200) << c.path;
    EXPECT_EQ(header(reply, "Cache-Control"), c.caching) << c.path;
    // Kept for a year or not, a browser that asks again is told it has the file.
    EXPECT_EQ(header(get("/" + std::string(c.path), {header(reply, "ETag"), std::nullopt}), "Cache-Control"), c.caching)
        << c.path;
  }
}

TEST_F(ConditionalReplyTest, APageWithThePlayerHasATagOfItsOwn) {
  testsupport::writeText(dir_ / "ruffle" / "ruffle.js", "loader");
  testsupport::writeText(dir_ / "pub" / "flash" / "mob.html", "<body>");
  // An empty second folder means there is no player to add, while the page on disk is the same
  // file for both replies.
  const auto withoutPlayer = builder::preview::ServedFolders{dir_ / "pub", {}, "flash"};
  const Reply with = get("/flash/mob.html");
  const Reply without = builder::preview::answerRequest(withoutPlayer, Method::Get, "/flash/mob.html", {}, kNow);
  ASSERT_EQ(with.status, 200);
  ASSERT_EQ(without.status, 200);
  EXPECT_NE(bodyOf(with), bodyOf(without));
  // The bodies differ although the file does not, so a tag made from the file alone would be
  // shared by both. A browser holding the page without the player would then be told 304 and keep
  // the wrong one; the two requests below check each tag against the server with the player.
  EXPECT_NE(header(with, "ETag"), header(without, "ETag"));
  EXPECT_EQ(get("/flash/mob.html", {header(with, "ETag"), std::nullopt}).status, 304);
  EXPECT_EQ(get("/flash/mob.html", {header(without, "ETag"), std::nullopt}).status, 200);
}

}  // namespace
