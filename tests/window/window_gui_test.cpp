// The Qt window on the offscreen platform: its template, the drop, the menu
// marks, Preview and Publish through the builder's probes, and the Qt
// realisation of the message box and the folder picker.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QInputMethodEvent>
#include <QTest>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <ostream>

#include "builder/app/commands.h"
#include "builder/app/main_window.h"
#include "builder/app/program.h"
#include "builder/app/qt_controls.h"
#include "builder/app/qt_platform.h"
#include "builder/common/utf8.h"
#include "builder/workfolder/modules.h"
#include "builder/workfolder/session.h"
#include "qt_test_support.h"
#include "support/gd_images.h"
#include "support/temp_dir.h"

namespace {

using namespace builder::app;
using testsupport::TempDir;
using windowtest::RecordingPlatform;

// Reads the path kept with each item and not its visible text, which is only the file name.
std::vector<std::string> texts(const QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(QtFrameListBox::pathOf(list->item(i)).toStdString());
  return out;
}

// Sends the events by hand, as the offscreen platform has no drag. Both events point to the local
// mime object; that is enough because sendEvent returns only after the target has handled them.
void dropUrls(QWidget* target, const QList<QUrl>& urls) {
  QMimeData mime;
  mime.setUrls(urls);
  // Qt hands a drop only to the widget that accepted the drag's entry.
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

// fromLocalFile takes a plain path and builds the file URL from it, so the spaces and Japanese
// letters in the frame names need no escaping here.
QList<QUrl> fileUrls(const std::vector<std::filesystem::path>& paths) {
  QList<QUrl> urls;
  for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p.string())));
  return urls;
}

// A real window with the real checks on real files; only the build is recorded. The session is
// started and the platform attached before a test body runs, so the tests can go straight to
// dropping and clicking.
class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { windowtest::qtApp(); }

  TempDir program{"brixola-window"};
  // Apart from the program folder, so the pictures do not lie beside the work folder.
  TempDir frames{"brixola-frames"};
  RecordingPlatform platform{program.path()};
  std::ostream quiet{nullptr};
  // Holds the platform and the stream by reference, and so follows both of them.
  builder::Session session{platform, platform, builder::Modules{}, quiet};
  MainWindow window;
  struct Build {
    std::vector<std::string> paths;
    int publish;
  };
  std::vector<Build> builds;

  void SetUp() override {
    (void)session.startProgram();
    // Joins the platform to this window: the options the tests read from platform, and the
    // progress text and selection they send through it, are those of the attached window.
    platform.attach(&window);
    // The real probes and message path; only the build itself is recorded.
    DialogServices services = builderServices(session);
    // Replaces one member in the local copy before it is handed over; the other services remain
    // the session's own. The 0 returned is that of a build that went well.
    services.buildComic = [this](const std::vector<std::string>& paths, int publish) {
      builds.push_back({paths, publish});
      return 0;
    };
    window.setServices(services);
  }

  // Writes n real pictures of 30 x 20 pixels, since the checks and the thumbnails read the files.
  // The names contain a space and Japanese letters, so each test that drops them also covers such
  // paths. A second call in one test writes the same names again.
  std::vector<std::filesystem::path> pngFrames(int n) {
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < n; ++i) {
      paths.push_back(frames / ("コマ " + std::to_string(i) + ".png"));
      testsupport::writePng(paths.back(), 30, 20);
    }
    return paths;
  }

  // Goes through the button itself, so its connection to the command is tested as well.
  void click(int command) { window.button(command)->click(); }
};

TEST_F(WindowTest, FollowsTheTemplate) {
  EXPECT_EQ(window.windowTitle().toStdString(), "ZORBLY Creater Ver 0.5");
  EXPECT_EQ(window.minimumSize(), window.templateSize());
  EXPECT_EQ(window.size(), window.templateSize());
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);

  // The units depend on the font the test machine has, so the expected rectangles are computed
  // from them and not written as pixels.
  const DialogBaseUnits base = window.baseUnits();
  // With units of zero each rectangle below would be empty, and the comparisons would prove
  // nothing.
  ASSERT_GT(base.x, 0);
  ASSERT_GT(base.y, 0);
  // Converts each of the four numbers on its own. With units of 6 and 12, (7, 6, 295, 87) becomes
  // (11, 9, 443, 131), as each half is rounded up.
  auto px = [&](int x, int y, int w, int h) {
    return QRect(dialogUnitsToPixelsX(x, base), dialogUnitsToPixelsY(y, base), dialogUnitsToPixelsX(w, base),
                 dialogUnitsToPixelsY(h, base));
  };
  const int menuHeight = window.findChild<QMenuBar*>()->height();
  EXPECT_EQ(window.width(), dialogUnitsToPixelsX(311, base));
  // The menu bar takes its height in addition to the template's. The rectangles of the controls
  // leave it out, since a widget's geometry is relative to its parent.
  EXPECT_EQ(window.height(), dialogUnitsToPixelsY(221, base) + menuHeight);

  // Commands and texts are written out instead of taken from the constants, so a changed constant
  // shows up as a failure here.
  struct Control {
    int command;
    const char* text;
    QRect rect;
  } buttons[] = {
      {1, "ﾌﾟﾚﾋﾞｭｰ", px(7, 200, 50, 14)},    {2, "終了", px(261, 200, 43, 14)},
      {1006, "削除", px(134, 201, 48, 13)},  {1009, "すべて削除", px(200, 200, 46, 14)},
      {3, "ﾊﾟﾌﾞﾘｯｼｭ", px(70, 200, 50, 14)},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.text);
    QPushButton* button = window.button(b.command);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text().toStdString(), b.text);
    EXPECT_EQ(button->geometry(), b.rect);
    // Compared through the mask because policies such as StrongFocus contain the TabFocus bit
    // along with others.
    EXPECT_EQ(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  }
  EXPECT_TRUE(window.button(1)->isDefault());
  EXPECT_EQ(window.frameList()->geometry(), px(7, 6, 295, 87));
  // The list is left out of the Tab order, while the buttons above are in it.
  EXPECT_EQ(window.frameList()->focusPolicy() & Qt::TabFocus, 0);
  EXPECT_EQ(window.progressLine()->geometry(), px(7, 99, 294, 11));
  EXPECT_EQ(window.progressLine()->frameShadow(), QFrame::Sunken);
  EXPECT_TRUE(window.progressLine()->text().isEmpty());

  const auto labels = window.findChildren<QLabel*>();
  const QLabel* howTo = nullptr;
  // Found by the way its text begins, as the window offers no accessor for this label as it does
  // for the progress line.
  for (const QLabel* l : labels)
    if (l->text().startsWith(u"(1)")) howTo = l;
  ASSERT_NE(howTo, nullptr);
  EXPECT_EQ(howTo->geometry(), px(21, 136, 252, 47));
  // The line breaks are part of the text, so a lost or added one changes the count of 5.
  EXPECT_EQ(howTo->text().split(u'\n').size(), 5);
  EXPECT_TRUE(howTo->text().split(u'\n').last().startsWith(QString::fromUtf8("  \u3000作品の長さは110コマ")));

  EXPECT_EQ(texts(window.frameList()), (std::vector<std::string>{kDropHint}));
}

