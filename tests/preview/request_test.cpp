// Request paths, replies and the page addition, without a network.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "builder/preview/content_type.h"
#include "builder/preview/reply.h"
#include "builder/preview/request_path.h"
#include "builder/preview/ruffle_tags.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A path must start with a slash and hold no empty, "." or ".." name. The check applies to the
// decoded names, so "/%2E./b" is refused like "/../b", while "/..a" is an ordinary name. An
// encoded slash is refused, not treated as a separator: "/a%2Fb" does not become two names.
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

// Reads through the file already opened, not by its path again. A failed read yields a marker that
// equals no expected content, so it shows up as a mismatch.
std::string contentOf(const builder::preview::ServedFile& file) {
  return builder::preview::readServedFile(file).value_or("<unreadable>");
}

// Every test of this fixture runs once per way of resolving names, and both ways must accept and
// refuse the same things.
class OpenServedFileTest : public ::testing::TestWithParam<builder::preview::Resolution> {
 protected:
  testsupport::TempDir dir_{"preview-open"};
};

TEST_P(OpenServedFileTest, OnlyRegularFilesReachedWithoutLinks) {
  const fs::path root = dir_ / "root";
  fs::create_directories(root / "sub");
  testsupport::writeText(root / "sub" / "f.swf", "x");
  // This file really exists, so a refusal below comes from how it is reached and not from its
  // absence.
  testsupport::writeText(dir_ / "outside.txt", "secret");
  fs::create_symlink(dir_ / "outside.txt", root / "file-link");
  // This link stays within the root and leads to a file that may be served, yet it must be refused
  // too: the rule is no links, not merely no links that lead out.
  fs::create_symlink(root / "sub" / "f.swf", root / "inside-link");
  fs::create_directory_symlink(root / "sub", root / "dir-link");
  fs::create_directory_symlink(dir_.path(), root / "up-link");
  // A FIFO would hold an ordinary open until someone writes to it.
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  // Used at the end to reach the valid root through a link.
  fs::create_directory_symlink(root, dir_ / "root-link");

  const auto file = builder::preview::openServedFile(root, {"sub", "f.swf"}, GetParam());
  ASSERT_TRUE(file);
  EXPECT_EQ(file.size(), 1u);
  EXPECT_EQ(contentOf(file), "x");
  // Besides the links, the list covers a folder, a missing name, a climb with "..", and no names
  // at all. "sub/f.swf" as one name is refused although that path exists, because each entry must
  // be a single path component.
  for (const Names& names : {Names{"sub"}, Names{"missing"}, Names{"file-link"}, Names{"inside-link"},
                             Names{"dir-link", "f.swf"}, Names{"up-link", "outside.txt"}, Names{"fifo"},
                             Names{"..", "outside.txt"}, Names{"sub/f.swf"}, Names{}}) {
    EXPECT_FALSE(builder::preview::openServedFile(root, names, GetParam())) << names.size() << " " << names.front();
  }
  EXPECT_FALSE(builder::preview::openServedFile(dir_ / "no-such-root", {"f.swf"}, GetParam()));
  // The same names opened successfully above; only the root differs, being itself a link.
  EXPECT_FALSE(builder::preview::openServedFile(dir_ / "root-link", {"sub", "f.swf"}, GetParam()));
}

