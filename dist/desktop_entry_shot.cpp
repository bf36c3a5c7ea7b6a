// desktop_entry_shot ENTRY.desktop OUT.png: draws a desktop entry as an
// application menu shows it, its icon looked up by name in the installed
// icon themes at 48 pixels and its name below, and prints the sizes in which
// the theme has the icon. Run it on the installed entry (docs/ keeps the
// picture; the package test checks the icon is found).
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTextStream>
#include <iostream>

namespace {

// The value of `key` in the [Desktop Entry] group, empty when missing.
QString entryValue(const QString& path, const QString& key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream in(&file);
  bool inEntry = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith('[')) {
      inEntry = line == "[Desktop Entry]";
    } else if (inEntry && line.startsWith(key + '=')) {
      return line.mid(key.size() + 1);
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::cerr << "usage: desktop_entry_shot ENTRY.desktop OUT.png\n";
    return 2;
  }
  const QString entry = QString::fromLocal8Bit(argv[1]);
  const QString iconName = entryValue(entry, "Icon");
  const QString name = entryValue(entry, "Name");
  if (iconName.isEmpty() || name.isEmpty()) {
    std::cerr << "no Icon or Name in " << argv[1] << "\n";
    return 1;
  }
  // Where a desktop looks for icon themes, whatever Qt's platform knows.
  QStringList searchPaths = QIcon::themeSearchPaths();
  const QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  for (const QString& dir : dataDirs.split(':', Qt::SkipEmptyParts)) searchPaths << dir + "/icons";
  QIcon::setThemeSearchPaths(searchPaths);
  QIcon::setThemeName("hicolor");
  const QIcon icon = QIcon::fromTheme(iconName);
  std::cout << "icon " << iconName.toStdString() << " sizes";
  for (const QSize& s : icon.availableSizes()) std::cout << " " << s.width() << "x" << s.height();
  std::cout << std::endl;
  if (icon.isNull()) {
    std::cerr << "icon " << iconName.toStdString() << " is not in the icon themes\n";
    return 1;
  }

  constexpr int kIcon = 48;
  QImage shot(96, 80, QImage::Format_ARGB32);
  shot.fill(QColor(0xf2, 0xf2, 0xf2));
  QPainter painter(&shot);
  painter.drawPixmap((shot.width() - kIcon) / 2, 6, icon.pixmap(kIcon, kIcon));
  QFont font = painter.font();
  font.setPixelSize(12);
  painter.setFont(font);
  painter.setPen(QColor(0x20, 0x20, 0x20));
  painter.drawText(QRect(0, 6 + kIcon + 4, shot.width(), 18), Qt::AlignHCenter | Qt::AlignTop, name);
  painter.end();
  if (!shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