// Each menu with its items in order; "-" is a separator, ">" a submenu.
TEST_F(WindowTest, MenuHoldsEveryItemInOrder) {
  // Turns a menu into one string per entry, with the command number that is stored in the action's
  // "command" property. An item with the right text and the wrong number is thus seen as a
  // difference.
  auto describe = [](const QMenu* menu) {
    std::vector<std::string> out;
    for (const QAction* a : menu->actions()) {
      if (a->isSeparator()) out.push_back("-");
      else if (a->menu()) out.push_back(">" + a->text().toStdString());
      else out.push_back(a->text().toStdString() + "=" + a->property("command").toString().toStdString());
    }
    return out;
  };
  const QMenuBar* bar = window.findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  const auto top = bar->actions();
  // Fatal, because the two entries are accessed by index right after it.
  ASSERT_EQ(top.size(), 2);
  EXPECT_EQ(top[0]->text().toStdString(), "ファイル(&F)");
  EXPECT_EQ(top[1]->text().toStdString(), "編集(&E)");
  // The dialog's items keep their order; the new ones come after them.
  EXPECT_EQ(describe(top[0]->menu()),
            (std::vector<std::string>{"ﾌﾟﾚﾋﾞｭｰ(&P)=40022", "ﾊﾟﾌﾞﾘｯｼｭ(&S)=40021", "-",
                                      "公開したコミックをブラウザで確認=40033", "-", "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)=40001"}));
  const QMenu* edit = top[1]->menu();
  EXPECT_EQ(describe(edit), (std::vector<std::string>{"削除(&D)=40002", "すべて削除=40003", "-",
                                                      "名前の順に整列(&S)=40013", "名前の順に整列（文字コード順）=40032",
                                                      "-", ">色数(&C)", ">サイズ(&I)", "ｸﾞﾚｲｽｹｰﾙ変換(&G)=40027",
                                                      "Webリーダーも出力=40031", "タイトル…=40034", "公開URL…=40038",
                                                      "コマの指定…=40039", ">読む方向"}));
  // Separators count as actions too, which makes the direction menu number 13 and the colour and
  // size menus below numbers 6 and 7. An entry added before them shifts these indexes.
  EXPECT_EQ(describe(edit->actions()[13]->menu()),
            (std::vector<std::string>{"右から左=40035", "左から右=40036", "縦スクロール=40037"}));
  const QMenu* colors = edit->actions()[6]->menu();
  const QMenu* sizes = edit->actions()[7]->menu();
  // Written out: the items are made from kColorItems and kSizeItems, so
  // comparing with those would not show a value paired with the wrong number.
  EXPECT_EQ(describe(colors), (std::vector<std::string>{"4色=40005", "6色=40006", "8色=40007", "10色=40028",
                                                        "12色=40029", "14色=40030", "16色=40008", "32色=40009",
                                                        "64色=40010", "128色=40011", "256色=40012"}));
  EXPECT_EQ(describe(sizes), (std::vector<std::string>{"240=40014", "235=40015", "230=40016", "225=40017",
                                                       "220=40018", "215=40019", "210=40020", "205=40023",
                                                       "200=40024", "195=40025", "190=40026"}));
}

TEST_F(WindowTest, StartMarksAgreeWithTheStartValues) {
  EXPECT_TRUE(window.action(40008)->isChecked());  // 16色
  EXPECT_TRUE(window.action(40014)->isChecked());  // 240
  EXPECT_TRUE(window.action(kCmdGray)->isChecked());
  // The same start values read through the platform, which is how the build gets them; the marks
  // alone would not show that it is given what the menu displays.
  EXPECT_EQ(platform.colorCount(), 16);
  EXPECT_EQ(platform.targetSize(), 240);
  EXPECT_EQ(platform.isGrayOn(), 1);
}

