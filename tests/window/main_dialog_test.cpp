// The main window's logic without a display: the frame list, the options and
// the checks before a build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "builder/app/command_line.h"
#include "builder/app/commands.h"
#include "builder/app/dialog_units.h"
#include "builder/app/main_dialog.h"
#include "fakes.h"
#include "support/temp_dir.h"

namespace {

using namespace builder::app;
using windowtest::MapMarks;
using windowtest::VectorListBox;

// Registers each colour, size and grey-scale command as an unchecked item. The entries have to
// exist beforehand: with a mark object that lacks the grey-scale item, isGrayOn gives -1 instead
// of 0 or 1, as the GreyScale test further down shows.
MapMarks menuMarks() {
  MapMarks m;
  for (const auto& item : kColorItems) m.marks[item.command] = false;
  for (const auto& item : kSizeItems) m.marks[item.command] = false;
  m.marks[kCmdGray] = false;
  return m;
}

// Keeps what the dialog passes to its services, so that a test can look at messages, checks and
// builds separately. A build that is recorded here has no other effect, which is why made-up paths
// are enough for these tests.
struct Recorder {
  std::vector<std::string> messages;
  std::vector<std::vector<std::string>> checked;  // what the builder's check was given
  // What the recorded check returns: 0 lets the list go on to the build, -1 refuses it. A test may
  // change it after the dialog was made, because the service reads it through the Recorder at each
  // call.
  int checkAnswer = 0;
  struct Build {
    std::vector<std::string> paths;
    int publish;
  };
  std::vector<Build> builds;

  // The initialisers are positional and follow the member order of DialogServices: message, check,
  // build, and one that is left empty. The lambdas hold this Recorder's address, so it must stay
  // where it is for as long as the dialog may call them.
  DialogServices services() {
    return {
        [this](const std::string& text) { messages.push_back(text); },
        [this](const std::vector<std::string>& paths) {
          checked.push_back(paths);
          return checkAnswer;
        },
        [this](const std::vector<std::string>& paths, int publish) {
          builds.push_back({paths, publish});
          return 0;
        },
        {},
    };
  }
};

class MainDialogTest : public ::testing::Test {
 protected:
  VectorListBox list;
  MapMarks marks = menuMarks();
  Recorder rec;
  // Built last because members are constructed in declaration order: list, marks and rec must
  // exist before they are passed in. They are also destroyed after the dialog, in reverse order.
  // The tests see the dialog's changes directly in list and marks.
  MainDialog dialog{list, marks, rec.services()};

  // Each test on this fixture therefore begins with the hint as the list's one entry and the start
  // options marked. A test that needs an empty list has to delete the hint first.
  void SetUp() override { dialog.init(); }

  // Names without files behind them: for n = 3 they are /comic/0.png to /comic/2.png. A drop keeps
  // a path that does not exist, and the check is only recorded, so nothing has to be on the disk.
  std::vector<std::string> framesAllPng(int n) {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) paths.push_back("/comic/" + std::to_string(i) + ".png");
    return paths;
  }
};

