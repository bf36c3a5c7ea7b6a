// What a publication puts into the reader's page, manifest and the hosts'
// files: the comic's title whatever it holds, the address it is served at,
// the publication's id and the caching hints.
#include "builder/publish/web_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <regex>

#include "builder/common/base_url.h"
#include "builder/publish/host_hints.h"
#include "builder/publish/publication_id.h"
#include "builder/publish/web_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace buildertest {
namespace {

using builder::PageHead;

// The bytes become the string one for one, so a comparison also sees line ends and control
// characters.
std::string readText(const fs::path& file) {
  const auto bytes = testsupport::readBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

// Reads the reader's own source, from the folder the build defines as READER_SOURCE_DIR. The tests
// take their expected text from it, so a change to the reader needs no second copy here.
std::string readerFile(const char* name) {
  const auto bytes = testsupport::readBytes(fs::path(READER_SOURCE_DIR) / name);
  return std::string(bytes.begin(), bytes.end());
}

// The search resumes one character after each hit, so overlapping hits count as well: "aa" is
// found twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What a browser makes of the character references htmlEscaped writes.
std::string unescaped(const std::string& html) {
  std::string out = html;
  // "&amp;" has to come last. Taken first, it would turn "&amp;lt;" into "&lt;" and the next step
  // would make that "<", though the text meant the four characters "&lt;".
  for (const auto& [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"},
                                 {"&amp;", "&"}}) {
    // Going on at `at + 1` steps over the one character just put in, so nothing is unescaped
    // twice: "&amp;amp;" gives "&amp;".
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + 1)) {
      out.replace(at, std::strlen(from), to);
    }
  }
  return out;
}

// The content of the meta element whose property or name is `key`; nullopt
// when there is none.
std::optional<std::string> metaContent(const std::string& html, const std::string& key) {
  std::smatch m;
  // `key` goes into the pattern as it stands, so it must hold no character special to a regular
  // expression. The value may hold no raw quote or angle bracket: content that was left unescaped
  // does not match as a whole.
  if (!std::regex_search(html, m, std::regex("<meta (property|name)=\"" + key + "\" content=\"([^\"<>]*)\">")))
    return std::nullopt;
  return unescaped(m[2].str());
}

// The two pictures differ in name and size so that a test can tell which was used: the sharing
// tags are expected to name the one of 1440 by 2160, the preload the one of 720 by 1080.
webpages::Page firstPage() {
  return {1440, 2160, false, {{"pages/0-00112233445566ff.webp", 1440, 2160}},
          {{"pages/0s-0011223344556677.webp", 720, 1080}}};
}

// Apart from the plain first one, each title tries another way out of its place: the quotes of an
// attribute, the end of the title element, comments and further elements, control characters, text
// that already looks escaped, and the end of a JSON string. The manifest test uses the same list.
const char* const kHostileTitles[] = {
    "月の庭",
    "say \"hi\" & 'bye'",
    "</title><script>alert(1)</script>",
    "<!-- a & b --> <meta http-equiv=\"refresh\" content=\"0;url=https://evil.example/\">",
    "two\nlines\r\tand\x01 a control",
    "&amp; &lt;",
    "\\\"},\"name\":\"x",
};

// Puts each title through the real reader page and compares the result with that page, so that
// only the lines about the comic may differ.
TEST(PublishedPage, AnyTitleIsTheTitleAndNothingMore) {
  const std::string reader = readerFile("index.html");
  for (const char* title : kHostileTitles) {
    SCOPED_TRACE(title);
    PageHead head;
    head.title = title;
    head.baseUrl = "https://example.org/comic";
    head.firstPage = firstPage();
    const std::string html = builder::publishedIndexHtml(reader, head);
    // The markup is the reader's: as many elements of each kind, the
    // title's text never one of them.
    for (const char* tag : {"<title", "</title>", "<script", "</script>", "<meta http-equiv", "<!--", "<body"}) {
      // The counts are compared with the reader's, not with fixed numbers, so the reader may gain
      // a script or meta element without a change here.
      EXPECT_EQ(countOf(html, tag), countOf(reader, tag)) << tag;
    }
    // Each control character is expected as one space, not dropped or joined: "lines\r\tand" is
    // shown with two spaces between the words.
    const std::string shown = std::regex_replace(title, std::regex("[\\x00-\\x1f]"), " ");
    std::smatch m;
    // The pattern allows no "<" inside the element, so a title whose tags were written raw is not
    // found at all.
    ASSERT_TRUE(std::regex_search(html, m, std::regex("<title>([^<]*)</title>")));
    EXPECT_EQ(unescaped(m[1].str()), shown);
    EXPECT_EQ(metaContent(html, "og:title"), shown);
    EXPECT_EQ(metaContent(html, "twitter:title"), shown);
    // Everything after the head's new lines is the reader's own.
    EXPECT_EQ(html.substr(html.find("<link rel=\"icon\"")), reader.substr(reader.find("<link rel=\"icon\"")));
    // With the check above, this leaves only the stretch from the title element to the icon link
    // free to change.
    EXPECT_EQ(html.substr(0, html.find("<title>")), reader.substr(0, reader.find("<title>")));
  }
}