TEST_F(WindowTest, MenuChoicesMoveTheMarksAndSetTheOptions) {
  // trigger() does what a click on the item does: it runs the connected command, while setChecked
  // would only change the mark.
  window.action(40007)->trigger();  // 8色
  EXPECT_EQ(platform.colorCount(), 8);
  // Goes through the whole group, so a mark left on the former item (40008) is noticed as well as
  // a missing one on 40007.
  for (const auto& item : kColorItems)
    EXPECT_EQ(window.action(item.command)->isChecked(), item.command == 40007) << item.value;
  window.action(40026)->trigger();  // 190
  EXPECT_EQ(platform.targetSize(), 190);
  for (const auto& item : kSizeItems)
    EXPECT_EQ(window.action(item.command)->isChecked(), item.command == 40026) << item.value;
  // Choosing the marked item again keeps its mark.
  window.action(40026)->trigger();
  // Triggering a checkable action on its own flips its mark, so a second choice would clear it if
  // nothing kept it set.
  EXPECT_TRUE(window.action(40026)->isChecked());

  window.action(kCmdGray)->trigger();
  EXPECT_FALSE(window.action(kCmdGray)->isChecked());
  EXPECT_EQ(platform.isGrayOn(), 0);
  window.action(kCmdGray)->trigger();
  EXPECT_EQ(platform.isGrayOn(), 1);
  // None of the choices may bring up a message; the reading of the grey-scale mark, for one, can
  // do so when it fails.
  EXPECT_TRUE(platform.messages.empty());
}

// The title is kept in the window's settings file, which can be edited by
// hand: whatever bytes it holds there (one of another encoding, an escape
// for half a surrogate pair), the build gets UTF-8 text and keeps the rest.
TEST_F(WindowTest, ATitleFromAnEditedSettingsFileReachesTheBuildAsUtf8) {
  TempDir config{"brixola-config"};
  // E9 would begin a three-byte sequence in UTF-8, but a space follows, so the byte is invalid
  // there. The backslash is doubled, so the file contains the escape \xd800 as text: the first
  // half of a surrogate pair without its second.
  testsupport::writeText(config / "window.ini", "[web]\ntitle=Caf\xE9 \\xd800 end\n");
  window.useSettings(QString::fromStdString((config / "window.ini").string()));
  const std::string title = platform.webTitle();
  // nullopt means that no invalid byte was found. How the two bad places are replaced is left
  // open; only the validity and the text around them are fixed.
  EXPECT_EQ(builder::firstInvalidUtf8(title), std::nullopt) << title;
  // Searching backwards from position 0 can match only at the very beginning, so this tests what
  // the title starts with.
  EXPECT_EQ(title.rfind("Caf", 0), 0u) << title;
  EXPECT_EQ(title.substr(title.size() - 4), " end") << title;
}

TEST_F(WindowTest, WebEditionChoicesStartOnAndAreRemembered) {
  TempDir config{"brixola-config"};
  const QString file = QString::fromStdString((config / "window.ini").string());
  window.useSettings(file);  // the first start: no file yet
  QAction* item = window.action(kCmdWebReader);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text().toStdString(), "Webリーダーも出力");
  EXPECT_TRUE(item->isChecked());
  // A missing file must give the same as the defaults: the reader on, right to left, and neither
  // title nor address.
  EXPECT_TRUE(platform.isWebReaderOn());
  EXPECT_EQ(platform.webDirection(), "rtl");
  EXPECT_EQ(platform.webTitle(), "");
  EXPECT_EQ(platform.webUrl(), "");
  EXPECT_TRUE(window.action(40035)->isChecked());

  item->trigger();
  EXPECT_FALSE(platform.isWebReaderOn());
  window.action(40037)->trigger();  // 縦スクロール
  EXPECT_EQ(platform.webDirection(), "vertical");
  // The three directions exclude each other, so choosing 40037 has to take the mark from 40035.
  EXPECT_FALSE(window.action(40035)->isChecked());
  // The spaces at both ends are dropped before the title is stored; a space inside would stay.
  window.setWebTitle(QStringLiteral(" 月の庭 "));
  EXPECT_EQ(platform.webTitle(), "月の庭");
  // Trimmed in the same way, and the Japanese part of the path is kept as typed, not
  // percent-encoded.
  EXPECT_TRUE(window.setWebUrl(QStringLiteral(" https://example.org/月の庭/ ")));
  EXPECT_EQ(platform.webUrl(), "https://example.org/月の庭/");
  // An address that is none is refused by name, and the one before kept.
  EXPECT_TRUE(platform.messages.empty());
  // Three different reasons: no scheme at all, a scheme that is not accepted, and quotes and angle
  // brackets after a proper beginning.
  for (const char* refused : {"example.org/comic", "ftp://example.org/", "https://x.org/\"><script>"}) {
    EXPECT_FALSE(window.setWebUrl(QString::fromUtf8(refused))) << refused;
    // Makes sure that there is a message before back() reads it; on an empty vector that call is
    // undefined.
    ASSERT_FALSE(platform.messages.empty());
    EXPECT_EQ(platform.messages.back(), std::string(kWebUrlRefusedMessage) + refused);
  }
  EXPECT_EQ(platform.webUrl(), "https://example.org/月の庭/");
  // The panel file is read when chosen: a line it cannot take is named.
  const std::string panelFile = (config / "コマ.txt").string();
  const std::string badFile = (config / "bad.txt").string();
  // The temporary stream is closed at the end of the statement, so the text is on the disk when
  // setWebPanels reads the file.
  std::ofstream(panelFile) << "1: off\n";
  std::ofstream(badFile) << "1: off\n2 off\n";
  // The path is trimmed before it is used: the spaces around it are neither looked for on the disk
  // nor stored.
  EXPECT_TRUE(window.setWebPanels(QString::fromStdString(" " + panelFile + " ")));
  EXPECT_EQ(platform.webPanels(), panelFile);
  EXPECT_FALSE(window.setWebPanels(QString::fromStdString(badFile)));
  EXPECT_NE(platform.messages.back().find(badFile + ":2: "), std::string::npos) << platform.messages.back();
  // A file that does not exist is refused like a faulty one, and the earlier choice stays in force
  // after both refusals.
  EXPECT_FALSE(window.setWebPanels(QString::fromStdString((config / "none.txt").string())));
  EXPECT_EQ(platform.webPanels(), panelFile);

  // Opened while the first window still exists: the choices have to be available from the moment
  // they are made and not only after the window closes. No platform is attached to this one, so
  // its values are read from the window itself.
  MainWindow next;
  next.useSettings(file);
  EXPECT_FALSE(next.logic().webReaderOn());
  EXPECT_EQ(next.logic().webDirection(), "vertical");
  EXPECT_TRUE(next.action(40037)->isChecked());
  EXPECT_EQ(next.webTitle().toStdString(), "月の庭");
  EXPECT_EQ(next.webUrl().toStdString(), "https://example.org/月の庭/");
  EXPECT_EQ(next.webPanels().toStdString(), panelFile);
  // Cleared, it stays cleared.
  EXPECT_TRUE(next.setWebUrl(QString()));
  MainWindow third;
  third.useSettings(file);
  EXPECT_EQ(third.webUrl().toStdString(), "");
  // default.ini is not this file.
  EXPECT_FALSE(std::filesystem::exists(config / "default.ini"));
}

