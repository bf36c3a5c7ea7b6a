/*
 * Builds the dialog from its template, scales it by the font and sends buttons, menu items, keys
 * and drops to MainDialog. A button or action carries its number in a "command" property;
 * connectCommands routes it to runCommand, which handles the three text prompts itself and passes
 * the rest to logic_. Frame pictures are read on one worker thread and come back to the window's
 * thread as queued calls. The web choices and the window's size are loaded by useSettings and
 * written by saveChoices, which does nothing until useSettings has run.
 */
#include "builder/app/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QResizeEvent>
#include <QRunnable>
#include <QPainter>
#include <QSettings>
#include <QShortcut>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QUrl>
#include <algorithm>
#include <iterator>

#include "builder/app/commands.h"
#include "builder/common/base_url.h"
#include "builder/publish/panel_corrections.h"
#include "builder/app/qt_controls.h"
#include "fileio/read_file.h"
#include "ui_main_dialog.h"

namespace builder::app {

namespace {

// Gives -1 when the property is missing or is no number, so that callers can skip objects without
// a command.
int commandOf(const QObject* o) {
  bool ok = false;
  const int c = o->property("command").toInt(&ok);
  return ok ? c : -1;
}

std::vector<std::string> localPaths(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    QString path = url.toLocalFile();
    // A folder comes as "/a/b/"; the list shows it as "/a/b".
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    if (!path.isEmpty()) paths.push_back(path.toStdString());
  }
  return paths;
}

// Adds one checkable item per option value, "<value><unit>", in the given order.
template <std::size_t N>
void addOptionItems(QDialog* owner, QMenu* menu, const std::array<OptionItem, N>& items, const QString& unit) {
  for (const OptionItem& item : items) {
    auto* action = new QAction(QString::number(item.value) + unit, owner);
    action->setCheckable(true);
    action->setProperty("command", item.command);
    menu->addAction(action);
  }
}

// The longest side of a frame's picture in the list, in pixels.
constexpr int kThumbnailSide = 48;

// Reads the frame at `path` and scales it to fit kThumbnailSide; a null
// image when it cannot be read (Qt's allocation limit refuses a hostile size).
QImage makeThumbnail(const QString& path) {
  // Opened as the build opens frames: a FIFO or a device dropped among them
  // is refused at once instead of holding this worker, which the window
  // waits for when it closes, until something writes to it.
  const fileio::ReadStream stream = fileio::openForReading(QFile::encodeName(path).toStdString());
  if (!stream) return {};
  QFile file;
  // DontCloseHandle leaves the descriptor to stream, which is declared first and so outlives file.
  if (!file.open(::fileno(stream.get()), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return {};
  QImageReader reader(&file);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // The reader is asked for the small size, so that the full picture need not be handed back. A
  // 5000 x 10 strip scales to 48 x 0, which is empty; expandedTo makes it 48 x 1.
  if (size.isValid() && (size.width() > kThumbnailSide || size.height() > kThumbnailSide))
    reader.setScaledSize(size.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  QImage image = reader.read();
  // The reader may not have known the size beforehand, so the result is measured again.
  if (!image.isNull() && (image.width() > kThumbnailSide || image.height() > kThumbnailSide))
    image = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (image.isNull()) return image;
  // Centred in a square of its own, so that every row's name starts at
  // the same place whatever the frame's shape.
  QImage square(kThumbnailSide, kThumbnailSide, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::transparent);
  QPainter painter(&square);
  // A 48 x 20 picture lands at (0, 14).
  painter.drawImage((kThumbnailSide - image.width()) / 2, (kThumbnailSide - image.height()) / 2, image);
  return square;
}

QAction* addCommandItem(QDialog* owner, const QString& text, int command) {
  auto* action = new QAction(text, owner);
  action->setProperty("command", command);
  return action;
}

}  // namespace

QFont dialogFont() {
  QFont font;
  // Tried in this order; the whole layout is scaled from the font that results.
  font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                    QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                    QStringLiteral("TakaoPGothic")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(9);
  return font;
}

// The order of the steps matters. The menu items must exist before marks_ and connectCommands
// collect the actions, and the font must be set before layoutInDialogUnits measures it. listBox_
// and marks_ come before logic_, which keeps references to both. logic_ starts with empty
// services; setServices supplies them later.
MainWindow::MainWindow(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::MainDialog>()) {
  ui_->setupUi(this);
  addOptionItems(this, ui_->menuColors, kColorItems, QStringLiteral("色"));
  addOptionItems(this, ui_->menuSize, kSizeItems, QString());
  addItemsBeyondTheTemplate();
  setFont(dialogFont());
  for (QMenu* menu : findChildren<QMenu*>()) menu->setFont(font());
  layoutInDialogUnits();
  setSizeGripEnabled(true);
  setAcceptDrops(true);

  // Several rows are chosen with Ctrl and Shift and dragged to a new place;
  // files from the file manager still drop on the window.
  QListWidget* list = ui_->frameList;
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setDragDropMode(QAbstractItemView::InternalMove);
  list->setDefaultDropAction(Qt::MoveAction);
  list->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
  list->setTextElideMode(Qt::ElideMiddle);
  list->setUniformItemSizes(false);
  auto* remove = new QShortcut(QKeySequence::Delete, this);
  connect(remove, &QShortcut::activated, this, [this] { runCommand(kCmdDeleteSelected); });
  auto* all = new QShortcut(QKeySequence::SelectAll, this);
  connect(all, &QShortcut::activated, list, &QListWidget::selectAll);
  // One picture at a time; Qt's reader refuses frames past 128 MiB of
  // pixels, which an 8000 x 8000 scan exceeds, so the limit is raised to what
  // one worker may hold.
  thumbnailPool_.setMaxThreadCount(1);
  QImageReader::setAllocationLimit(std::max(QImageReader::allocationLimit(), 512));

  listBox_ = std::make_unique<QtFrameListBox>(list, [this](const QString& path) { requestThumbnail(path); });
  marks_ = std::make_unique<QtMenuMarks>(findChildren<QAction*>());
  logic_ = std::make_unique<MainDialog>(*listBox_, *marks_, DialogServices{});
  connectCommands();
  logic_->init();

  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

MainWindow::~MainWindow() {
  // No worker may post a picture to a window that is gone.
  thumbnailPool_.clear();
  // With the queued pictures dropped first, the wait is at most for the one being read.
  thumbnailPool_.waitForDone();
}

void MainWindow::addItemsBeyondTheTemplate() {
  QAction* showPublication =
      addCommandItem(this, QStringLiteral("公開したコミックをブラウザで確認"), kCmdShowPublication);
  ui_->menuFile->insertAction(ui_->actionExit, showPublication);
  ui_->menuFile->insertSeparator(ui_->actionExit);

  // Stays null when the sort item is last or absent, and insertAction then appends the new item at
  // the end.
  QAction* afterSort = nullptr;
  const auto edit = ui_->menuEdit->actions();
  for (qsizetype i = 0; i + 1 < edit.size(); ++i)
    if (edit[i] == ui_->actionSortByName) afterSort = edit[i + 1];
  ui_->menuEdit->insertAction(afterSort,
                              addCommandItem(this, QStringLiteral("名前の順に整列（文字コード順）"), kCmdSortByBytes));
  ui_->menuEdit->addAction(addCommandItem(this, QStringLiteral("タイトル…"), kCmdWebTitle));
  ui_->menuEdit->addAction(addCommandItem(this, QStringLiteral("公開URL…"), kCmdWebUrl));
  ui_->menuEdit->addAction(addCommandItem(this, QStringLiteral("コマの指定…"), kCmdWebPanels));
  QMenu* direction = ui_->menuEdit->addMenu(QStringLiteral("読む方向"));
  const QString names[] = {QStringLiteral("右から左"), QStringLiteral("左から右"), QStringLiteral("縦スクロール")};
  static_assert(std::size(names) == kDirectionCommands.size());
  for (std::size_t i = 0; i < kDirectionCommands.size(); ++i) {
    QAction* item = addCommandItem(this, names[i], kDirectionCommands[i]);
    item->setCheckable(true);
    direction->addAction(item);
  }
}

void MainWindow::useSettings(const QString& file) {
  settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
  const QSize size = settings_->value(QStringLiteral("window/size")).toSize();
  // A missing size reads as invalid and keeps the template's; a saved one is not taken below the
  // minimum.
  if (size.isValid()) resize(size.expandedTo(minimumSize()));
  if (settings_->value(QStringLiteral("window/maximized")).toBool()) setWindowState(windowState() | Qt::WindowMaximized);
  marks_->setChecked(kCmdWebReader, settings_->value(QStringLiteral("web/reader"), true).toBool());
  const std::string direction = settings_->value(QStringLiteral("web/direction")).toString().toStdString();
  // Straight to logic_ and not through runCommand, which would save at once and overwrite the
  // title, address and panel file not read yet. A value that matches no entry keeps the direction
  // set by init.
  for (std::size_t i = 0; i < kWebDirections.size(); ++i)
    if (kWebDirections[i] == direction) logic_->command(kDirectionCommands[i]);
  webTitle_ = settings_->value(QStringLiteral("web/title")).toString();
  // An address edited by hand into something else is not used.
  const QString url = settings_->value(QStringLiteral("web/url")).toString();
  webUrl_ = isBaseUrl(url.toStdString()) ? url : QString();
  webPanels_ = settings_->value(QStringLiteral("web/panels")).toString();
  // A hidden window gets its resize event only when it is shown, so the widgets are placed now.
  layoutForSize();
}

void MainWindow::saveChoices() {
  if (!settings_) return;
  settings_->setValue(QStringLiteral("web/reader"), logic_->webReaderOn());
  settings_->setValue(QStringLiteral("web/direction"), QString::fromStdString(logic_->webDirection()));
  settings_->setValue(QStringLiteral("web/title"), webTitle_);
  settings_->setValue(QStringLiteral("web/url"), webUrl_);
  settings_->setValue(QStringLiteral("web/panels"), webPanels_);
  settings_->setValue(QStringLiteral("window/maximized"), isMaximized());
  // A maximised window stores the size it returns to, so that leaving the maximised state after
  // the next start does not keep the screen's size.
  settings_->setValue(QStringLiteral("window/size"), isMaximized() ? normalGeometry().size() : size());
  settings_->sync();
}

void MainWindow::setWebTitle(const QString& title) {
  webTitle_ = title.trimmed();
  saveChoices();
}

void MainWindow::askWebTitle() {
  bool ok = false;
  const QString title = QInputDialog::getText(this, QStringLiteral("タイトル"), QString::fromUtf8(kWebTitlePrompt),
                                              QLineEdit::Normal, webTitle_, &ok);
  // ok tells a cancelled prompt from a field emptied on purpose, which clears the title.
  if (ok) setWebTitle(title);
}

// Gives false and keeps the old address when the text is refused. An empty text passes without the
// check and clears the address.
bool MainWindow::setWebUrl(const QString& url) {
  const QString trimmed = url.trimmed();
  if (!trimmed.isEmpty() && !isBaseUrl(trimmed.toStdString())) {
    logic_->say(kWebUrlRefusedMessage + trimmed.toStdString());
    return false;
  }
  webUrl_ = trimmed;
  saveChoices();
  return true;
}

void MainWindow::askWebUrl() {
  bool ok = false;
  const QString url = QInputDialog::getText(this, QStringLiteral("公開URL"), QString::fromUtf8(kWebUrlPrompt),
                                            QLineEdit::Normal, webUrl_, &ok);
  if (ok) (void)setWebUrl(url);
}

void MainWindow::askWebPanels() {
  bool ok = false;
  const QString file = QInputDialog::getText(this, QStringLiteral("コマの指定"), QString::fromUtf8(kWebPanelsPrompt),
                                             QLineEdit::Normal, webPanels_, &ok);
  if (ok) (void)setWebPanels(file);
}

// Only the path is remembered: the corrections read here serve as a check and are dropped. On a
// failure the old path stays and the reader's message is shown.
bool MainWindow::setWebPanels(const QString& file) {
  const QString trimmed = file.trimmed();
  // Read now, as brixola-cli reads --panels: a mistake is told when the
  // file is chosen, not after a whole build.
  if (!trimmed.isEmpty()) {
    if (const auto read = readPanelCorrections(trimmed.toStdString()); !read) {
      logic_->say(read.status().message());
      return false;
    }
  }
  webPanels_ = trimmed;
  saveChoices();
  return true;
}

// Three cases: a finished picture is applied from thumbnails_, a path already waiting is left
// alone, and a new one is queued. This function and the queued step use both containers on the
// window's thread while the worker touches neither, so no lock is needed.
void MainWindow::requestThumbnail(const QString& path) {
  if (thumbnails_.contains(path)) {
    applyThumbnail(path, thumbnails_.value(path));
    return;
  }
  // The drop hint is an entry too, but it is no absolute path and so is not read as a file.
  if (pendingThumbnails_.contains(path) || !path.startsWith(u'/')) return;
  pendingThumbnails_.insert(path);
  thumbnailPool_.start(QRunnable::create([this, path] {
    const QImage image = makeThumbnail(path);
    // Queued to the window's thread; the destructor waits for this worker.
    QMetaObject::invokeMethod(
        this,
        [this, path, image] {
          pendingThumbnails_.remove(path);
          // QPixmap belongs to the window's thread, so the worker hands over a QImage.
          const QIcon icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
          // A failed read is stored as a null icon, so the file is not tried again.
          thumbnails_.insert(path, icon);
          applyThumbnail(path, icon);
        },
        Qt::QueuedConnection);
  }));
}

void MainWindow::applyThumbnail(const QString& path, const QIcon& icon) {
  if (icon.isNull()) return;
  QListWidget* list = ui_->frameList;
  // Searched by path, because rows may have moved or gone since the request, and one path may be
  // listed several times.
  for (int i = 0; i < list->count(); ++i)
    if (QtFrameListBox::pathOf(list->item(i)) == path) list->item(i)->setIcon(icon);
}

void MainWindow::setServices(DialogServices services) { logic_->setServices(std::move(services)); }

// Must run only once: it converts the template's rectangles in place, and a second run would scale
// pixels again. With a 6 x 12 base, a rectangle at (10, 16) of size 40 x 14 becomes (15, 24) of
// size 60 x 21.
void MainWindow::layoutInDialogUnits() {
  const QFontMetrics fm(font());
  base_.x = averageCharWidth(fm.horizontalAdvance(QString::fromLatin1(
      kAverageWidthSample.data(), static_cast<qsizetype>(kAverageWidthSample.size()))));
  base_.y = fm.height();

  auto toPixels = [this](const QRect& r) {
    return QRect(dialogUnitsToPixelsX(r.x(), base_), dialogUnitsToPixelsY(r.y(), base_),
                 dialogUnitsToPixelsX(r.width(), base_), dialogUnitsToPixelsY(r.height(), base_));
  };
  for (QWidget* w : ui_->client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    w->setGeometry(toPixels(w->geometry()));
  }
  // Recorded after the conversion, since layoutForSize starts from these pixel rectangles.
  for (QWidget* w : ui_->client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    templateRects_.insert(w, w->geometry());
  const QRect client = toPixels(ui_->client->geometry());
  const int menuHeight = ui_->menuBar->sizeHint().height();
  // The template's height covers the client area alone, so the menu bar is added.
  templateSize_ = QSize(client.width(), client.height() + menuHeight);
  setMinimumSize(templateSize_);
  resize(templateSize_);
  layoutForSize();
}

// The template's places for a larger window: the list takes the extra
// height and, with the progress line and the help, the extra width; the
// buttons keep their size and order along the bottom.
void MainWindow::layoutForSize() {
  if (templateRects_.isEmpty()) return;
  const int menuHeight = ui_->menuBar->sizeHint().height();
  // Measured from the template each time, not from the last layout, so rounding such as dw / 2
  // does not add up over many resizes.
  const int dw = std::max(0, width() - templateSize_.width());
  const int dh = std::max(0, height() - templateSize_.height());
  ui_->menuBar->setGeometry(0, 0, width(), menuHeight);
  ui_->client->setGeometry(0, menuHeight, width(), height() - menuHeight);
  // For a window 100 wider and 40 taller, the list grows by both. deleteButton moves 50 right,
  // deleteAllButton and exitButton 100 right, and the other buttons stay in their columns; all of
  // them move 40 down. The remaining widgets move 40 down and widen by 100.
  for (auto it = templateRects_.cbegin(); it != templateRects_.cend(); ++it) {
    QWidget* w = it.key();
    const QRect r = it.value();
    if (w == ui_->frameList) {
      w->setGeometry(r.adjusted(0, 0, dw, dh));
    } else if (w == ui_->deleteButton) {
      w->setGeometry(r.translated(dw / 2, dh));
    } else if (w == ui_->deleteAllButton || w == ui_->exitButton) {
      w->setGeometry(r.translated(dw, dh));
    } else if (qobject_cast<QPushButton*>(w)) {
      w->setGeometry(r.translated(0, dh));
    } else {
      w->setGeometry(r.translated(0, dh).adjusted(0, 0, dw, 0));
    }
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  layoutForSize();
}

void MainWindow::done(int result) {
  // Saved before the base class hides the window.
  saveChoices();
  QDialog::done(result);
}

// Runs after the last menu item has been added; a button or action made later would not be
// connected.
void MainWindow::connectCommands() {
  for (QPushButton* b : findChildren<QPushButton*>()) {
    const int command = commandOf(b);
    if (command < 0) continue;
    connect(b, &QPushButton::clicked, this, [this, command] { runCommand(command); });
  }
  for (QAction* a : findChildren<QAction*>()) {
    const int command = commandOf(a);
    if (command < 0) continue;
    connect(a, &QAction::triggered, this, [this, a, command] {
      // Qt flips a checkable item on its own; here the commands set the
      // marks, so the flip is undone first.
      if (a->isCheckable()) {
        // With the web reader off, the click checks the item, this unchecks it, and the command
        // then checks it. Without this step the command would find it on and switch it off again.
        // The blocker keeps the correction from emitting signals.
        const QSignalBlocker block(a);
        a->setChecked(!a->isChecked());
      }
      runCommand(command);
    });
  }
}

void MainWindow::runCommand(int command) {
  if (command == kCmdWebTitle) {
    askWebTitle();
    return;
  }
  if (command == kCmdWebUrl) {
    askWebUrl();
    return;
  }
  if (command == kCmdWebPanels) {
    askWebPanels();
    return;
  }
  if (logic_->command(command)) {
    done(1);
    return;
  }
  // These commands change stored choices through logic_. Colour count, size and grey are not among
  // what saveChoices writes, so they need no save here.
  if (command == kCmdWebReader || std::find(kDirectionCommands.begin(), kDirectionCommands.end(), command) !=
                                      kDirectionCommands.end())
    saveChoices();
}

void MainWindow::dropPaths(const std::vector<std::string>& paths) { logic_->drop(paths); }

void MainWindow::setProgressText(const std::string& text) {
  ui_->progressLine->setText(QString::fromStdString(text));
  // repaint draws at once, so the text shows even while the caller keeps the event loop waiting.
  ui_->progressLine->repaint();
}

void MainWindow::selectFrame(int index) {
  listBox_->select(index);
  ui_->frameList->repaint();
}

QListWidget* MainWindow::frameList() const { return ui_->frameList; }
QLabel* MainWindow::progressLine() const { return ui_->progressLine; }

QAction* MainWindow::action(int command) const {
  for (QAction* a : findChildren<QAction*>())
    if (commandOf(a) == command) return a;
  return nullptr;
}

QPushButton* MainWindow::button(int command) const {
  for (QPushButton* b : findChildren<QPushButton*>())
    if (commandOf(b) == command) return b;
  return nullptr;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const auto paths = localPaths(event->mimeData());
  if (paths.empty()) return;
  dropPaths(paths);
  event->acceptProposedAction();
}

// QDialog calls this for Escape and for the window's close button. Going through kCmdExit ends the
// dialog with result 1 instead of the 0 that QDialog::reject gives.
void MainWindow::reject() { runCommand(kCmdExit); }

}  // namespace builder::app
