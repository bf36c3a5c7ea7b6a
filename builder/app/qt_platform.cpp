#include "builder/app/qt_platform.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTranslator>
#include <QUrl>
#include <cstdlib>

#include "builder/app/commands.h"
#include "builder/platform/posix_process.h"
#include "builder/workfolder/session.h"

namespace builder::app {

namespace {

// The folder picker that also takes a folder typed in that does not exist
// yet: it is made (with its parents) and chosen, where Qt's own picker
// would refuse it as not found.
class FolderPicker : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    if (const QString path = typedNewFolder(); !path.isEmpty()) QDir().mkpath(path);
    QFileDialog::accept();
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QFileDialog::showEvent(event);
    if (choose_) return;
    if (auto* box = findChild<QDialogButtonBox*>()) choose_ = box->button(QDialogButtonBox::Open);
    if (choose_) choose_->installEventFilter(this);
  }

  // Qt's picker turns its button off while the name typed is no folder yet;
  // such a name is a folder to make, so the button stays on for it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == choose_ && event->type() == QEvent::EnabledChange && !choose_->isEnabled() &&
        !typedNewFolder().isEmpty()) {
      choose_->setEnabled(true);
    }
    return QFileDialog::eventFilter(watched, event);
  }

 private:
  // The folder named in the edit box when it is not there yet, else empty.
  QString typedNewFolder() const {
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = edit ? edit->text().trimmed() : QString();
    if (typed.isEmpty()) return {};
    const QString path = QDir::cleanPath(QDir(directory()).absoluteFilePath(typed));
    return QFileInfo::exists(path) ? QString() : path;
  }

  QPointer<QPushButton> choose_;
};

}  // namespace

QString loadQtTranslations() {
  auto* app = QCoreApplication::instance();
  if (!app) return {};
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  QList<QLocale> choices;
  const QLocale user = QLocale::system();
  if (user.language() != QLocale::English && user.language() != QLocale::C) choices << user;
  choices << QLocale(QLocale::Japanese, QLocale::Japan);
  for (const QLocale& locale : choices) {
    auto* translator = new QTranslator(app);
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
      QCoreApplication::installTranslator(translator);
      return translator->language();
    }
    delete translator;
  }
  return {};
}

void QtPlatform::showMessage(const std::string& text) {
  QMessageBox box(window_.data());
  box.setWindowTitle(QString::fromUtf8(builder::kMessageCaption));
  box.setText(QString::fromStdString(text));
  box.setTextFormat(Qt::PlainText);
  // A message names folders and, after a publication, the command that
  // serves it: the author can select and copy them.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.setIcon(QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
  box.exec();
}

std::optional<std::string> QtPlatform::pickFolder(const std::string& title,
                                                  const std::string& preselected) {
  FolderPicker dialog(window_.data(), QString::fromStdString(title));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The last folder is shown selected inside its parent, its name in the
  // edit box, so that OK alone chooses it again.
  const QFileInfo last(QString::fromStdString(preselected));
  if (!preselected.empty() && last.isDir()) {
    const QString path = QDir::cleanPath(last.absoluteFilePath());
    const QFileInfo clean(path);
    if (clean.isRoot()) {
      dialog.setDirectory(path);
    } else {
      dialog.setDirectory(clean.absolutePath());
      dialog.selectFile(clean.fileName());
    }
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::string();
  return QDir::cleanPath(chosen.first()).toStdString();
}

void QtPlatform::openPage(const std::filesystem::path& page) {
  const char* browser = std::getenv("BROWSER");
  if (browser && *browser) {
    builder::posix::openInBrowser(page);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

void QtPlatform::setProgressText(const std::string& text) {
  if (window_) window_->setProgressText(text);
}

void QtPlatform::selectFrame(int index) {
  if (window_) window_->selectFrame(index);
}

int QtPlatform::colorCount() { return window_ ? window_->logic().colorCount() : kStartColorCount; }

int QtPlatform::targetSize() { return window_ ? window_->logic().targetSize() : kStartTargetSize; }

int QtPlatform::isGrayOn() {
  if (!window_) {
    showMessage(kGrayReadFailedMessage);
    return -1;
  }
  return window_->logic().grayOn();
}

bool QtPlatform::isWebReaderOn() { return window_ && window_->logic().webReaderOn(); }

std::string QtPlatform::webTitle() { return window_ ? window_->webTitle().toStdString() : std::string(); }
std::string QtPlatform::webUrl() { return window_ ? window_->webUrl().toStdString() : std::string(); }
std::string QtPlatform::webPanels() { return window_ ? window_->webPanels().toStdString() : std::string(); }

std::string QtPlatform::webDirection() {
  return window_ ? window_->logic().webDirection() : std::string(kWebDirections[0]);
}

}  // namespace builder::app