TEST(PublishedPage, TheAddressGivesTheAbsoluteTagsAndThePictureIsPreloaded) {
  const std::string reader = readerFile("index.html");
  struct Case {
    const char* base;
    bool pictures;
    const char* card;
    // nullopt means that the tag must be absent, not that it is empty.
    std::optional<std::string> url, image;
    bool preload;
  } cases[] = {
      {"https://example.org/comic", true, "summary_large_image", "https://example.org/comic/web/",
       "https://example.org/comic/web/pages/0-00112233445566ff.webp", true},
      {"http://example.org:8080/a&b/", true, "summary_large_image", "http://example.org:8080/a&b/web/",
       "http://example.org:8080/a&b/web/pages/0-00112233445566ff.webp", true},
      {"", true, "summary", std::nullopt, std::nullopt, true},
      {"https://example.org/", false, "summary", "https://example.org/web/", std::nullopt, false},
  };
  // The second address already ends in a slash and holds an "&": no slash may be doubled, and the
  // "&" must come back whole after unescaping. The third has pictures but no address, so the
  // preload, which is relative, stays while the absolute tags go.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    PageHead head;
    head.title = "T";
    head.baseUrl = c.base;
    if (c.pictures) head.firstPage = firstPage();
    const std::string html = builder::publishedIndexHtml(reader, head);
    EXPECT_EQ(metaContent(html, "twitter:card"), c.card);
    EXPECT_EQ(metaContent(html, "og:type"), "website");
    EXPECT_EQ(metaContent(html, "og:url"), c.url);
    EXPECT_EQ(metaContent(html, "og:image"), c.image);
    EXPECT_EQ(metaContent(html, "twitter:image"), c.image);
    // The size tags follow the image tag: where no image is named, its width and height must be
    // missing too.
    EXPECT_EQ(metaContent(html, "og:image:width"), c.image ? std::optional<std::string>("1440") : std::nullopt);
    EXPECT_EQ(metaContent(html, "og:image:height"), c.image ? std::optional<std::string>("2160") : std::nullopt);
    EXPECT_EQ(countOf(html, "<link rel=\"preload\" as=\"image\" href=\"pages/0s-0011223344556677.webp\" "
                            "fetchpriority=\"high\">"),
              c.preload ? 1u : 0u);
    // Counts preloads of images whatever their address, so one for the full picture beside the
    // small one would fail here.
    EXPECT_EQ(countOf(html, "as=\"image\""), c.preload ? 1u : 0u);
  }
}

// With no address and no first page, just the five lines that need neither are written, and the
// card is the plain "summary".
TEST(PublishedPage, APageWithoutATitleElementGetsTheLinesInItsHead) {
  PageHead head;
  head.title = "T";
  EXPECT_EQ(builder::publishedIndexHtml("<html><head></head></html>", head),
            "<html><head><title>T</title>\n<meta property=\"og:title\" content=\"T\">\n"
            "<meta property=\"og:type\" content=\"website\">\n<meta name=\"twitter:card\" content=\"summary\">\n"
            "<meta name=\"twitter:title\" content=\"T\">\n</head></html>");
}