TEST_F(WindowTest, FirstDropReplacesTheHintAndASecondDropAppends) {
  const auto first = pngFrames(3);
  dropUrls(&window, fileUrls(first));
  EXPECT_EQ(texts(window.frameList()),
            (std::vector<std::string>{first[0].string(), first[1].string(), first[2].string()}));
  // Each row shows the file name, with the whole path as its tooltip.
  EXPECT_EQ(window.frameList()->item(1)->text().toStdString(), first[1].filename().string());
  EXPECT_EQ(window.frameList()->item(1)->toolTip().toStdString(), first[1].string());
  // A folder gives the PNG files inside it in natural order; other files
  // are taken as they come.
  std::filesystem::create_directory(frames / "folder");
  // Each of the three is written as a picture, readme.txt too, so it is the name and not the
  // content that keeps it out of the folder's frames.
  for (const char* name : {"p10.png", "p9.png", "readme.txt"}) testsupport::writePng(frames / "folder" / name, 8, 8);
  testsupport::writeText(frames / "notes.txt", "x");
  // The folder's URL ends in a slash, as file managers may send it. The web address has no local
  // path and adds nothing, while notes.txt is taken although it is no picture; refusing it is left
  // to the check before a build.
  dropUrls(&window, {QUrl::fromLocalFile(QString::fromStdString((frames / "folder").string() + "/")),
                     QUrl::fromLocalFile(QString::fromStdString((frames / "notes.txt").string())),
                     QUrl(QStringLiteral("https://example.invalid/x.png"))});
  EXPECT_EQ(texts(window.frameList()),
            (std::vector<std::string>{first[0].string(), first[1].string(), first[2].string(),
                                      (frames / "folder" / "p9.png").string(), (frames / "folder" / "p10.png").string(),
                                      (frames / "notes.txt").string()}));
  // Dropped on the list itself, the files reach the window just the same.
  dropUrls(window.frameList()->viewport(), fileUrls({first[0]}));
  // 3 from the first drop, 2 from the folder, 1 text file and 1 from this drop make 7. The last is
  // a duplicate of row 0 and is kept.
  EXPECT_EQ(window.frameList()->count(), 7);
  EXPECT_EQ(texts(window.frameList())[6], first[0].string());
}

TEST_F(WindowTest, DeleteAndEmptyButtonsAndSort) {
  std::vector<std::filesystem::path> named;
  // Only the paths are made, not the files: sorting and deleting work on the names alone.
  for (const char* n : {"B.png", "a.png", "10.png", "9.png"}) named.push_back(frames / n);
  dropUrls(&window, fileUrls(named));
  window.action(kCmdSortByBytes)->trigger();
  EXPECT_EQ(texts(window.frameList()),
            (std::vector<std::string>{(frames / "10.png").string(), (frames / "9.png").string(),
                                      (frames / "B.png").string(), (frames / "a.png").string()}));
  window.action(kCmdSortByName)->trigger();
  EXPECT_EQ(texts(window.frameList()),
            (std::vector<std::string>{(frames / "9.png").string(), (frames / "10.png").string(),
                                      (frames / "a.png").string(), (frames / "B.png").string()}));
  // Rows have new places after a sort, so a selection left over could make the next delete hit
  // another frame.
  EXPECT_TRUE(window.frameList()->selectedItems().isEmpty());

  click(kCmdDeleteSelected);  // nothing selected
  EXPECT_EQ(window.frameList()->count(), 4);
  // After the natural sort row 1 is 10.png, so that is the one missing from the list expected
  // below.
  window.frameList()->setCurrentRow(1);
  click(kCmdDeleteSelected);
  EXPECT_EQ(texts(window.frameList()),
            (std::vector<std::string>{(frames / "9.png").string(), (frames / "a.png").string(),
                                      (frames / "B.png").string()}));
  click(kCmdDeleteAll);
  EXPECT_EQ(window.frameList()->count(), 0);
}

