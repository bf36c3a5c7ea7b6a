#include "builder/cli/serve.h"

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <ostream>
#include <system_error>

#include "builder/platform/posix_process.h"
#include "builder/preview/interrupt.h"
#include "builder/preview/preview_server.h"
#include "builder/publish/publication_subfolders.h"
#include "builder/publish/publish.h"
#include "builder/publish/web_reader.h"

namespace fs = std::filesystem;

namespace builder::cli {

namespace {

// A publication that is about to switch is waited for; one that is still
// making its files is not.
constexpr std::chrono::milliseconds kPublishingWait{2000};
// How often a served folder is looked at for a publication killed in it.
constexpr std::chrono::milliseconds kRepairStep{500};

// The subfolders of the publication that are links publish wrote through
// (it writes into the folder a link names), each to be served from the
// folder it names. Only a folder that holds the subfolder's page is one:
// a link anywhere else, as every link beneath, is not followed, so that a
// folder from elsewhere cannot have serve hand out what its links point at.
std::map<std::string, fs::path> linkedSubfolders(const fs::path& folder, std::ostream& err) {
  std::map<std::string, fs::path> linked;
  for (const auto& sub : kPublicationSubfolders) {
    const fs::path entry = folder / sub.name;
    std::error_code ec;
    if (!fs::is_symlink(entry, ec)) continue;
    const fs::path target = fs::canonical(entry, ec);
    struct stat st {};
    if (!ec && fs::is_directory(target, ec) && ::lstat((target / sub.page).c_str(), &st) == 0 &&
        S_ISREG(st.st_mode)) {
      linked[sub.name] = target;
    } else {
      err << "brixola-cli: " << entry.string() << " is a link to " << fs::read_symlink(entry, ec).string()
          << ", which holds no " << sub.name << "/" << sub.page << " of a publication; it is not served\n";
    }
  }
  return linked;
}

}  // namespace

std::string servedStartPage(const fs::path& publishFolder) {
  std::error_code ec;
  if (fs::is_regular_file(publishFolder / kWebFolderName / "index.html", ec)) {
    return std::string(kWebFolderName) + "/index.html";
  }
  return "flash/mob.html";
}

int serveFolder(const fs::path& publishFolder, const fs::path& ruffleFolder, bool open, std::ostream& out,
                std::ostream& err) {
  std::error_code ec;
  const fs::path folder = fs::canonical(publishFolder, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    err << "brixola-cli: " << publishFolder.string() << " is not a folder\n";
    return 1;
  }
  // A publication killed between switching two subfolders is completed
  // before anyone reads it; a running one switches its own.
  if (builder::openPublicationFolder(folder, kPublishingWait) == OpenedFolder::kPublishing) {
    err << "brixola-cli: another publish into " << folder.string()
        << " is running; its publication is served once it has switched\n";
  }
  // A folder that holds no publication would be served to no use, with an
  // address that answers 404.
  if (!fs::is_directory(folder / "flash", ec) && !fs::is_directory(folder / kWebFolderName, ec)) {
    err << "brixola-cli: " << publishFolder.string() << " holds no publication (neither flash/ nor "
        << kWebFolderName << "/)\n";
    return 1;
  }
  preview::PreviewServer server;
  preview::ServedFolders served{folder, ruffleFolder.empty() ? fs::path() : fs::canonical(ruffleFolder, ec), "flash"};
  served.linked = linkedSubfolders(folder, err);
  if (const Status started = server.start(served); !started) {
    err << "brixola-cli: cannot serve " << folder.string() << ": " << started.message() << "\n";
    return 1;
  }
  if (ruffleFolder.empty()) {
    err << "brixola-cli: Ruffle is not installed beside the program; the movies of flash/ will not play\n";
  }
  const std::string url = server.urlFor(servedStartPage(folder));
  out << url << "\n" << std::flush;
  err << "brixola-cli: serving " << folder.string() << " until interrupted (Ctrl-C)\n";
  if (open && builder::posix::openInBrowser(url) != 0) {
    err << "brixola-cli: no browser started; open " << url << " by hand\n";
  }
  // A publication killed while the folder is served is completed as soon
  // as its lock is gone, not only by the next program that opens it.
  preview::waitForInterrupt(kRepairStep, [&folder] { (void)builder::openPublicationFolder(folder); });
  return 0;
}

}  // namespace builder::cli
