#include "builder/publish/publish.h"

#include <cstdlib>
#include <filesystem>

#include "builder/common/build_failures.h"
#include "builder/common/probes.h"
#include "builder/common/text.h"
#include "builder/publish/web_reader.h"
#include "packer/format.h"

namespace fs = std::filesystem;

namespace builder {
namespace {

// A picker stands on the user's home folder when there is no last folder,
// as it stood on the system drive's root where the program came from.
std::string homeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/";
}

}  // namespace

std::string mobilePageText(const std::string& firstMovie) {
  return "<html><a href=\"" + firstMovie + "\">Start_Comic[Flash]</a></html>";
}

std::string pcPageText(const std::string& firstMovie) {
  return "<html><!-- saved from url=(0013)about:internet --><iframe src=\"" + firstMovie +
         "\" width=264 height=264></html>";
}

std::string docomoPageText() {
  return "<html><OBJECT \n\tdeclare \n\tid=\"application.declaration\" \n\tdata=\"http://APPLI_URL/Zorbly.jam\" "
         "\n\ttype=\"application/x-jam\"><PARAM name=\"url\" value=\"http://DATA_URL/\">\n</OBJECT>\n<A "
         "ista=\"#application.declaration\" href=\"ERROR.HTML\">Start_Comic[i-APL]</a>\n</HTML>";
}

std::string loadLastFolder(Session& session) {
  auto line = readFirstTextLine(session.settingsFolder() / kSettingsFileName);
  if (!line) return homeFolder();
  // The file is written without a line end; one added by hand would only
  // keep the picker from finding the folder.
  if (!line->empty() && line->back() == '\n') line->pop_back();
  return line->empty() ? homeFolder() : *line;
}

void saveLastFolder(Session& session, const std::string& folder) {
  std::error_code ec;
  fs::create_directories(session.settingsFolder(), ec);
  writeTextFile(session.settingsFolder() / kSettingsFileName, folder);
}

int publishToFolder(Session& session, const std::vector<std::string>& builtFiles) {
  std::string last = loadLastFolder(session);
  auto chosen = session.platform().pickFolder("フォルダ選択", last);
  if (!chosen) return -1;
  // A choice without a file-system path lands in a folder of the user's own.
  std::string folder = chosen->empty() ? (fs::path(homeFolder()) / "mydoc").string() : *chosen;

  std::vector<std::string> failures;
  const auto report = [&] {
    std::string text = kPublishFailedMessage;
    for (const auto& line : failures) text += "\n" + line;
    session.showMessage(text);
    return kPublishFailed;
  };
  // Only a folder that is there is remembered.
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    failures.push_back(folder + ": " + (ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message()));
    return report();
  }
  saveLastFolder(session, folder);

  const fs::path flash = fs::path(folder) / "flash";
  const fs::path docomo = fs::path(folder) / "docomo";
  for (const fs::path& sub : {flash, docomo}) {
    fs::create_directory(sub, ec);
    std::error_code kind;
    if (!fs::is_directory(sub, kind)) {
      failures.push_back(sub.string() + ": " + (ec ? ec.message() : std::make_error_code(std::errc::file_exists).message()));
    }
  }

  session.enterWorkFolder();
  const auto copy = [&](const fs::path& into, const std::string& name) {
    CopyError why;
    if (copyWholeFile(into / name, session.inWork(name), why) != 0) {
      failures.push_back(writeFailure(why.source ? session.inWork(name) : into / name, why.error));
    }
  };
  for (const auto& name : builtFiles) {
    if (name.find(".swf") != std::string::npos) copy(flash, name);
    if (name.find(packer::kChunkExtension) != std::string::npos) copy(docomo, name);
  }
  const std::string first = builtFiles.empty() ? std::string() : builtFiles.front();
  const auto page = [&](const fs::path& file, const std::string& text) {
    if (const int error = writeTextFile(file, text); error != 0) failures.push_back(writeFailure(file, error));
  };
  page(flash / "mob.html", mobilePageText(first));
  page(flash / "pc.html", pcPageText(first));
  page(docomo / "docomo.html", docomoPageText());
  if (session.platform().isWebReaderOn()) writeWebReader(session, folder, builtFiles, failures);
  if (!failures.empty()) return report();
  session.showMessage("完了");
  return 0;
}

}  // namespace builder