TEST(PublishedManifest, NamesTheComicAndKeepsTheRest) {
  const std::string reader = readerFile("manifest.webmanifest");
  // Groups 1 and 3 are the two values with their quotes. A backslash is taken together with the
  // character after it, so an escaped quote in a title does not end the value early. The keys must
  // stand on neighbouring lines, in this order.
  const std::regex name("\n  \"name\": (\"(\\\\.|[^\"\\\\])*\"),\n  \"short_name\": (\"(\\\\.|[^\"\\\\])*\"),\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(reader, m, name)) << "the reader's manifest changed its layout";
  // Copied out now, because the searches in the loop reuse `m`.
  const std::string rest = m.suffix().str();
  for (const char* title : kHostileTitles) {
    SCOPED_TRACE(title);
    const std::string manifest = builder::publishedManifest(reader, title);
    ASSERT_TRUE(std::regex_search(manifest, m, name)) << manifest;
    // Both keys get the full title; the short name is not cut.
    EXPECT_EQ(m[1].str(), builder::jsonString(title));
    EXPECT_EQ(m[3].str(), builder::jsonString(title));
    EXPECT_EQ(m.suffix().str(), rest);
  }
  // A manifest that has neither key gets both.
  EXPECT_EQ(builder::publishedManifest("{\"display\": \"standalone\"}", "T"),
            "{\n  \"short_name\": \"T\",\n  \"name\": \"T\",\"display\": \"standalone\"}");
}

// Scheme and host are both required, the scheme in either case. Queries and fragments are refused
// because a path added after them would no longer be part of the address's path, and quotes,
// spaces and line breaks are refused too.
TEST(BaseUrl, OnlyAnAbsoluteHttpAddressWithAHost) {
  struct Case {
    const char* url;
    bool base;
  } cases[] = {
      {"https://example.org", true},
      {"https://example.org/comic/", true},
      {"http://127.0.0.1:8080/a/b", true},
      {"HTTPS://Example.org/漫画/", true},
      {"", false},
      {"example.org/comic", false},
      {"/comic/", false},
      {"ftp://example.org/", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https:///path", false},
      {"https://:80/", false},
      {"https://exa mple.org/", false},
      {"https://example.org/\"><script>", false},
      {"https://example.org/'", false},
      {"https://example.org/?q=1", false},
      {"https://example.org/#top", false},
      {"https://example.org/\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(builder::isBaseUrl(c.url), c.base) << c.url;
  // The slash is added only where it is missing, so file names can be appended directly.
  EXPECT_EQ(builder::folderUrl("https://example.org"), "https://example.org/");
  EXPECT_EQ(builder::folderUrl("https://example.org/c/"), "https://example.org/c/");
}

TEST(PublicationId, TakenFromAComicJsonThatHoldsAValidOne) {
  struct Case {
    const char* json;
    std::optional<std::string> id;
  } cases[] = {
      {"{\n  \"title\": \"T\",\n  \"id\": \"0123456789abcdef\",\n  \"frames\": 2\n}\n", "0123456789abcdef"},
      {"{\"id\" :\"fedcba9876543210\"}", "fedcba9876543210"},
      // A title that says "id" is no key.
      {"{\"title\": \"id\", \"id\": \"00000000000000aa\"}", "00000000000000aa"},
      {"{\"title\": \"\\\"id\\\": \\\"0123456789abcdef\\\"\"}", std::nullopt},
      {"{\"id\": \"0123456789ABCDEF\"}", std::nullopt},
      {"{\"id\": \"0123456789abcde\"}", std::nullopt},
      {"{\"id\": \"0123456789abcdef0\"}", std::nullopt},
      {"{\"id\": 12}", std::nullopt},
      {"{\"title\": \"T\"}", std::nullopt},
      {"", std::nullopt},
  };
  // Only a string of exactly 16 lower-case hex digits counts: 15 or 17 digits, capitals, a number
  // or an empty text give no id.
  for (const Case& c : cases) EXPECT_EQ(builder::publicationIdIn(c.json), c.id) << c.json;
}

TEST(PublicationId, NewOnesAreRandomHexAndAValidOneIsKept) {
  testsupport::TempDir dir("publication-id");
  const std::regex hex("[0-9a-f]{16}");
  // Asked twice about a file that does not exist, since with no id to keep each call has to draw a
  // new one.
  const std::string a = builder::publicationIdFor(dir / "missing.json");
  const std::string b = builder::publicationIdFor(dir / "missing.json");
  EXPECT_TRUE(std::regex_match(a, hex)) << a;
  EXPECT_TRUE(std::regex_match(b, hex)) << b;
  EXPECT_NE(a, b);
  testsupport::writeText(dir / "comic.json", "{\"title\": \"T\", \"id\": \"" + a + "\"}");
  EXPECT_EQ(builder::publicationIdFor(dir / "comic.json"), a);
  testsupport::writeText(dir / "comic.json", "{\"title\": \"T\", \"id\": \"not hex at all!\"}");
  // A comic.json whose id is not valid is treated like a missing one: a new id is drawn instead of
  // an error.
  const std::string c = builder::publicationIdFor(dir / "comic.json");
  EXPECT_TRUE(std::regex_match(c, hex)) << c;
  EXPECT_NE(c, a);
}

TEST(HostHints, ApacheKeepsThePicturesAYearAndRevalidatesTheRest) {
  const std::string text = builder::htaccessText();
  // The first block that opens at the start of a line must be this one. If neither text were found
  // the sides would be npos and 0, so the check would still fail.
  EXPECT_EQ(text.find("<IfModule mod_headers.c>"), text.find("\n<IfModule") + 1);
  EXPECT_NE(text.find("  Header set Cache-Control \"no-cache\"\n"), std::string::npos);
  EXPECT_NE(text.find("    Header set Cache-Control \"public, max-age=31536000, immutable\"\n"), std::string::npos);
  std::smatch m;
  // The pattern is taken from the generated text, so the names below are tried against the very
  // rule that is written out.
  ASSERT_TRUE(std::regex_search(text, m, std::regex("<FilesMatch \"([^\"]+)\">")));
  // Apache's regular expressions are PCRE; this one means the same in ECMAScript.
  const std::regex pictures(m[1].str());
  for (const char* name : {"0-0123456789abcdef.webp", "12s-fedcba9876543210.webp", "3-t2-0123456789abcdef.webp",
                           "110s-t0-0123456789abcdef.webp"}) {
    EXPECT_TRUE(std::regex_search(name, pictures)) << name;
  }
  // The search itself is not anchored, so the pattern must hold its own start and end: without
  // them "x0-" in front or ".bak" behind would pass as a picture and be kept for a year.
  for (const char* name : {"comic.json", "index.html", "reader.js", "icon-192.png", "0-0123.webp",
                           "x0-0123456789abcdef.webp", "0-0123456789abcdef.webp.bak"}) {
    EXPECT_FALSE(std::regex_search(name, pictures)) << name;
  }
  // The first closing tag, with its line break, must be the end of the text, so there is one block
  // and nothing follows it.
  const auto close = text.find("</IfModule>");
  EXPECT_EQ(close + std::strlen("</IfModule>\n"), text.size());
}

TEST(HostHints, HeadersGiveEachPathOneRule) {
  // ".htaccess" is handed in with the others but must get no rule of its own.
  const std::string text = builder::hostHeadersText({"comic.json", ".htaccess", "index.html", "reader.js"});
  EXPECT_EQ(text.rfind(builder::kHostHeadersMark, 0), 0u);
  // Rules: a path at the start of a line, its header indented below.
  std::vector<std::pair<std::string, std::string>> rules;
  // The match stops before the line break that ends the value, because the next rule's match has
  // to begin with that same break.
  const std::regex rule("\n(/[^\n]*)\n  Cache-Control: ([^\n]*)");
  for (std::sregex_iterator it(text.begin(), text.end(), rule), end; it != end; ++it)
    rules.emplace_back((*it)[1].str(), (*it)[2].str());
  const std::vector<std::pair<std::string, std::string>> expected{
      {"/web/pages/*", "public, max-age=31536000, immutable"},
      {"/web/", "no-cache"},
      {"/web/comic.json", "no-cache"},
      {"/web/index.html", "no-cache"},
      {"/web/reader.js", "no-cache"},
      {"/docomo/*", "no-cache"},
      {"/flash/*", "no-cache"},
  };
  // The order counts as well, the rule for the pictures first.
  EXPECT_EQ(rules, expected);
  // The hosts join the values of every rule a path matches: no other rule
  // may match a picture.
  const std::string picture = "/web/pages/0-0123456789abcdef.webp";
  for (const auto& [path, value] : rules) {
    const bool matches = path.back() == '*' ? picture.rfind(path.substr(0, path.size() - 1), 0) == 0 : picture == path;
    EXPECT_EQ(matches, path == "/web/pages/*") << path;
  }
}

TEST(HostHints, TheAuthorsOwnHeadersFileStays) {
  testsupport::TempDir dir("host-hints");
  const std::string ours = builder::hostHeadersText({"index.html"});
  ASSERT_TRUE(builder::writeHostHeaders(dir.path(), ours).ok());
  EXPECT_EQ(readText(dir / "_headers"), ours);
  // Ours again, with other files: replaced.
  const std::string again = builder::hostHeadersText({"index.html", "more.js"});
  ASSERT_TRUE(builder::writeHostHeaders(dir.path(), again).ok());
  EXPECT_EQ(readText(dir / "_headers"), again);
  // The author's own: kept as it is.
  testsupport::writeText(dir / "_headers", "/*\n  X-Frame-Options: DENY\n");
  // Leaving the author's file alone is reported as success, so it does not stop a publication.
  ASSERT_TRUE(builder::writeHostHeaders(dir.path(), ours).ok());
  EXPECT_EQ(readText(dir / "_headers"), "/*\n  X-Frame-Options: DENY\n");
}

}  // namespace
}  // namespace buildertest