TEST(CompareFramePaths, ByteOrderOfTheWholePath) {
  struct Case {
    const char* a;
    const char* b;
    // Only the sign is compared, since a comparison may return a number of any size below or above
    // zero.
    int sign;
  } cases[] = {
      {"/x/a.png", "/x/a.png", 0},
      {"/x/10.png", "/x/9.png", -1},
      {"/x/B.png", "/x/a.png", -1},
      {"/x/a.png", "/x/a.png.png", -1},
      {"/b/1.png", "/a/9.png", 1},
      // Bytes count unsigned: a UTF-8 lead byte sorts after every ASCII byte.
      {"/x/\xe3\x81\x82.png", "/x/z.png", 1},
  };
  // The first differing byte decides. "10.png" comes before "9.png" because '1' is 0x31 and '9' is
  // 0x39, and "B" (0x42) before "a" (0x61). The folder is part of the path, so /b/1.png comes
  // after /a/9.png whatever the file names are.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const int r = compareFramePaths(c.a, c.b);
    // Reduces the result to -1, 0 or 1: a result of -8 gives 0 - 1 = -1, and one of 8 gives 1 - 0
    // = 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    // With the arguments swapped the sign must turn round; a sort that got the same answer both
    // ways would have no defined order.
    const int back = compareFramePaths(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

TEST(SortFramesByName, OrdersByBytesAndLeavesNoSelection) {
  VectorListBox list;
  list.entries = {"/f/B.png", "/f/a.png", "/f/10.png", "/f/9.png", "/e/z.png"};
  // A row is selected beforehand, so the -1 checked below has to come from the sort and not from
  // the list's initial state.
  list.selection = 2;
  EXPECT_EQ(sortFramesByName(list), 0);
  // /e/z.png leads although z is the last letter here, because the folder's 'e' comes before 'f'.
  EXPECT_EQ(list.entries,
            (std::vector<std::string>{"/e/z.png", "/f/10.png", "/f/9.png", "/f/B.png", "/f/a.png"}));
  EXPECT_EQ(list.selection, -1);
  // Every entry was selected in turn while it was read.
  EXPECT_EQ(list.selectionHistory, (std::vector<int>{0, 1, 2, 3, 4, -1}));
}

TEST(SortFramesByName, EmptyListStaysEmpty) {
  VectorListBox list;
  // No entries is not an error: the return value is the same 0 as for a list that was really
  // sorted.
  EXPECT_EQ(sortFramesByName(list), 0);
  EXPECT_TRUE(list.entries.empty());
}

TEST_F(MainDialogTest, StartsWithTheHintAndTheStartOptions) {
  // The hint is an ordinary entry in the list box. That is why a drop has to take it out and why a
  // build command finds one entry even before any frame was dropped.
  EXPECT_EQ(list.entries, (std::vector<std::string>{kDropHint}));
  EXPECT_TRUE(dialog.hintShown());
  EXPECT_EQ(dialog.colorCount(), 16);
  EXPECT_EQ(dialog.targetSize(), 240);
  // A number and not a bool, because isGrayOn has a third answer, -1, for a mark that cannot be
  // read.
  EXPECT_EQ(dialog.grayOn(), 1);
  // The marks agree with the values: "16色", "240" and grey-scale.
  EXPECT_EQ(marks.checkedItems(), (std::vector<int>{40008, 40014, kCmdGray}));
  EXPECT_TRUE(rec.messages.empty());
}

TEST_F(MainDialogTest, FirstDropReplacesTheHintAndLaterDropsAppend) {
  dialog.drop({"/a/1.png", "/a/2.png", "/a/3.png"});
  EXPECT_EQ(list.entries, (std::vector<std::string>{"/a/1.png", "/a/2.png", "/a/3.png"}));
  EXPECT_FALSE(dialog.hintShown());
  // /a/1.png is in the list already and is added a second time: a drop does not remove duplicates,
  // so one picture can serve as several frames.
  dialog.drop({"/b/1.png", "/a/1.png"});
  EXPECT_EQ(list.entries, (std::vector<std::string>{"/a/1.png", "/a/2.png", "/a/3.png", "/b/1.png",
                                                    "/a/1.png"}));
}

TEST_F(MainDialogTest, DropAfterTheUserRemovedTheHintKeepsEverything) {
  dialog.command(kCmdDeleteAll);
  EXPECT_TRUE(list.entries.empty());
  // hintShown stays true on an emptied list. It tells that no frame has been dropped yet, not that
  // the hint's row is still there.
  EXPECT_TRUE(dialog.hintShown());
  // The case where the flag and the list disagree. A drop that trusted the flag alone and took
  // away row 0 after appending would lose /a/1.png.
  dialog.drop({"/a/1.png", "/a/2.png"});
  EXPECT_EQ(list.entries, (std::vector<std::string>{"/a/1.png", "/a/2.png"}));
  EXPECT_FALSE(dialog.hintShown());
}

TEST_F(MainDialogTest, DeleteTakesTheSelectedEntryOnly) {
  dialog.drop({"/a/1.png", "/a/2.png", "/a/3.png"});
  // Both commands work on the same list, one after the other. The first round removes /a/2.png and
  // the second, again at row 1, removes /a/3.png, so /a/1.png is left at the end.
  for (int command : {kCmdDeleteSelected, kCmdMenuDeleteSelected}) {
    SCOPED_TRACE(command);
    const auto before = list.entries;
    // No selection must leave the list as it is; -1 must not be used as a row number.
    list.selection = -1;
    dialog.command(command);
    EXPECT_EQ(list.entries, before);
    // Row 1 exists in both rounds, as the list has three entries in the first and two in the
    // second.
    list.selection = 1;
    dialog.command(command);
    auto expected = before;
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(list.entries, expected);
  }
}

TEST_F(MainDialogTest, EmptyingTheListTakesTheHintToo) {
  // The menu command meets the hint and the button's command a real frame, so each of the two is
  // seen to empty the list without making a difference between them.
  dialog.command(kCmdMenuDeleteAll);
  EXPECT_TRUE(list.entries.empty());
  dialog.drop({"/a/1.png"});
  dialog.command(kCmdDeleteAll);
  EXPECT_TRUE(list.entries.empty());
}

TEST_F(MainDialogTest, SortCommandsSortAsFileManagersAndByBytes) {
  dialog.drop({"/f/B.png", "/f/a.png", "/f/10.png", "/f/9.png"});
  // In natural order 9 comes before 10 by value, and "a" before "B" because case does not lead.
  // The byte order after it turns both pairs round, so neither command can stand in for the other
  // unnoticed.
  dialog.command(kCmdSortByName);
  EXPECT_EQ(list.entries, (std::vector<std::string>{"/f/9.png", "/f/10.png", "/f/a.png", "/f/B.png"}));
  dialog.command(kCmdSortByBytes);
  EXPECT_EQ(list.entries, (std::vector<std::string>{"/f/10.png", "/f/9.png", "/f/B.png", "/f/a.png"}));
}

TEST(NaturalOrder, OrdersNamesAsFileManagersDo) {
  // Each row is in the expected order.
  const std::vector<std::vector<std::string>> rows = {
      {"1.png", "2.png", "10.png"},
      {"p9.png", "p10.png", "p100.png"},
      {"a.png", "B.png", "c.png"},                                // case does not lead
      {"Page2.png", "page10.png"},
      {"7.png", "07.png", "007.png", "8.png"},                    // leading zeros only break ties
      {"001.png", "002.png", "010.png"},
      {"第2話.png", "第10話.png"},                                // Japanese around the number
      {"あ.png", "い.png", "コマ.png"},                           // kana by code point
      {"コマ2.png", "コマ１０.png"},                              // full-width digits count
      {"x1y2.png", "x1y10.png", "x2y1.png"},
      {"/a/9/z.png", "/a/10/a.png"},                              // folders first, naturally
      {"12345678901234567890.png", "123456789012345678901.png"},  // longer than any integer
      {"frame.png", "frame1.png"},
  };
  // Only neighbours in a row are compared: {"1.png", "2.png", "10.png"} checks 1 against 2 and 2
  // against 10, each in both directions.
  for (const auto& row : rows) {
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      // Strictly less, so even names of equal number value, such as 7.png and 07.png, must not
      // tie. With a tie, their order would depend on the order of the drop.
      EXPECT_LT(compareFramePathsNaturally(row[i], row[i + 1]), 0) << row[i] << " < " << row[i + 1];
      EXPECT_GT(compareFramePathsNaturally(row[i + 1], row[i]), 0) << row[i + 1] << " > " << row[i];
    }
  }
  EXPECT_EQ(compareFramePathsNaturally("/a/1.png", "/a/1.png"), 0);
  // Sorting a shuffled list gives the order of the rows.
  windowtest::VectorListBox box;
  // P2.png and p02.png have the same number, so its value cannot separate them; the one without
  // the leading zero is expected first. Both stay between p1.png and p10.png whatever the case of
  // the letter.
  box.entries = {"p10.png", "P2.png", "p1.png", "p02.png"};
  ASSERT_EQ(sortFramesNaturally(box), 0);
  EXPECT_EQ(box.entries, (std::vector<std::string>{"p1.png", "P2.png", "p02.png", "p10.png"}));
}

TEST(DroppedFolders, GiveThePngFilesInsideInNaturalOrder) {
  testsupport::TempDir dir{"drop-folder"};
  std::filesystem::create_directories(dir / "comic" / "inner");
  // The names cover the rules for a folder's contents: 9.PNG counts although its extension is in
  // capitals, notes.txt is left out, and inner/2.png is not reached because subfolders are not
  // entered.
  for (const char* name : {"10.png", "9.PNG", "1.png", "notes.txt", "inner/2.png"})
    testsupport::writeText(dir / "comic" / name, "x");
  std::filesystem::create_directory(dir / "comic" / "folder.png");  // a folder is no frame
  std::filesystem::create_directory(dir / "empty");
  const std::string loose = (dir / "loose.png").string();
  // The order of the drop is kept and only the contents of a folder are sorted: the loose file
  // first, then 1, 9 and 10 from the folder, nothing for the empty folder, and last the path that
  // does not exist, passed on unchanged.
  EXPECT_EQ(expandDroppedFolders({loose, (dir / "comic").string(), (dir / "empty").string(), "/no/such.png"}),
            (std::vector<std::string>{loose, (dir / "comic" / "1.png").string(), (dir / "comic" / "9.PNG").string(),
                                      (dir / "comic" / "10.png").string(), "/no/such.png"}));
}

TEST(DeleteSelectedFrame, DeletesEverySelectedRow) {
  // A list box with several rows selected at once. Only selectedRows is replaced; entries and
  // deletion are those of the single-selection fake.
  struct MultiBox : windowtest::VectorListBox {
    std::vector<int> rows;
    std::vector<int> selectedRows() const override { return rows; }
  } box;
  box.entries = {"a", "b", "c", "d", "e"};
  // The rows are numbers in the list as it was before any deletion. Taken from the front, removing
  // row 0 would move "d" to row 2, and the next step would delete it instead of "c". From the
  // back, 3, 2 and 0 remove "d", "c" and "a" and leave "b" and "e".
  box.rows = {0, 2, 3};
  deleteSelectedFrame(box);
  EXPECT_EQ(box.entries, (std::vector<std::string>{"b", "e"}));
}

TEST_F(MainDialogTest, ColourItemsSetTheCountAndMoveTheMark) {
  // The choices follow one another on one dialog, so each round also shows that the mark of the
  // round before is gone.
  for (const auto& item : kColorItems) {
    SCOPED_TRACE(item.value);
    dialog.command(item.command);
    EXPECT_EQ(dialog.colorCount(), item.value);
    std::vector<int> expected{item.command, 40014, kCmdGray};
    // checkedItems gives the commands in ascending order, and a colour command may lie on either
    // side of the size command: 40005 comes before 40014, 40028 after it.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(marks.checkedItems(), expected);
    EXPECT_EQ(dialog.targetSize(), 240);
  }
}

TEST_F(MainDialogTest, SizeItemsSetTheSizeAndMoveTheMark) {
  for (const auto& item : kSizeItems) {
    SCOPED_TRACE(item.value);
    dialog.command(item.command);
    EXPECT_EQ(dialog.targetSize(), item.value);
    // No sort is needed here, since 40008 is below the size commands and kCmdGray above them.
    EXPECT_EQ(marks.checkedItems(), (std::vector<int>{40008, item.command, kCmdGray}));
    EXPECT_EQ(dialog.colorCount(), 16);
  }
}

TEST_F(MainDialogTest, GreyScaleItemToggles) {
  dialog.command(kCmdGray);
  EXPECT_EQ(dialog.grayOn(), 0);
  EXPECT_EQ(marks.isChecked(kCmdGray), 0);
  dialog.command(kCmdGray);
  EXPECT_EQ(dialog.grayOn(), 1);
}

TEST(GreyScale, UnreadableItemSaysFailed) {
  // A menu without a single item, so the grey-scale mark cannot be read.
  MapMarks noItem;
  std::vector<std::string> messages;
  MessageSink sink = [&](const std::string& t) { messages.push_back(t); };
  // -1 keeps "cannot be read" apart from 0, which means switched off.
  EXPECT_EQ(isGrayOn(noItem, sink), -1);
  EXPECT_EQ(messages, (std::vector<std::string>{"失敗"}));
  // The toggle needs the present state first and meets the same failure, so a second message joins
  // the first.
  toggleGray(noItem, sink);
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(MainDialogTest, EveryBuildCommandGoesThroughTheBuildersCheck) {
  // With only the hint, the check gets the hint's one entry (and refuses it
  // without a word); a refused list is never built.
  rec.checkAnswer = -1;
  // Two buttons and two menu items. The false they return means that the dialog stays open, even
  // when the build was refused.
  for (int command : {kCmdPreview, kCmdPublish, kCmdMenuPreview, kCmdMenuPublish}) {
    EXPECT_FALSE(dialog.command(command));
  }
  // Four commands, four checks, each with the hint as the only path: the dialog does not filter it
  // out itself but leaves the refusal to the check.
  EXPECT_EQ(rec.checked, std::vector<std::vector<std::string>>(4, {kDropHint}));
  const auto paths = framesAllPng(3);
  dialog.drop(paths);
  dialog.command(kCmdPreview);
  EXPECT_EQ(rec.checked.back(), paths);
  // The -1 stopped the build. The dialog adds no message of its own, as telling the reason is the
  // business of the check.
  EXPECT_TRUE(rec.builds.empty());
  EXPECT_TRUE(rec.messages.empty());
}

TEST_F(MainDialogTest, PreviewAndPublishHandTheWholeListToTheBuild) {
  struct Case {
    int command;
    int frames;
    int publish;
  } cases[] = {{kCmdPreview, 4, 0}, {kCmdMenuPreview, 4, 0}, {kCmdPublish, 4, 1},
               {kCmdMenuPublish, 4, 1}, {kCmdPreview, 30, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // A drop appends, so without this the second case would hand over eight paths instead of four.
    // In the first round it removes the hint.
    dialog.command(kCmdDeleteAll);
    const auto paths = framesAllPng(c.frames);
    dialog.drop(paths);
    // Only the build of this round may be counted; the size of 1 below also shows that one command
    // does not build twice.
    rec.builds.clear();
    EXPECT_FALSE(dialog.command(c.command));
    ASSERT_EQ(rec.builds.size(), 1u);
    EXPECT_EQ(rec.builds[0].paths, paths);
    EXPECT_EQ(rec.builds[0].publish, c.publish);
  }
  EXPECT_TRUE(rec.messages.empty());
  // The list stays for the next command.
  EXPECT_EQ(list.count(), 30);
}

TEST_F(MainDialogTest, OnlyExitCommandsEndTheDialog) {
  // true is the signal to end the dialog. The other commands, including a number that belongs to
  // no item (12345), return false and leave it open.
  EXPECT_TRUE(dialog.command(kCmdExit));
  EXPECT_TRUE(dialog.command(kCmdMenuExit));
  for (int command : {kCmdDeleteAll, kCmdSortByName, kCmdGray, 40005, 40026, 12345})
    EXPECT_FALSE(dialog.command(command)) << command;
}

}  // namespace

namespace {

TEST(DialogUnits, ScaleWithTheFontsBaseUnits) {
  using namespace builder::app;
  // 52 letters 312 pixels wide: 6 per letter on average.
  EXPECT_EQ(averageCharWidth(312), 6);
  EXPECT_EQ(averageCharWidth(337), 6);  // 6.48 a letter
  EXPECT_EQ(averageCharWidth(338), 7);  // 6.5 a letter rounds up
  EXPECT_EQ(averageCharWidth(0), 0);
  // A horizontal unit is a quarter of the average character width, a vertical one an eighth of the
  // height. 6 / 4 and 12 / 8 are both 1.5 pixels, which is why x and y agree in each row of the
  // table.
  const DialogBaseUnits base{6, 12};
  struct Case {
    int dlu, x, y;
  } cases[] = {{311, 467, 467}, {221, 332, 332}, {7, 11, 11}, {14, 21, 21}, {0, 0, 0}, {1, 2, 2}, {-7, -11, -11}};
  // Halves round away from zero: 311 units are 466.5 pixels and become 467, 221 are 331.5 and
  // become 332, and -7 are -10.5 and become -11.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dlu);
    EXPECT_EQ(dialogUnitsToPixelsX(c.dlu, base), c.x);
    EXPECT_EQ(dialogUnitsToPixelsY(c.dlu, base), c.y);
  }
  // With unequal factors the axes can no longer be confused: 311 * 7 / 4 = 544.25 gives 544, and
  // 221 * 13 / 8 = 359.125 gives 359.
  EXPECT_EQ(dialogUnitsToPixelsX(311, {7, 13}), 544);
  EXPECT_EQ(dialogUnitsToPixelsY(221, {7, 13}), 359);
}

TEST(ProgramArguments, FramesInTheirOrderAndTheOptions) {
  using Strings = std::vector<std::string>;
  struct Case {
    const char* name;
    Strings args;
    Strings frames;
    bool help;
    bool version;
    // The first option that is not known, or empty when there is none. Parsing goes on after it,
    // so a.png behind "--frames" still becomes a frame.
    std::string unknown;
  } cases[] = {
      {"nothing", {}, {}, false, false, ""},
      {"order kept, relative made absolute",
       {"/p/9.png", "b/10.png", "コマ 1.png"},
       {"/p/9.png", "/cwd/b/10.png", "/cwd/コマ 1.png"},
       false,
       false,
       ""},
      {"help among frames", {"a.png", "--help"}, {"/cwd/a.png"}, true, false, ""},
      {"short help and version", {"-h", "--version"}, {}, true, true, ""},
      {"unknown option named, first one", {"--frames", "a.png", "-x"}, {"/cwd/a.png"}, false, false, "--frames"},
      {"after -- everything is a frame", {"--", "--help", "-x.png"}, {"/cwd/--help", "/cwd/-x.png"}, false, false, ""},
      {"a lone dash is a name", {"-"}, {"/cwd/-"}, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The working folder is passed in, so the result does not depend on where the test runs.
    // Relative names are joined to it and absolute ones stay as they are.
    const ProgramArguments parsed = parseProgramArguments(c.args, "/cwd");
    EXPECT_EQ(parsed.frames, c.frames);
    // Help and version are flags beside the frames and do not end the parsing, so both can be set
    // in one call.
    EXPECT_EQ(parsed.help, c.help);
    EXPECT_EQ(parsed.version, c.version);
    EXPECT_EQ(parsed.unknownOption, c.unknown);
  }
}

}  // namespace
