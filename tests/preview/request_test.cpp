// Request paths, replies and the page addition, without a network.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "builder/preview/content_type.h"
#include "builder/preview/reply.h"
#include "builder/preview/request_path.h"
#include "builder/preview/ruffle_tags.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

TEST(SplitRequestPath, DecodesPlainNamesAndRefusesTheRest) {
  struct Case {
    const char* path;
    std::optional<Names> names;
  } cases[] = {
      {"/a.swf", Names{"a.swf"}},
      {"/sub/a%20b.html", Names{"sub", "a b.html"}},
      {"/%E3%82%B3.png", Names{"\xE3\x82\xB3.png"}},
      {"/..a", Names{"..a"}},
      {"a.swf", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"//a", std::nullopt},
      {"/a/", std::nullopt},
      {"/.", std::nullopt},
      {"/..", std::nullopt},
      {"/a/../b", std::nullopt},
      {"/%2e%2e/b", std::nullopt},
      {"/%2E./b", std::nullopt},
      {"/a%2Fb", std::nullopt},
      {"/a%5Cb", std::nullopt},
      {"/a\\b", std::nullopt},
      {"/a%00.html", std::nullopt},
      {"/a%2", std::nullopt},
      {"/a%g0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(builder::preview::splitRequestPath(c.path), c.names) << c.path;
}

TEST(LocateServedFile, OnlyRegularFilesReachedWithoutLinks) {
  testsupport::TempDir dir("preview-locate");
  const fs::path root = dir / "root";
  fs::create_directories(root / "sub");
  testsupport::writeText(root / "sub" / "f.swf", "x");
  testsupport::writeText(dir / "outside.txt", "secret");
  fs::create_symlink(dir / "outside.txt", root / "file-link");
  fs::create_symlink(root / "sub" / "f.swf", root / "inside-link");
  fs::create_directory_symlink(root / "sub", root / "dir-link");

  EXPECT_EQ(builder::preview::locateServedFile(root, {"sub", "f.swf"}), root / "sub" / "f.swf");
  for (const Names& names : {Names{"sub"}, Names{"missing"}, Names{"file-link"},
                             Names{"inside-link"}, Names{"dir-link", "f.swf"}, Names{}}) {
    EXPECT_EQ(builder::preview::locateServedFile(root, names), std::nullopt) << names.size();
  }
  EXPECT_EQ(builder::preview::locateServedFile(dir / "no-such-root", {"f.swf"}), std::nullopt);
}

TEST(ContentType, ByExtensionInAnyCase) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"a.swf.html", "text/html"},  {"A.HTM", "text/html"},
      {"x.SWF", "application/x-shockwave-flash"},
      {"core.wasm", "application/wasm"},   {"ruffle.js", "text/javascript"},
      {"0.png", "image/png"},       {"merge", "application/octet-stream"},
      {"reader.css", "text/css"},   {"comic.json", "application/json"},
  };
  for (const Case& c : cases) EXPECT_EQ(builder::preview::contentTypeFor(c.name), c.type) << c.name;
}

TEST(RuffleTags, GoBeforeTheBodyOrInFront) {
  const std::string tags = builder::preview::ruffleTags("/_ruffle/ruffle.js");
  EXPECT_EQ(builder::preview::withRuffle("<html><BODY x>y</BODY>", "/_ruffle/ruffle.js"),
            "<html>" + tags + "<BODY x>y</BODY>");
  EXPECT_EQ(builder::preview::withRuffle("<embed src=a.swf>", "/_ruffle/ruffle.js"), tags + "<embed src=a.swf>");
  for (const char* setting : {"\"preferredRenderer\":\"canvas\"", "\"splashScreen\":false",
                              "\"autoplay\":\"on\"", "\"openUrlMode\":\"allow\"",
                              "<script src=\"/_ruffle/ruffle.js\"></script>"}) {
    EXPECT_NE(tags.find(setting), std::string::npos) << setting;
  }
  // The configuration must be in place before the loader runs.
  EXPECT_LT(tags.find("RufflePlayer.config"), tags.find("<script src="));
}

class ReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "work");
    fs::create_directories(dir_ / "ruffle");
    testsupport::writeText(dir_ / "work" / "p.swf.html", "<html><body>page</body></html>");
    testsupport::writeText(dir_ / "ruffle" / "ruffle.js", "loader");
    testsupport::writeText(dir_ / "ruffle" / "inner.html", "<body>");
  }
  builder::preview::ServedFolders folders(bool withRuffle = true) const {
    return {dir_ / "work", withRuffle ? dir_ / "ruffle" : fs::path()};
  }
  testsupport::TempDir dir_{"preview-reply"};
};

TEST_F(ReplyTest, PagesCarryThePlayerOnlyWhenItIsInstalled) {
  const auto with = builder::preview::answerRequest(folders(), builder::preview::Method::Get, "/p.swf.html");
  EXPECT_EQ(with.status, 200);
  EXPECT_EQ(with.body, builder::preview::withRuffle("<html><body>page</body></html>", "/_ruffle/ruffle.js"));
  const auto without = builder::preview::answerRequest(folders(false), builder::preview::Method::Get, "/p.swf.html");
  EXPECT_EQ(without.body, "<html><body>page</body></html>");
  // The player's own files go out untouched.
  EXPECT_EQ(builder::preview::answerRequest(folders(), builder::preview::Method::Get, "/_ruffle/inner.html").body,
            "<body>");
  EXPECT_EQ(builder::preview::answerRequest(folders(false), builder::preview::Method::Get, "/_ruffle/ruffle.js").status,
            404);
}

TEST_F(ReplyTest, APublicationGetsThePlayerOnlyInItsFlashFolder) {
  for (const char* sub : {"flash", "web"}) {
    fs::create_directories(dir_ / "work" / sub);
    testsupport::writeText(dir_ / "work" / sub / "mob.html", "<body>");
  }
  auto served = folders();
  served.rufflePagesFolder = "flash";
  const auto get = [&](const char* path) {
    return builder::preview::answerRequest(served, builder::preview::Method::Get, path).body;
  };
  EXPECT_EQ(get("/flash/mob.html"), builder::preview::withRuffle("<body>", "/_ruffle/ruffle.js"));
  EXPECT_EQ(get("/web/mob.html"), "<body>");
  EXPECT_EQ(get("/p.swf.html"), "<html><body>page</body></html>");
}

TEST_F(ReplyTest, OtherMethodsAreRefusedBeforeAnyFileIsRead) {
  const auto reply = builder::preview::answerRequest(folders(), builder::preview::Method::Other, "/p.swf.html");
  EXPECT_EQ(reply.status, 405);
  EXPECT_EQ(reply.body.find("page"), std::string::npos);
}

}  // namespace
