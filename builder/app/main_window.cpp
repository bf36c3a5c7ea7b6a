#include "builder/app/main_window.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QUrl>

#include "builder/app/commands.h"
#include "builder/app/qt_controls.h"
#include "ui_main_dialog.h"

namespace builder::app {

namespace {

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

}  // namespace

QFont dialogFont() {
  QFont font;
  font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                    QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                    QStringLiteral("TakaoPGothic")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(9);
  return font;
}

MainWindow::MainWindow(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::MainDialog>()) {
  ui_->setupUi(this);
  addOptionItems(this, ui_->menuColors, kColorItems, QStringLiteral("色"));
  addOptionItems(this, ui_->menuSize, kSizeItems, QString());
  setFont(dialogFont());
  for (QMenu* menu : findChildren<QMenu*>()) menu->setFont(font());
  layoutInDialogUnits();
  setSizeGripEnabled(false);
  setAcceptDrops(true);

  listBox_ = std::make_unique<QtFrameListBox>(ui_->frameList);
  marks_ = std::make_unique<QtMenuMarks>(findChildren<QAction*>());
  logic_ = std::make_unique<MainDialog>(*listBox_, *marks_, DialogServices{});
  connectCommands();
  logic_->init();

  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

MainWindow::~MainWindow() = default;

void MainWindow::setServices(DialogServices services) { logic_->setServices(std::move(services)); }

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
  const QRect client = toPixels(ui_->client->geometry());
  const int menuHeight = ui_->menuBar->sizeHint().height();
  ui_->menuBar->setGeometry(0, 0, client.width(), menuHeight);
  ui_->client->setGeometry(0, menuHeight, client.width(), client.height());
  setFixedSize(client.width(), client.height() + menuHeight);
}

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
        const QSignalBlocker block(a);
        a->setChecked(!a->isChecked());
      }
      runCommand(command);
    });
  }
}

void MainWindow::runCommand(int command) {
  if (logic_->command(command)) done(1);
}

void MainWindow::dropPaths(const std::vector<std::string>& paths) { logic_->drop(paths); }

void MainWindow::setProgressText(const std::string& text) {
  ui_->progressLine->setText(QString::fromStdString(text));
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

void MainWindow::reject() { runCommand(kCmdExit); }

}  // namespace builder::app
