#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

#include "builder/build/player_settings.h"
#include "builder/build/preview_page.h"
#include "builder/publish/publish.h"
#include "builder_fixture.h"
#include "packer/format.h"
#include "support/small_fs.h"

namespace fs = std::filesystem;
using testsupport::readBytes;

namespace buildertest {
namespace {

// Goes through the raw bytes, so carriage returns, a missing last line break or a leftover tail
// show up in a comparison.
std::string fileText(const fs::path& file) {
  auto bytes = readBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

using Pages = BuilderTest;

TEST_F(Pages, PreviewPageIsWrittenByteForByteWithCrLf) {
  const std::string movie = "rVBw9s3z3vbgGeaAW71e.swf";
  ASSERT_EQ(builder::writePreviewPage(session->folder(), session->desktop(), movie + ".html", movie), 0);
  const std::string cab = builder::settings::kPlayerCabinetAddress;
  const std::string dl = builder::settings::kPlayerDownloadAddress;
  // Most line breaks here open a line instead of closing one, and the text stops at </html> with
  // none after it, so one stray break fails the test. The two player addresses come from the
  // settings, while the movie name is spelled out in both places where the page must repeat it.
  const std::string expected =
      "<!-- saved from url=(0013)about:internet -->\r\n\r\n<html><title>Zorbly Preview</title><body bgcolor=black>\r\n"
      "<center>\r\n<font color=white><b>Zorbly Preview</font></b>\r\n<p>\r\n<hr>"
      "\r\n<object classid=\"clsid:d27cdb6e-ae6d-11cf-96b8-444553540000\" codebase=\"" + cab +
      "#version=6,0,0,0\"  width=\"240\" height=\"253\" id=\"0USwEUeuehmugVXC0YV\" align=\"middle\">"
      "\r\n<param name=\"allowScriptAccess\" value=\"sameDomain\" />"
      "\r\n<param name=\"movie\" value=\"rVBw9s3z3vbgGeaAW71e.swf\" />"
      "\r\n<param name=\"quality\" value=\"high\" />"
      "\r\n<param name=\"bgcolor\" value=\"#000000\" />"
      "\r\n<embed src=\"rVBw9s3z3vbgGeaAW71e.swf\" quality=\"high\" bgcolor=\"#000000\" width=\"240\" height=\"253\" "
      "name=\"0USwEUeuehmugVXC0YV\" align=\"middle\" allowScriptAccess=\"sameDomain\" "
      "type=\"application/x-shockwave-flash\" pluginspage=\"" + dl + "\" />"
      "\r\n</object></center><HR></body></html>";
  EXPECT_EQ(fileText(work() / "rVBw9s3z3vbgGeaAW71e.swf.html"), expected);
}

TEST_F(Pages, PreviewPageOverwritesAndReportsWhenItCannot) {
  // The old file is far longer than the page. Written over without being cut first, it would keep
  // a tail of x's, and the page itself has no "xxx" in it.
  testsupport::writeText(work() / "p.html", std::string(5000, 'x'));
  ASSERT_EQ(builder::writePreviewPage(session->folder(), session->desktop(), "p.html", "m.swf"), 0);
  EXPECT_EQ(fileText(work() / "p.html").find("xxx"), std::string::npos);
  // A folder standing under the page's name makes the write fail whatever rights the test runs
  // with. The system's reason must follow the path in the message.
  fs::create_directory(work() / "blocked.html");
  EXPECT_EQ(builder::writePreviewPage(session->folder(), session->desktop(), "blocked.html", "m.swf"), -1);
  EXPECT_EQ(platform->messages, (std::vector<std::string>{"can not create default.html files.\n" +
                                                          (work() / "blocked.html").string() + ": Is a directory"}));
}

// Gives each test a work folder that looks like a finished build and an empty folder to publish
// into. No build has run, so the tests depend on the file names and contents alone.
class Publish : public BuilderTest {
 protected:
  void SetUp() override {
    BuilderTest::SetUp();
    // Each file's content names the file, so a copy that landed under another name would be
    // noticed.
    for (const char* name : {"A.swf", "B.swf", "data0.zpk", "data1.zpk", "data2.zpk"})
      testsupport::writeText(work() / name, std::string("content of ") + name);
    out = dir.path() / "out";
    fs::create_directory(out);
  }
  // Holds the bare path of the last folder published to, with no line break after it.
  fs::path ini() const { return programFolder / "default.ini"; }
  fs::path out;
  // The order counts: the pages link to the first movie in this list, here A.swf.
  const std::vector<std::string> built{"A.swf", "B.swf", "data0.zpk", "data1.zpk", "data2.zpk"};
};

// Movies go to flash/ with their two pages and chunks go to docomo/ with theirs. The listings are
// compared whole, so a stray extra file fails too.
TEST_F(Publish, WritesFlashAndDocomoFoldersAndRemembersTheFolder) {
  platform->pickAnswer = out.string();
  ASSERT_EQ(builder::publishToFolder(session->desktop(), session->options(), session->folder(), built), builder::Published::kDone);
  EXPECT_EQ(entriesOf(out / "flash"), (std::vector<std::string>{"A.swf", "B.swf", "mob.html", "pc.html"}));
  EXPECT_EQ(entriesOf(out / "docomo"),
            (std::vector<std::string>{"data0.zpk", "data1.zpk", "data2.zpk", "docomo.html"}));
  EXPECT_EQ(fileText(out / "flash" / "B.swf"), "content of B.swf");
  EXPECT_EQ(fileText(out / "flash" / "mob.html"), "<html><a href=\"A.swf\">Start_Comic[Flash]</a></html>");
  EXPECT_EQ(fileText(out / "flash" / "pc.html"),
            "<html><!-- saved from url=(0013)about:internet --><iframe src=\"A.swf\" width=264 height=264></html>");
  EXPECT_EQ(fileText(out / "docomo" / "docomo.html"),
            "<html><OBJECT \r\n\tdeclare \r\n\tid=\"application.declaration\" \r\n\tdata=\"http://APPLI_URL/Zorbly.jam\" "
            "\r\n\ttype=\"application/x-jam\"><PARAM name=\"url\" value=\"http://DATA_URL/\">\r\n</OBJECT>\r\n<A "
            "ista=\"#application.declaration\" href=\"ERROR.HTML\">Start_Comic[i-APL]</a>\r\n</HTML>");
  EXPECT_EQ(fileText(ini()), out.string());
  EXPECT_EQ(platform->pickerTitles, (std::vector<std::string>{"フォルダ選択"}));
  expectPublishedMessage(platform->messages, out, false, false);  // no build: nothing made grey

  // The next publication starts the picker at that folder.
  builder::publishToFolder(session->desktop(), session->options(), session->folder(), built);
  EXPECT_EQ(platform->preselections.back(), out.string());
}

// A comic with fewer chunks than the one before it leaves none of the old
// ones behind, which a phone would otherwise join to the new; the author's
// own files in docomo/ stay, also those only named like a chunk.
TEST_F(Publish, FewerChunksLeaveNoneOfTheEarlierOnes) {
  platform->pickAnswer = out.string();
  ASSERT_EQ(builder::publishToFolder(session->desktop(), session->options(), session->folder(), built),
            builder::Published::kDone);
  // Only data7.zpk here has a true chunk name, so it goes although this test wrote it. The others
  // miss the form narrowly: no number, a leading zero, or something after the extension.
  for (const char* name : {"notes.txt", "data01.zpk", "data1.zpk.bak", "data.zpk", "data7.zpk"})
    testsupport::writeText(out / "docomo" / name, "the author's");
  // A folder stays even under a chunk's name, and so does what is in it; clearing old chunks must
  // not reach into folders.
  fs::create_directory(out / "docomo" / "data8.zpk");
  testsupport::writeText(out / "docomo" / "data8.zpk" / "inside", "the author's");

  testsupport::writeText(work() / "data0.zpk", "the only chunk");
  ASSERT_EQ(builder::publishToFolder(session->desktop(), session->options(), session->folder(),
                                     {"A.swf", "B.swf", "data0.zpk"}),
            builder::Published::kDone);
  // Gone are data1.zpk and data2.zpk from the first publication, and data7.zpk. data0.zpk is
  // replaced, not removed.
  EXPECT_EQ(entriesOf(out / "docomo"), (std::vector<std::string>{"data.zpk", "data0.zpk", "data01.zpk",
                                                                 "data1.zpk.bak", "data8.zpk", "docomo.html",
                                                                 "notes.txt"}));
  EXPECT_EQ(fileText(out / "docomo" / "data0.zpk"), "the only chunk");
  EXPECT_EQ(fileText(out / "docomo" / "data8.zpk" / "inside"), "the author's");
}

// This check decides which files in docomo/ may be deleted, so a name accepted too freely would
// cost the author a file.
TEST(ChunkName, OnlyTheNamesOfChunks) {
  // Names made by chunkName must be recognised again, up to nine digits; the list below has a
  // ten-digit number, which is refused.
  for (int n : {0, 1, 9, 10, 123456789}) EXPECT_TRUE(packer::isChunkName(packer::chunkName(n))) << n;
  for (const char* name : {"data.zpk", "data01.zpk", "data-1.zpk", "data1.zpk.bak", "Data1.zpk", "data1.ZPK",
                           "data1a.zpk", "xdata1.zpk", "data1234567890.zpk", "data1"})
    EXPECT_FALSE(packer::isChunkName(name)) << name;
}

// There is no default.ini yet, so the folder offered comes from HOME. The empty answer stands for
// a cancelled picker, which still records what it was offered.
TEST_F(Publish, WithoutSettingsThePickerStartsAtHome) {
  setToolEnv("HOME", (dir.path() / "home").string());
  platform->pickAnswer.reset();
  EXPECT_EQ(builder::publishToFolder(session->desktop(), session->options(), session->folder(), built), builder::Published::kNoFolder);
  EXPECT_EQ(platform->preselections, (std::vector<std::string>{(dir.path() / "home").string()}));
}

TEST_F(Publish, CancelWritesNothing) {
  // The stored path reaches the picker as it stands, and cancelling must leave it stored for the
  // next time.
  testsupport::writeText(ini(), "/somewhere/else");
  platform->pickAnswer.reset();
  EXPECT_EQ(builder::publishToFolder(session->desktop(), session->options(), session->folder(), built), builder::Published::kNoFolder);
  EXPECT_EQ(fileText(ini()), "/somewhere/else");
  EXPECT_EQ(platform->preselections, (std::vector<std::string>{"/somewhere/else"}));
  EXPECT_TRUE(entriesOf(out).empty());
  EXPECT_TRUE(platform->messages.empty());
}

TEST_F(Publish, FolderNamesRoundTripUnchanged) {
  // A per cent sign, above all "%s", would be mangled if the path were ever used as a format
  // string. The space and the Japanese characters must come through both the file and the reading
  // back.
  for (const std::string name : {"100% 漫画", "a b%sc"}) {
    fs::path folder = dir.path() / name;
    fs::create_directory(folder);
    platform->pickAnswer = folder.string();
    ASSERT_EQ(builder::publishToFolder(session->desktop(), session->options(), session->folder(), built), builder::Published::kDone);
    EXPECT_EQ(fileText(ini()), folder.string());
    EXPECT_EQ(builder::loadLastFolder(session->folder()), folder.string());
    EXPECT_TRUE(fs::exists(folder / "flash" / "A.swf"));
  }
}

// docomo/ and its page do not depend on there being chunks: a list with one movie still gives
// both.
TEST_F(Publish, NoChunksStillWritesTheDocomoPage) {
  platform->pickAnswer = out.string();
  builder::publishToFolder(session->desktop(), session->options(), session->folder(), {"A.swf"});
  EXPECT_EQ(entriesOf(out / "docomo"), (std::vector<std::string>{"docomo.html"}));
}

TEST_F(Publish, SecondPublicationOverwritesAndKeepsOthers) {
  platform->pickAnswer = out.string();
  builder::publishToFolder(session->desktop(), session->options(), session->folder(), built);
  testsupport::writeText(work() / "A.swf", "new A");
  testsupport::writeText(work() / "C.swf", "C");
  // C.swf is listed first though it sorts after A.swf, which shows that the link follows the list
  // and not the alphabet. B.swf is not in the list and stays, since old movies are not cleared as
  // old chunks are.
  builder::publishToFolder(session->desktop(), session->options(), session->folder(), {"C.swf", "A.swf"});
  EXPECT_EQ(fileText(out / "flash" / "A.swf"), "new A");
  EXPECT_TRUE(fs::exists(out / "flash" / "B.swf"));
  EXPECT_EQ(fileText(out / "flash" / "mob.html"), "<html><a href=\"C.swf\">Start_Comic[Flash]</a></html>");
}

// Both characters of the CR LF ending are dropped. A carriage return left on the path would name
// another folder.
TEST_F(Publish, LastFolderReadsTheFirstLineInTextMode) {
  testsupport::writeText(ini(), "/data/comics\r\nsecond line");
  EXPECT_EQ(builder::loadLastFolder(session->folder()), "/data/comics");
}

// Every part of a publication that cannot be written is named with its
// reason, and nothing of the earlier publication is cut or lost.
TEST_F(Publish, FailuresNameEachFileAndKeepTheEarlierPublication) {
  struct Case {
    const char* blocked;  // made a folder before the second publication
    // Paths below the publication folder, each with the system's reason, in the order the message
    // lists them.
    std::vector<std::string> named;
  } cases[] = {
      {"docomo", {"docomo: Not a directory"}},
      {"flash/B.swf", {"flash/B.swf: Is a directory"}},
      {"flash/pc.html", {"flash/pc.html: Is a directory"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    // Starts every case from an empty folder, so the blocking entry of the case before cannot add
    // a failure of its own.
    fs::remove_all(out);
    fs::create_directory(out);
    platform->pickAnswer = out.string();
    // The earlier publication has no B.swf and only one chunk, so the second one has both files to
    // replace and files to add.
    ASSERT_EQ(builder::publishToFolder(session->desktop(), session->options(), session->folder(), {"A.swf", "data0.zpk"}), builder::Published::kDone);
    const auto before = [&] {
      std::map<std::string, std::string> files;
      for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file()) files[fs::relative(e.path(), out).string()] = fileText(e.path());
      return files;
    };
    const auto earlier = before();
    // The blocking entry takes the place of whatever was there.
    fs::remove_all(out / c.blocked);
    // docomo must be a folder, so a plain file blocks it; the other two must be files, so a folder
    // blocks them.
    if (std::string(c.blocked) == "docomo") {
      testsupport::writeText(out / "docomo", "a file");
    } else {
      fs::create_directory(out / c.blocked);
    }
    platform->messages.clear();
    EXPECT_EQ(builder::publishToFolder(session->desktop(), session->options(), session->folder(), built), builder::Published::kFailed);
    ASSERT_EQ(platform->messages.size(), 1u);
    std::string expected = builder::kPublishFailedMessage;
    // The whole message is compared: the heading, one line for each failed entry, then the line
    // saying the earlier publication was kept.
    for (const auto& line : c.named) expected += "\n" + (out / line).string();
    EXPECT_EQ(platform->messages[0], expected + "\n" + builder::kEarlierPublicationKeptMessage);
    // Every earlier file outside the blocked entry is as it was.
    for (const auto& [name, text] : earlier) {
      // A prefix test: for "docomo" it passes over docomo/data0.zpk and docomo/docomo.html, which
      // the test itself removed. For "flash/B.swf" it passes over nothing, as the earlier
      // publication had no such file.
      if (name.rfind(c.blocked, 0) != 0) {
        EXPECT_EQ(fileText(out / name), text) << name;
      }
    }
    EXPECT_EQ(fileText(out / "flash" / "A.swf"), "content of A.swf");
  }
}

TEST_F(Publish, FolderThatIsNotThereIsNotRemembered) {
  testsupport::writeText(ini(), "/earlier");
  // This folder is never created. With no earlier publication to keep, the message ends by saying
  // that nothing was published, and default.ini must still name the old folder.
  platform->pickAnswer = (dir.path() / "gone").string();
  EXPECT_EQ(builder::publishToFolder(session->desktop(), session->options(), session->folder(), built), builder::Published::kFailed);
  EXPECT_EQ(platform->messages, (std::vector<std::string>{std::string(builder::kPublishFailedMessage) + "\n" +
                                                          (dir.path() / "gone").string() + ": No such file or directory\n" +
                                                          builder::kNothingPublishedMessage}));
  EXPECT_EQ(fileText(ini()), "/earlier");
}

TEST_F(Publish, FullDiskNamesWhatDidNotFitAndKeepsTheEarlierFiles) {
  testsupport::SmallFileSystem small(200);
  // Where the small file system cannot be mounted, the test is skipped with the reason instead of
  // failing.
  if (!small.mounted()) GTEST_SKIP() << small.why();
  platform->pickAnswer = small.path().string();
  ASSERT_EQ(builder::publishToFolder(session->desktop(), session->options(), session->folder(), built), builder::Published::kDone);
  const std::string earlierChunk = fileText(small / "docomo" / "data1.zpk");
  // The new chunks do not fit: two of 100000 bytes on a 200 KiB disk.
  testsupport::writeText(work() / "data0.zpk", std::string(100000, '0'));
  // 200 KiB is 204800 bytes and the two chunks take 200000, which leaves 4800 for everything else
  // on the disk.
  testsupport::writeText(work() / "data1.zpk", std::string(100000, '1'));
  platform->messages.clear();
  EXPECT_EQ(builder::publishToFolder(session->desktop(), session->options(), session->folder(), built), builder::Published::kFailed);
  ASSERT_EQ(platform->messages.size(), 1u);
  EXPECT_NE(platform->messages[0].find((small / "docomo" / "data1.zpk").string() + ": No space left on device"),
            std::string::npos)
      << platform->messages[0];
  // The failure message must not contain the word for "completed".
  EXPECT_EQ(platform->messages[0].find("完了"), std::string::npos);
  // Each file is the earlier one or the whole new one, never cut.
  const std::string chunk1 = fileText(small / "docomo" / "data1.zpk");
  // Which chunks were replaced before the space ran out is left open; a file of any other content
  // would be a cut one.
  EXPECT_TRUE(chunk1 == earlierChunk || chunk1 == std::string(100000, '1'));
  const std::string chunk0 = fileText(small / "docomo" / "data0.zpk");
  EXPECT_TRUE(chunk0 == "content of data0.zpk" || chunk0 == std::string(100000, '0'));
  // New content waiting under a temporary name must be cleared away after the failure, or it would
  // go on filling the disk.
  for (const auto& e : fs::recursive_directory_iterator(small.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace buildertest