TEST_F(WindowTest, SelectAllAndDeleteKeysWorkOnSeveralRows) {
  window.show();
  window.activateWindow();
  // Keys are handled according to the focus, which needs an active window; without this wait the
  // key presses might go nowhere.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const auto paths = pngFrames(5);
  dropUrls(&window, fileUrls(paths));
  QListWidget* list = window.frameList();
  // Rows 1 and 3 with a gap between them: removing row 1 first would move paths[3] to row 2, so a
  // deletion that ignored the shift would take the wrong one.
  list->item(1)->setSelected(true);
  list->item(3)->setSelected(true);
  QTest::keyClick(&window, Qt::Key_Delete);
  EXPECT_EQ(texts(list), (std::vector<std::string>{paths[0].string(), paths[2].string(), paths[4].string()}));
  QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
  // Counts what Ctrl+A selected: the three rows that are left after the first deletion.
  EXPECT_EQ(list->selectedItems().size(), 3);
  QTest::keyClick(&window, Qt::Key_Delete);
  EXPECT_EQ(list->count(), 0);
}

TEST_F(WindowTest, GrowsWithItsSizeAndRemembersIt) {
  TempDir config{"brixola-config"};
  const QString file = QString::fromStdString((config / "window.ini").string());
  // The settings are set before show(), so a remembered size could still be applied, and they go
  // into a temporary folder instead of the user's own.
  window.useSettings(file);
  window.show();
  const QSize start = window.size();
  QListWidget* list = window.frameList();
  const QRect listBefore = list->geometry();
  std::vector<QRect> buttonsBefore;
  // Listed from left to right as they stand in the window; the loop below relies on this when it
  // compares each button with the one before.
  const int commands[] = {kCmdPreview, kCmdPublish, kCmdDeleteSelected, kCmdDeleteAll, kCmdExit};
  for (int c : commands) buttonsBefore.push_back(window.button(c)->geometry());
  const QLabel* howTo = nullptr;
  for (const QLabel* l : window.findChildren<QLabel*>())
    if (l->text().startsWith(u"(1)")) howTo = l;
  ASSERT_NE(howTo, nullptr);
  const int helpWidth = howTo->width();

  window.resize(start + QSize(400, 300));
  // The list alone takes the whole gain in both directions, so the other controls keep their
  // height.
  EXPECT_EQ(list->geometry().size(), listBefore.size() + QSize(400, 300));
  EXPECT_GT(howTo->width(), helpWidth);
  // Below any possible left edge, so the first button passes even if it stood at 0.
  int previousRight = -1;
  for (std::size_t i = 0; i < std::size(commands); ++i) {
    const QRect now = window.button(commands[i])->geometry();
    EXPECT_EQ(now.size(), buttonsBefore[i].size()) << commands[i];
    // The buttons keep their size and stay at the lower edge, and so move down by the full 300
    // pixels.
    EXPECT_EQ(now.bottom(), buttonsBefore[i].bottom() + 300) << commands[i];
    EXPECT_GT(now.left(), previousRight) << commands[i];  // same order, no overlap
    previousRight = now.right();
  }
  EXPECT_LE(window.button(kCmdExit)->geometry().right(), window.width());
  // The list must not grow over the progress line, which lies just below it.
  EXPECT_LT(list->geometry().bottom(), window.progressLine()->geometry().top());

  window.resize(100, 100);  // never smaller than the template
  EXPECT_EQ(window.size(), window.templateSize());
  // Counted from the start size, not from the size after the attempt at 100 x 100, and different
  // from the first resize, so the value restored below can only be this one.
  window.resize(start + QSize(200, 100));
  click(kCmdExit);  // the window ends and keeps its size

  MainWindow next;
  next.useSettings(file);
  next.show();
  // The height is also checked through the list, which shows that the layout followed the restored
  // size and not only the frame of the window.
  EXPECT_EQ(next.size(), start + QSize(200, 100));
  EXPECT_EQ(next.frameList()->height(), listBefore.height() + 100);
}

TEST_F(WindowTest, FramesMovedInTheListAreBuiltInTheirNewOrder) {
  const auto paths = pngFrames(6);
  dropUrls(&window, fileUrls(paths));
  QListWidget* list = window.frameList();
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  // InternalMove means that a drag within the list moves rows instead of copying them, so
  // reordering cannot duplicate a frame.
  EXPECT_EQ(list->dragDropMode(), QAbstractItemView::InternalMove);
  // Frames 0 and 2 dragged below frame 4, as the list's drop moves rows.
  list->model()->moveRow(QModelIndex(), 2, QModelIndex(), 5);
  // The target is counted before the move, so 5 means "in front of frame 5". From 0 1 2 3 4 5 the
  // first move gives 0 1 3 4 2 5 and this one 1 3 4 2 0 5.
  list->model()->moveRow(QModelIndex(), 0, QModelIndex(), 5);
  const std::vector<std::string> moved{paths[1].string(), paths[3].string(), paths[4].string(),
                                       paths[2].string(), paths[0].string(), paths[5].string()};
  EXPECT_EQ(texts(list), moved);
  click(kCmdPreview);
  ASSERT_EQ(builds.size(), 1u);
  // The build reads the list as it stands, so no separate record of the drop order may be used for
  // it.
  EXPECT_EQ(builds[0].paths, moved);
}