// While another thread keeps swapping a name of the folder between its own
// file and a link out of it, no open may ever reach the outside.
TEST_P(OpenServedFileTest, ASwapWithALinkNeverLeadsOutside) {
  const fs::path root = dir_ / "root";
  fs::create_directories(root / "dir");
  fs::create_directories(dir_ / "outside");
  testsupport::writeText(root / "file.txt", "inside");
  testsupport::writeText(root / "dir" / "file.txt", "inside");
  testsupport::writeText(dir_ / "outside" / "file.txt", "secret");
  // The first case swaps the file that is opened, the second the folder above it. A check of the
  // last name alone would miss the second.
  struct Case {
    Names names;         // what is opened
    fs::path swapped;    // what is swapped
    fs::path linkTarget; // with a link to this
  } cases[] = {
      {{"file.txt"}, root / "file.txt", dir_ / "outside" / "file.txt"},
      {{"dir", "file.txt"}, root / "dir", dir_ / "outside"},
  };
  for (const Case& c : cases) {
    const fs::path link = dir_ / "link";
    fs::create_symlink(c.linkTarget, link);
    // Two exchanges leave both names as they were. They show that the file system supports the
    // exchange before the thread depends on it, and report the reason if it does not.
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, c.swapped.c_str(), RENAME_EXCHANGE), 0)
          << std::strerror(errno);
    }
    // Both are atomic because the two threads share them: this one sets `done`, and the swapper
    // counts `swaps`.
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
      // The folder's own entry and the link trade names in one step, so the
      // name always exists and is one or the other.
      while (!done && ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, c.swapped.c_str(), RENAME_EXCHANGE) == 0) {
        ++swaps;
      }
    });
    while (swaps == 0) std::this_thread::yield();
    int served = 0;
    int leaked = 0;
    // At least 4000 opens, and on until both sides of the swap were met.
    for (int i = 0; i < 4000 || ((served == 0 || swaps < 100) && i < 400000); ++i) {
      // Opens by names each time while the entry changes underneath, so the link may appear at any
      // moment of the lookup.
      const auto file = builder::preview::openServedFile(root, c.names, GetParam());
      // A refused open is a normal result here, for instance when the link holds the name at that
      // moment.
      if (!file) continue;
      ++served;
      // Anything but the inside text counts, including a file that could not be read.
      if (contentOf(file) != "inside") ++leaked;
    }
    // Must come before the join, as the swapper otherwise keeps looping and the join would not
    // return.
    done = true;
    swapper.join();
    // After an odd number of exchanges the link sits at the swapped name and the real entry at
    // `link`. One more exchange puts them back; without it the next line would act on the real
    // file or folder instead of the link.
    if (fs::is_symlink(c.swapped)) ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, c.swapped.c_str(), RENAME_EXCHANGE);
    // The next case creates its own link under this same name, which must be free by then.
    fs::remove(link);
    ASSERT_FALSE(fs::is_symlink(c.swapped));
    EXPECT_EQ(leaked, 0) << c.swapped;
    EXPECT_GT(swaps.load(), 100) << c.swapped;
    // Both sides of the swap were met: the folder's own file was served.
    EXPECT_GT(served, 0) << c.swapped;
  }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, OpenServedFileTest,
                         ::testing::Values(builder::preview::Resolution::Kernel,
                                           builder::preview::Resolution::Walk),
                         [](const ::testing::TestParamInfo<builder::preview::Resolution>& param) {
                           // Names the two runs, so that test output shows "Kernel" or "Walk" in
                           // place of an index.
                           return param.param == builder::preview::Resolution::Kernel ? "Kernel" : "Walk";
                         });

// Only the last extension counts: "a.swf.html" is a web page, not a movie. A name without one,
// such as "merge", falls back to plain bytes.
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

// The body tag is found in any letter case and keeps its spelling and attributes. A page without
// one gets the tags at its very start.
TEST(RuffleTags, GoBeforeTheBodyOrInFront) {
  const std::string tags = builder::preview::ruffleTags("/_ruffle/ruffle.js");
  EXPECT_EQ(builder::preview::withRuffle("<html><BODY x>y</BODY>", "/_ruffle/ruffle.js"),
            "<html>" + tags + "<BODY x>y</BODY>");
  EXPECT_EQ(builder::preview::withRuffle("<embed src=a.swf>", "/_ruffle/ruffle.js"), tags + "<embed src=a.swf>");
  // These are searched as exact text, so a change of quoting or spacing in the generated tags
  // fails here even if the browser would treat it the same.
  for (const char* setting : {"\"preferredRenderer\":\"canvas\"", "\"splashScreen\":false",
                              "\"autoplay\":\"on\"", "\"openUrlMode\":\"allow\"",
                              "<script src=\"/_ruffle/ruffle.js\"></script>",
                              // the player scaled whole to the window, nearest pixel, kept for the session
                              "transform:scale(", "image-rendering:pixelated", "sessionStorage"}) {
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
    // Holds a body tag on purpose: if player files were treated like pages, the tags would be
    // added here and the test would notice.
    testsupport::writeText(dir_ / "ruffle" / "inner.html", "<body>");
  }
  // An empty second path stands for a player that is not installed.
  builder::preview::ServedFolders folders(bool withRuffle = true) const {
    return {dir_ / "work", withRuffle ? dir_ / "ruffle" : fs::path()};
  }
  testsupport::TempDir dir_{"preview-reply"};
};