// The rows picked with Ctrl go where the list's own drag puts them, in
// their order, and the build takes the frames in the list's new order.
// A drag needs a platform that drags: this one runs on a virtual X display.
TEST_F(WindowTest, SeveralFramesDraggedTogetherAreBuiltInTheirNewOrder) {
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) GTEST_SKIP() << "the offscreen platform has no drag";
  // The clicks and the drop aim at points on the screen, which rows scrolled out of the viewport
  // would not have.
  window.resize(700, 800);  // every row in sight
  window.show();
  const auto paths = pngFrames(6);
  dropUrls(&window, fileUrls(paths));
  // The rows take their height when the pictures are in.
  QElapsedTimer wait;
  wait.start();
  // Ends after ten seconds at the latest, so a picture that never arrives leads to a failed check
  // and not to a hanging run.
  while (window.thumbnailsPending() > 0 && wait.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();
  QListWidget* list = window.frameList();
  // Asks for the place at each call, because the rows move while the layout changes.
  const auto rowRect = [list](int row) { return list->visualItemRect(list->item(row)); };
  ASSERT_TRUE(list->viewport()->rect().contains(rowRect(5)));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowRect(0).center());
  // The plain click before selected row 0 alone; with Ctrl this one adds row 2 instead of
  // replacing the selection.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowRect(2).center());
  ASSERT_EQ(list->selectionModel()->selectedRows().size(), 2);

  // The drag the list starts, dropped just below the upper edge of row 5.
  auto* drag = new QDrag(list);
  // The data comes from the list's own model, so the drop is treated as the list's own rows. The
  // drag takes ownership of it.
  drag->setMimeData(list->model()->mimeData(list->selectionModel()->selectedIndexes()));
  bool dropped = false;
  // exec() below does not return until the drag ends, so the events are sent from a timer that
  // fires within its event loop. They refer to the drag's mime data and must be finished before
  // cancel() ends it.
  QTimer::singleShot(0, list, [&] {
    // One pixel below the upper edge counts as "between rows 4 and 5". In the middle of the row
    // the point would be on the item itself.
    const QPoint at(rowRect(5).center().x(), rowRect(5).top() + 1);
    QDragEnterEvent enter(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QDropEvent drop(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    dropped = drop.isAccepted();
    QDrag::cancel();
  });
  // Blocks until the cancel() in the timer's function. The rows have been moved by the drop by
  // then, so cancelling does not undo it.
  drag->exec(Qt::MoveAction);
  EXPECT_TRUE(dropped);

  // Unlike two single moves, which leave frame 2 before frame 0, a common drag keeps the order of
  // the rows: 1 3 4 0 2 5.
  const std::vector<std::string> moved{paths[1].string(), paths[3].string(), paths[4].string(),
                                       paths[0].string(), paths[2].string(), paths[5].string()};
  EXPECT_EQ(texts(list), moved);
  // The visible name has to travel with the path, or the list would show another order than the
  // one that is built.
  EXPECT_EQ(list->item(3)->text().toStdString(), paths[0].filename().string());
  click(kCmdPreview);
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_EQ(builds[0].paths, moved);
}

TEST_F(WindowTest, PicturesOfTheFramesAreMadeWithoutBlockingTheWindow) {
  window.show();
  auto paths = pngFrames(2);
  const auto huge = frames / "huge.png";
  // 64 million pixels, so that reading and scaling it takes long enough to be noticed if it were
  // done in the window's own thread.
  QImage big(8000, 8000, QImage::Format_Grayscale8);
  big.fill(200);
  ASSERT_TRUE(big.save(QString::fromStdString(huge.string()), "PNG"));
  const auto broken = frames / "broken.png";
  testsupport::writeText(broken, "not a picture");
  // The largest picture goes first and the broken one in the middle, so the others show that
  // neither a slow nor an unreadable file keeps the rest from being done.
  dropUrls(&window, fileUrls({huge, paths[0], broken, paths[1]}));

  // The window answers a queued call at once while the pictures are made.
  QElapsedTimer clock;
  clock.start();
  qint64 answered = -1;
  // A queued call runs only when the event loop gets its turn, so the time until it runs is the
  // time during which the window would not respond.
  QMetaObject::invokeMethod(&window, [&] { answered = clock.elapsed(); }, Qt::QueuedConnection);
  while (answered < 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Still -1 would mean that the call did not run within the five seconds of the loop; the limit
  // of 100 ms alone would let that pass.
  EXPECT_GE(answered, 0);
  EXPECT_LT(answered, 100);

  QElapsedTimer wait;
  wait.start();
  // Events have to be processed while waiting, since the count is brought down in the window's
  // thread.
  while (window.thumbnailsPending() > 0 && wait.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(window.thumbnailsPending(), 0);
  QListWidget* list = window.frameList();
  // Every picture in a square of the same size, the frame centred in it
  // without being stretched: a 30 x 20 frame leaves the square's top clear.
  for (int row : {0, 1, 3}) {
    EXPECT_FALSE(list->item(row)->icon().isNull()) << row;
    EXPECT_EQ(list->item(row)->icon().availableSizes(), QList<QSize>{QSize(48, 48)}) << row;
  }
  // Scaled to the full width, 30 x 20 becomes 48 x 32 and covers rows 8 to 39 of the square. The
  // point at height 2 is therefore clear and the one at height 24 lies inside the picture.
  const QImage small = list->item(1)->icon().pixmap(48, 48).toImage();
  EXPECT_EQ(qAlpha(small.pixel(24, 2)), 0);
  EXPECT_EQ(qAlpha(small.pixel(24, 24)), 255);
  // A file that cannot be read costs only its picture; the row remains, so the check before a
  // build can still name the file.
  EXPECT_TRUE(list->item(2)->icon().isNull());  // no picture, the row stays
  EXPECT_EQ(list->item(2)->text().toStdString(), "broken.png");
  // Sorted rows keep their pictures.
  window.action(kCmdSortByName)->trigger();
  // Before the sort row 2 was the broken file without a picture. In natural order broken.png comes
  // first, then huge.png, and row 2 is now the first small frame, whose picture must have moved
  // with it.
  EXPECT_FALSE(list->item(2)->icon().isNull());
}

TEST_F(WindowTest, PreviewWithOnlyTheHintDoesNothing) {
  // The real check refuses the hint without a message, for a button and for a menu item alike.
  click(kCmdPreview);
  window.action(kCmdMenuPublish)->trigger();
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_TRUE(builds.empty());
}

TEST_F(WindowTest, PreviewWithThreeFramesAsksForFour) {
  // One below the minimum: the frames are good pictures, so the message can only be about their
  // number.
  dropUrls(&window, fileUrls(pngFrames(3)));
  click(kCmdPreview);
  EXPECT_EQ(platform.messages,
            (std::vector<std::string>{"最低四コマ分の画像をドロップしてほしいです。\nやっぱり、それくらいないとぼくは..."}));
  EXPECT_TRUE(builds.empty());
}

TEST_F(WindowTest, JpegNamedPngIsNamed) {
  auto paths = pngFrames(5);
  // Overwrites the second file with JPEG data under its .png name. The extension is right, so only
  // a look at the content can find it. With five frames the minimum is met and does not hide this
  // message.
  testsupport::saveImage(testsupport::makeTrueColor(30, 20).get(), paths[1], testsupport::Format::Jpeg);
  dropUrls(&window, fileUrls(paths));
  click(kCmdPreview);
  EXPECT_EQ(platform.messages, (std::vector<std::string>{
                                   "残念ながら、以下のファイルはPNG形式ではないようです。\n\n\t" + paths[1].string()}));
  // One wrong file stops the whole build; the four good ones are not built without it.
  EXPECT_TRUE(builds.empty());
}

TEST_F(WindowTest, FifoAmongTheFramesIsRefusedWithoutBlocking) {
  auto paths = pngFrames(5);
  // The regular file has to go first, because mkfifo fails on a name that is already in use.
  std::filesystem::remove(paths[3]);
  ASSERT_EQ(::mkfifo(paths[3].c_str(), 0644), 0);  // a reader of it would wait for a writer for good
  dropUrls(&window, fileUrls(paths));
  // The list's pictures are all done, the FIFO's refused: no worker is left
  // waiting on it, which the window would wait for when it closes.
  QElapsedTimer wait;
  wait.start();
  while (window.thumbnailsPending() > 0 && wait.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(window.thumbnailsPending(), 0);
  // The FIFO's row has no picture, and the row after it has one, so the refusal did not stop the
  // work on the others.
  EXPECT_TRUE(window.frameList()->item(3)->icon().isNull());
  EXPECT_FALSE(window.frameList()->item(4)->icon().isNull());
  // A worker still stuck on it is let go, so that a failure ends.
  if (const int writer = ::open(paths[3].c_str(), O_WRONLY | O_NONBLOCK); writer >= 0) ::close(writer);
  // The check opens the files in this very call, so it too must refuse the FIFO without waiting;
  // otherwise the test would not get past this line.
  click(kCmdPreview);
  EXPECT_EQ(platform.messages, (std::vector<std::string>{
                                   "残念ながら、以下のファイルはPNG形式ではないようです。\n\n\t" + paths[3].string()}));
  EXPECT_TRUE(builds.empty());
}

TEST_F(WindowTest, PreviewAndPublishHandFourPathsAndTheFlag) {
  // Four is the smallest number that is accepted, one more than in the test that asks for a
  // fourth.
  const auto paths = pngFrames(4);
  dropUrls(&window, fileUrls(paths));
  const std::vector<std::string> expected{paths[0].string(), paths[1].string(), paths[2].string(),
                                          paths[3].string()};
  click(kCmdPreview);
  window.action(kCmdMenuPreview)->trigger();
  click(kCmdPublish);
  window.action(kCmdMenuPublish)->trigger();
  // Fatal, so the loop below cannot pass by running over fewer builds than there were clicks.
  ASSERT_EQ(builds.size(), 4u);
  for (std::size_t i = 0; i < builds.size(); ++i) {
    EXPECT_EQ(builds[i].paths, expected);
    // The order of the four calls above: both previews first with 0, then both publications with
    // 1.
    EXPECT_EQ(builds[i].publish, i < 2 ? 0 : 1);
  }
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(WindowTest, BuildEffectsReachTheWindow) {
  dropUrls(&window, fileUrls(pngFrames(4)));
  // The text is shown unchanged, with its double space and the space at its end.
  platform.setProgressText("Progress : 3 / 7  =42 % ");
  EXPECT_EQ(window.progressLine()->text().toStdString(), "Progress : 3 / 7  =42 % ");
  // Row numbers begin at 0, so this is the third frame. The row must be both the current one and
  // visibly selected.
  platform.selectFrame(2);
  EXPECT_EQ(window.frameList()->currentRow(), 2);
  EXPECT_TRUE(window.frameList()->item(2)->isSelected());
  // -1 takes the selection away and does not touch the rows.
  platform.selectFrame(-1);
  EXPECT_TRUE(window.frameList()->selectedItems().isEmpty());
}

// The realisation of the message box and the picker, looked at while open.
class QtDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { windowtest::qtApp(); }
  MainWindow window;
  // The real platform and not the recording one, so messages and pickers really open and block
  // until they are closed.
  QtPlatform platform;

  // Runs inspect on the first modal dialog that opens, then lets it end.
  template <typename Dialog, typename Inspect>
  void whenOpen(Inspect inspect) {
    // Started before the call that opens the dialog. That call blocks, but the dialog runs an
    // event loop of its own in which this timer goes on ticking.
    auto* timer = new QTimer(&window);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
      // Gives null while there is no modal dialog or one of another type; the timer then simply
      // tries again 10 ms later.
      auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // Stopped before inspect runs: inspect may process events itself, and another tick would
      // start it a second time on the same dialog. It also has to close the dialog, or the
      // blocking call would not return.
      timer->stop();
      inspect(dialog);
    });
    timer->start();
  }
};

TEST_F(QtDialogsTest, MessageBoxHasTheCaptionOneOkNoIconAndTextToCopy) {
  platform.attach(&window);
  window.show();
  bool seen = false;
  whenOpen<QMessageBox>([&](QMessageBox* box) {
    // The checks stand in a callback, so this shows that it ran at all.
    seen = true;
    EXPECT_EQ(box->windowTitle().toStdString(), "BRIXOLA Message Box");
    EXPECT_EQ(box->text().toStdString(), "完了");
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    // The attached window is the parent, which keeps the box in front of it and modal to it.
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
    box->accept();
  });
  // Returns only after the accept() above, so seen is settled when it is tested.
  platform.showMessage("完了");
  EXPECT_TRUE(seen);
}

TEST_F(QtDialogsTest, FolderPickerPreselectsTheLastFolder) {
  TempDir root{"brixola-pick"};
  std::filesystem::create_directory(root / "last");
  platform.attach(&window);
  window.show();
  whenOpen<QFileDialog>([&](QFileDialog* picker) {
    EXPECT_EQ(picker->windowTitle().toStdString(), "フォルダ選択");
    EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(picker->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(picker->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(picker->parentWidget(), &window);
    EXPECT_NE(picker->findChild<QLineEdit*>(), nullptr);  // the path can be typed
    // QFileDialog declares accept() as protected and QDialog as public. The call through the base
    // class is allowed and, being virtual, still ends in the file dialog's version.
    static_cast<QDialog*>(picker)->accept();
  });
  const auto chosen = platform.pickFolder("フォルダ選択", (root / "last").string());
  ASSERT_TRUE(chosen.has_value());
  // Nothing was chosen in the picker, so the result can only come from the folder that was
  // preselected.
  EXPECT_EQ(*chosen, (root / "last").string());

  whenOpen<QFileDialog>([](QFileDialog* picker) { picker->reject(); });
  // Cancelling gives no value at all, even with a folder preselected, so a caller can tell it from
  // a choice.
  EXPECT_FALSE(platform.pickFolder("フォルダ選択", (root / "last").string()).has_value());
}

// Qt's own texts of the picker come from Debian's translations: no English
// label or button is left, and a folder typed in that is not there yet is
// made and chosen. BRIXOLA_PICKER_SHOT=FILE keeps a picture of the picker.
TEST_F(QtDialogsTest, FolderPickerIsJapaneseAndMakesATypedFolder) {
  auto* app = QCoreApplication::instance();
  // Installs the translators in the application, where they would remain after this test; they are
  // taken out again below.
  const QString language = loadQtTranslations();
  ASSERT_FALSE(language.isEmpty()) << "qtbase_*.qm not found (qt6-translations-l10n)";
  TempDir root{"brixola-pick"};
  std::filesystem::create_directory(root / "last");
  platform.attach(&window);
  window.show();
  std::vector<std::string> seen;
  QImage shot;
  whenOpen<QFileDialog>([&](QFileDialog* picker) {
    // Collects only what is visible and has a text, since labels that are hidden in folder mode
    // are not seen by the user.
    for (const auto* label : picker->findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) seen.push_back(label->text().toStdString());
    for (const auto* button : picker->findChildren<QPushButton*>())
      if (button->isVisible() && !button->text().isEmpty()) seen.push_back(button->text().toStdString());
    // Taken here because the picker exists only while it is open; it is saved after it has closed.
    shot = picker->grab().toImage();
    auto* edit = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // The user clicks into the edit box, over the last folder's name.
    picker->activateWindow();
    // The click and the focus check below need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(picker));
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(edit->hasFocus());
    // With the whole text selected, the typed name replaces the folder that was preselected
    // instead of being added to it.
    edit->selectAll();
    QInputMethodEvent typed;  // as an input method hands over Japanese text
    // Two levels, neither of which exists, with a space in the first: making the folder has to
    // create the parent as well.
    typed.setCommitString(QStringLiteral("新しい 巻/第1話"));
    QApplication::sendEvent(edit, &typed);
    auto* box = picker->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    // Looked up by its role, since its label is translated and cannot be relied on.
    QPushButton* choose = box->button(QDialogButtonBox::Open);
    ASSERT_NE(choose, nullptr);
    QTest::mouseClick(choose, Qt::LeftButton);
    if (picker->isVisible()) picker->reject();  // refused: the test fails below
  });
  const auto chosen = platform.pickFolder("フォルダ選択", (root / "last").string());
  // Done before the assertions that follow, so a failed one cannot leave the translation active
  // for later tests. The loop runs over a list that findChildren returned, so deleting the
  // children does not disturb it.
  for (auto* translator : app->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }

  ASSERT_GE(seen.size(), 3u);  // where to look, the folder's name, OK and Cancel
  for (std::string text : seen) {
    // Removes the mark for the shortcut key, so "&Open" is compared as "Open". The loop takes each
    // text by value for this reason.
    std::erase(text, '&');
    for (const char* english : {"Look in:", "Directory:", "File name:", "Files of type:", "Choose", "Open", "Cancel"}) {
      EXPECT_NE(text, english) << "left in English";
    }
  }
  // In UTF-8 each byte of a character outside ASCII is 0x80 or above. The cast is needed because
  // char may be signed, and such bytes would then be negative.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& t) {
    return std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  })) << "no Japanese text";
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, (root / "新しい 巻" / "第1話").string());
  // The returned path alone would not show that the folder was made, so the disk is asked too.
  EXPECT_TRUE(std::filesystem::is_directory(root / "新しい 巻" / "第1話"));

  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(shot.width(), 200);
  // Without the variable, or with it empty, no file is written and only the size of the picture is
  // checked.
  if (const QString file = qEnvironmentVariable("BRIXOLA_PICKER_SHOT"); !file.isEmpty()) {
    EXPECT_TRUE(shot.save(file));
  }
}

}  // namespace