TEST_F(ReplyTest, PagesCarryThePlayerOnlyWhenItIsInstalled) {
  const auto with = builder::preview::answerRequest(folders(), builder::preview::Method::Get, "/p.swf.html");
  EXPECT_EQ(with.status, 200);
  // A page with the player added comes back in `body`, as its text no longer matches the file on
  // disk. An unchanged file comes back as the open `file`, which is why the checks below use
  // contentOf.
  EXPECT_EQ(with.body, builder::preview::withRuffle("<html><body>page</body></html>", "/_ruffle/ruffle.js"));
  const auto without = builder::preview::answerRequest(folders(false), builder::preview::Method::Get, "/p.swf.html");
  EXPECT_EQ(contentOf(without.file), "<html><body>page</body></html>");
  // The player's own files go out untouched.
  EXPECT_EQ(contentOf(builder::preview::answerRequest(folders(), builder::preview::Method::Get,
                                                      "/_ruffle/inner.html").file),
            "<body>");
  // Without a player folder its address prefix leads nowhere, and the loader is simply not found.
  EXPECT_EQ(builder::preview::answerRequest(folders(false), builder::preview::Method::Get, "/_ruffle/ruffle.js").status,
            404);
}

TEST_F(ReplyTest, APublicationGetsThePlayerOnlyInItsFlashFolder) {
  // Both folders get the same page, so any difference between the replies comes from the folder
  // alone.
  for (const char* sub : {"flash", "web"}) {
    fs::create_directories(dir_ / "work" / sub);
    testsupport::writeText(dir_ / "work" / sub / "mob.html", "<body>");
  }
  auto served = folders();
  served.rufflePagesFolder = "flash";
  // Takes whichever form the reply has: the open file if there is one, otherwise the text built in
  // memory.
  const auto get = [&](const char* path) {
    const auto reply = builder::preview::answerRequest(served, builder::preview::Method::Get, path);
    return reply.file ? contentOf(reply.file) : reply.body;
  };
  EXPECT_EQ(get("/flash/mob.html"), builder::preview::withRuffle("<body>", "/_ruffle/ruffle.js"));
  EXPECT_EQ(get("/web/mob.html"), "<body>");
  // The page at the top of the work folder is outside "flash" as well, so it now goes out
  // unchanged, unlike with the default folders().
  EXPECT_EQ(get("/p.swf.html"), "<html><body>page</body></html>");
}

// A publication's subfolder that is a link publish wrote through is served
// from the folder it names; beneath that folder, as beneath the work
// folder, no link leads anywhere.
TEST_F(ReplyTest, ALinkedSubfolderIsServedFromItsFolderAndNoFurther) {
  const fs::path real = dir_ / "real web";
  fs::create_directories(real / "pages");
  testsupport::writeText(real / "comic.json", "{}");
  testsupport::writeText(real / "pages" / "0.webp", "picture");
  testsupport::writeText(dir_ / "secret.txt", "secret");
  // This link and "up" lie beneath the folder that "web" names, where links are refused again.
  fs::create_symlink(dir_ / "secret.txt", real / "pages" / "1.webp");
  fs::create_directory_symlink(dir_.path(), real / "up");
  fs::create_directory_symlink(real, dir_ / "work" / "web");
  // Leads to the same folder as "web" but gets no entry in `linked`.
  fs::create_directory_symlink(real, dir_ / "work" / "other");
  auto served = folders();
  // Maps the first name of the request path to the real folder, so "/web/pages/0.webp" is looked
  // up as "pages/0.webp" in `real`.
  served.linked["web"] = real;
  // Gives the content on success and the status as text otherwise, so one comparison covers both
  // outcomes.
  const auto get = [&](const char* path) {
    const auto reply = builder::preview::answerRequest(served, builder::preview::Method::Get, path);
    return reply.status == 200 ? contentOf(reply.file) : std::to_string(reply.status);
  };
  EXPECT_EQ(get("/web/comic.json"), "{}");
  EXPECT_EQ(get("/web/pages/0.webp"), "picture");
  EXPECT_EQ(get("/web/pages/1.webp"), "404");
  EXPECT_EQ(get("/web/up/secret.txt"), "404");
  EXPECT_EQ(get("/web/../secret.txt"), "404");
  // The name alone leaves no file to open, and a folder is not listed.
  EXPECT_EQ(get("/web"), "404");
  EXPECT_EQ(get("/other/comic.json"), "404");  // a link no one resolved
  // With the entry gone, the link still on disk is not followed: only `linked` makes "web"
  // reachable.
  served.linked.clear();
  EXPECT_EQ(get("/web/comic.json"), "404");
}

// The path is one that Get answers with 200, so the 405 is due to the method alone.
TEST_F(ReplyTest, OtherMethodsAreRefusedBeforeAnyFileIsRead) {
  const auto reply = builder::preview::answerRequest(folders(), builder::preview::Method::Other, "/p.swf.html");
  EXPECT_EQ(reply.status, 405);
  // "page" is the body text of the file; its absence shows that no content went out with the
  // refusal.
  EXPECT_EQ(reply.body.find("page"), std::string::npos);
}

}  // namespace
