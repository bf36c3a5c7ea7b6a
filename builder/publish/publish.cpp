#include "builder/publish/publish.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "builder/common/base_url.h"
#include "builder/common/build_failures.h"
#include "builder/common/probes.h"
#include "builder/common/status.h"
#include "builder/common/text.h"
#include "builder/publish/host_hints.h"
#include "builder/publish/panel_corrections.h"
#include "builder/publish/publication_id.h"
#include "builder/publish/publication_subfolders.h"
#include "builder/publish/publish_folder_lock.h"
#include "builder/publish/published_message.h"
#include "builder/publish/web_page.h"
#include "builder/publish/web_reader.h"
#include "fileio/atomic_file.h"
#include "fileio/folder_swap.h"
#include "fileio/home_folder.h"
#include "fileio/read_file.h"
#include "packer/format.h"

namespace fs = std::filesystem;

namespace builder {
namespace {

// A picker stands on the user's home folder when there is no last folder,
// as it stood on the system drive's root where the program came from.
std::string pickerHome() {
  const std::filesystem::path home = fileio::homeFolder();
  return home.empty() ? "/" : home.string();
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

std::string loadLastFolder(const WorkFolder& folder) {
  auto line = readFirstTextLine(folder.settingsFolder() / kSettingsFileName);
  if (!line) return pickerHome();
  // The file is written without a line end; one added by hand would only
  // keep the picker from finding the folder.
  if (!line->empty() && line->back() == '\n') line->pop_back();
  return line->empty() ? pickerHome() : *line;
}

void saveLastFolder(const WorkFolder& workFolder, const std::string& folder) {
  std::error_code ec;
  fs::create_directories(workFolder.settingsFolder(), ec);
  // A folder that cannot be remembered is only asked for again next time.
  (void)writeTextFile(workFolder.settingsFolder() / kSettingsFileName, folder);
}

namespace {

constexpr const char* kJournalName = "switching";

// One subfolder of a publication: where readers find it (a link to a folder
// is the folder it names), where it is made anew, and the names that the
// publication writes into it.
struct Subfolder {
  std::string name;
  fs::path live;
  fs::path staged;
  std::set<std::string> written;
  // Folders of the publication that are made anew, not carried over.
  std::set<std::string> remade;
  // Holds the phone data's chunks: those of the earlier publication are
  // not carried over either, so that fewer new ones leave no old ones after them.
  bool chunks = false;
};

bool entryExists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A new folder's place taken: the old one keeps it, or, where the file
// system has no exchange, it is put aside first and brought back on failure.
Status switchIn(const fs::path& staged, const fs::path& live, const fs::path& aside) {
  if (!entryExists(live)) return fileio::renameNew(staged, live);
  if (Status exchanged = fileio::exchangePaths(staged, live); !fileio::exchangeUnsupported(exchanged))
    return exchanged;
  if (Status putAside = fileio::renameNew(live, aside); !putAside) return putAside;
  if (Status moved = fileio::renameNew(staged, live); !moved) {
    (void)fileio::renameNew(aside, live);  // the old folder back: the failure is the one told
    return moved;
  }
  // The old folder goes where the staged one was, as an exchange leaves it;
  // it is cleared with the staging folder all the same.
  (void)fileio::renameNew(aside, staged);
  return {};
}

ino_t inodeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Keeps the entries of an earlier publication's folder in the new one:
// each file by a second link to it (a copy where the file system has no
// links), folders with their content, links and FIFOs made again; the
// names in `skip` are left out. Failures are added as "shown path: reason".
void carryOver(const fs::path& from, const fs::path& to, const fs::path& shown, const std::set<std::string>& skip,
               std::vector<std::string>& failures) {
  std::error_code ec;
  fs::directory_iterator it(from, ec);
  if (ec) {
    failures.push_back(writeFailure(shown, ec.value()));
    return;
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (skip.count(name)) continue;
    const fs::path source = it->path();
    const fs::path target = to / name;
    struct stat st {};
    int error = 0;
    if (::lstat(source.c_str(), &st) != 0) {
      error = errno;
    } else if (S_ISDIR(st.st_mode)) {
      if (::mkdir(target.c_str(), 0700) != 0) {
        error = errno;
      } else {
        carryOver(source, target, shown / name, {}, failures);
        ::chmod(target.c_str(), st.st_mode & 07777);
      }
    } else if (S_ISREG(st.st_mode)) {
      if (::link(source.c_str(), target.c_str()) != 0) {
        CopyError why;
        if (copyWholeFile(target, source, &why) != 0) error = why.error ? why.error : EIO;
        else ::chmod(target.c_str(), st.st_mode & 07777);
      }
    } else if (S_ISLNK(st.st_mode)) {
      std::error_code linkError;
      const fs::path points = fs::read_symlink(source, linkError);
      if (linkError || ::symlink(points.c_str(), target.c_str()) != 0) error = linkError ? linkError.value() : errno;
    } else if (S_ISFIFO(st.st_mode)) {
      if (::mkfifo(target.c_str(), st.st_mode & 07777) != 0) error = errno;
    } else {
      error = EINVAL;  // a device or a socket: nothing a publication keeps
    }
    if (error != 0) failures.push_back(writeFailure(shown / name, error));
  }
  if (ec) failures.push_back(writeFailure(shown, ec.value()));
}

// The chunk files of an earlier publication in `folder`.
std::set<std::string> earlierChunks(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    struct stat st {};
    if (packer::isChunkName(name) && ::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.insert(name);
  }
  return names;
}

std::string journalText(const std::vector<Subfolder>& subs) {
  std::string text;
  for (const auto& sub : subs) {
    text += std::to_string(inodeOf(sub.staged));
    text += '\0';
    text += sub.name;
    text += '\0';
    text += sub.live.string();
    text += '\0';
  }
  return text;
}

}  // namespace

void (*publishSwitchSeam)(std::size_t switched) = nullptr;

namespace {

// A subfolder as the journal names it: the staged folder's inode, its name
// in the staging folder and where readers find it.
struct JournalEntry {
  ino_t staged = 0;
  std::string name;
  fs::path live;
};

// The journal's entries; none when it is missing or damaged, which can only
// be before the first switch, as it is written whole before it.
std::vector<JournalEntry> readJournal(const fs::path& journal) {
  const Result<std::vector<std::uint8_t>> bytes = fileio::readWholeFile(journal);
  if (!bytes) return {};
  std::vector<std::string> fields;
  std::string field;
  for (const auto byte : *bytes) {
    if (byte == 0) {
      fields.push_back(field);
      field.clear();
    } else {
      field += static_cast<char>(byte);
    }
  }
  if (!field.empty() || fields.size() % 3 != 0) return {};
  std::vector<JournalEntry> entries;
  for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
    const ino_t staged = static_cast<ino_t>(std::strtoull(fields[i].c_str(), nullptr, 10));
    if (staged == 0 || fields[i + 1].empty() || fields[i + 1].find('/') != std::string::npos) return {};
    entries.push_back({staged, fields[i + 1], fields[i + 2]});
  }
  return entries;
}

}  // namespace

void finishInterruptedPublication(const fs::path& publishFolder) {
  const fs::path staging = publishFolder / kPublishStagingName;
  if (!entryExists(staging)) return;
  const std::vector<JournalEntry> entries = readJournal(staging / kJournalName);
  // Every subfolder is either switched already or staged whole: the switch
  // is completed. Otherwise (a staged folder gone) it cannot be, and the
  // folders switched so far go back, to the earlier publication.
  bool whole = true;
  for (const auto& entry : entries) {
    if (inodeOf(entry.live) != entry.staged && inodeOf(staging / entry.name) != entry.staged) whole = false;
  }
  for (const auto& entry : entries) {
    const fs::path from = staging / entry.name;
    const fs::path aside = staging / (entry.name + ".old");
    const bool switched = inodeOf(entry.live) == entry.staged;
    // Best effort: what cannot be switched now stays as it is.
    if (whole && !switched) (void)switchIn(from, entry.live, aside);
    if (!whole && switched) {
      // Where the system has no exchange, a kill may have left the old
      // folder still put aside.
      const fs::path old = entryExists(from) ? from : aside;
      if (entryExists(old)) (void)switchIn(old, entry.live, staging / (entry.name + ".new"));
    }
  }
  if (!entries.empty()) (void)fileio::syncFolder(publishFolder);
  std::error_code ec;
  fs::remove_all(staging, ec);
}

OpenedFolder openPublicationFolder(const fs::path& publishFolder, std::chrono::milliseconds wait) {
  const PublishFolderLock lock(publishFolder, wait);
  if (lock.busy()) return OpenedFolder::kPublishing;
  finishInterruptedPublication(publishFolder);
  return OpenedFolder::kWhole;
}

namespace {

bool hadEarlierPublication(const fs::path& publish) {
  for (const auto& sub : kPublicationSubfolders)
    if (entryExists(publish / sub.name / sub.page)) return true;
  return false;
}

// The author waits here, the folder chosen, while the last pictures are
// made: the progress line says what for and how far it is, each time the
// count has moved. Pictures already made pass without a line.
void waitForPictures(Desktop& desktop, PagePictures& pictures) {
  int shown = -1;
  while (!pictures.waitFor(kPictureProgressStep)) {
    const int made = pictures.made();
    if (made == shown) continue;
    shown = made;
    desktop.setProgressText(format(kPictureProgressText, made, pictures.frameCount()));
  }
}

}  // namespace

Published publishToFolder(Desktop& desktop, BuildOptions& options, WorkFolder& workFolder,
                          const std::vector<std::string>& builtFiles, PagePictures* pictures, bool greyData) {
  std::string last = loadLastFolder(workFolder);
  auto chosen = desktop.pickFolder("フォルダ選択", last);
  if (!chosen) return Published::kNoFolder;
  // A choice without a file-system path lands in a folder of the user's own.
  std::string folder = chosen->empty() ? (fs::path(pickerHome()) / "mydoc").string() : *chosen;
  const fs::path publish = folder;
  const fs::path staging = publish / kPublishStagingName;

  std::vector<std::string> failures;
  std::vector<Subfolder> subs;
  bool hadEarlier = false;
  const auto report = [&](const char* heading = kPublishFailedMessage) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    std::string text = heading;
    // Files are named where the publication puts them, not where it made them.
    for (auto line : failures) {
      if (line.rfind(staging.string() + ":", 0) == 0) line = publish.string() + line.substr(staging.string().size());
      for (const auto& sub : subs) {
        const std::string stagedPrefix = sub.staged.string();
        if (line.rfind(stagedPrefix, 0) == 0 && (line[stagedPrefix.size()] == '/' || line[stagedPrefix.size()] == ':')) {
          line = (publish / sub.name).string() + line.substr(stagedPrefix.size());
        }
      }
      text += "\n" + line;
    }
    text += "\n";
    text += hadEarlier ? kEarlierPublicationKeptMessage : kNothingPublishedMessage;
    desktop.showMessage(text);
    return Published::kFailed;
  };
  // Only a folder that is there is remembered.
  std::error_code ec;
  if (!fs::is_directory(publish, ec)) {
    failures.push_back(folder + ": " + (ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message()));
    return report();
  }
  saveLastFolder(workFolder, folder);
  // Held to the end: the staging folder and the switch are this
  // publication's alone, and a later one waits for them.
  const PublishFolderLock lock(publish, kPublishFolderWait,
                               [&] { desktop.setProgressText(format(kPublishFolderWaitText, folder.c_str())); });
  if (lock.busy()) {
    desktop.showMessage(format(kPublishFolderBusyMessage, folder.c_str()) + "\n" +
                        (hadEarlierPublication(publish) ? kEarlierPublicationKeptMessage : kNothingPublishedMessage));
    return Published::kFailed;
  }
  finishInterruptedPublication(publish);

  subs.push_back({"flash", publish / "flash", staging / "flash", {"mob.html", "pc.html"}, {}});
  subs.push_back({"docomo", publish / "docomo", staging / "docomo", {"docomo.html"}, {}, true});
  if (options.isWebReaderOn()) {
    const auto names = webReaderFileNames(workFolder);
    subs.push_back({kWebFolderName, publish / kWebFolderName, staging / kWebFolderName, {}, {}});
    if (pictures) subs.back().remade.insert(kPagesFolderName);
    // Files in folders of their own (the icons) replace single entries.
    for (const auto& name : names) {
      if (name.find('/') == std::string::npos) subs.back().written.insert(name);
    }
  }
  Subfolder& flash = subs[0];
  Subfolder& docomo = subs[1];
  for (const auto& name : builtFiles) {
    if (name.find(".swf") != std::string::npos) flash.written.insert(name);
    if (name.find(packer::kChunkExtension) != std::string::npos) docomo.written.insert(name);
  }
  hadEarlier = hadEarlierPublication(publish);

  // A subfolder's name taken by a file, or a name of the publication taken
  // by a folder: nothing is written, nothing of the user's is removed.
  for (auto& sub : subs) {
    const fs::path shown = sub.live;
    struct stat st {};
    if (::lstat(sub.live.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) sub.live = fs::canonical(sub.live, ec);  // a link to the folder: the folder
    if (ec || !fs::is_directory(sub.live, ec)) {
      failures.push_back(writeFailure(shown, ENOTDIR));
      continue;
    }
    for (const auto& name : sub.written) {
      if (::lstat((sub.live / name).c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        failures.push_back(writeFailure(shown / name, S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
      }
    }
    for (const auto& name : sub.remade) {
      if (::lstat((sub.live / name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        failures.push_back(writeFailure(shown / name, ENOTDIR));
      }
    }
  }
  if (!failures.empty()) return report();

  if (::mkdir(staging.c_str(), 0700) != 0) {
    failures.push_back(writeFailure(staging, errno));
    return report();
  }
  for (auto& sub : subs) {
    if (::mkdir(sub.staged.c_str(), 0777) != 0) {
      failures.push_back(writeFailure(sub.staged, errno));
      return report();
    }
    std::set<std::string> skip = sub.written;
    skip.insert(sub.remade.begin(), sub.remade.end());
    if (sub.chunks) skip.merge(earlierChunks(sub.live));
    if (fs::is_directory(sub.live, ec)) carryOver(sub.live, sub.staged, publish / sub.name, skip, failures);
  }
  if (!failures.empty()) return report();

  (void)workFolder.enter();
  const auto copy = [&](const fs::path& into, const std::string& name) {
    CopyError why;
    if (copyWholeFile(into / name, workFolder / name, &why) != 0) {
      failures.push_back(writeFailure(why.source ? workFolder / name : into / name, why.error));
    }
  };
  for (const auto& name : builtFiles) {
    if (name.find(".swf") != std::string::npos) copy(flash.staged, name);
    if (name.find(packer::kChunkExtension) != std::string::npos) copy(docomo.staged, name);
  }
  const std::string first = builtFiles.empty() ? std::string() : builtFiles.front();
  const auto page = [&](const fs::path& file, const std::string& text) {
    if (const Status written = writeTextFile(file, text); !written) failures.push_back(written.message());
  };
  page(flash.staged / "mob.html", mobilePageText(first));
  page(flash.staged / "pc.html", pcPageText(first));
  page(docomo.staged / "docomo.html", docomoPageText());
  std::string direction;  // the web edition's, for the closing message
  webpages::Result corrected;  // the pictures with the author's panels
  if (subs.size() > 2) {
    WebEdition edition;
    edition.title = options.webTitle();
    if (edition.title.empty()) {
      edition.title = publish.filename().empty() ? publish.parent_path().filename().string()
                                                 : publish.filename().string();
    }
    edition.direction = direction = options.webDirection();
    // A publication into the folder of an earlier one is the same comic to
    // its readers: their places are kept under its id.
    edition.id = publicationIdFor(subs[2].live / kComicJsonName);
    // An address the front end let through yet no tag may hold is left out.
    if (const std::string url = options.webUrl(); isBaseUrl(url)) edition.baseUrl = url;
    if (pictures) {
      waitForPictures(desktop, *pictures);
      const webpages::Result& made = pictures->result();
      if (!made.ok) {
        failures.push_back(made.failure);
        return report(kPublishRefusedMessage);
      }
      edition.pictures = &made;
      edition.picturesFolder = pictures->folder();
      if (const std::string file = options.webPanels(); !file.empty()) {
        corrected = made;
        if (const Status applied = correctPanels(file, corrected.pages); !applied) {
          failures.push_back(applied.message());
          return report(kPublishRefusedMessage);
        }
        edition.pictures = &corrected;
      }
    }
    writeWebReader(workFolder, subs[2].staged, edition, docomo.staged, builtFiles, failures);
    // The same text for every publication of this version of the reader:
    // written before the switch, it is right for whichever publication the
    // folder ends with.
    if (failures.empty()) {
      if (const Status written = writeHostHeaders(publish, hostHeadersText(webReaderFileNames(workFolder)));
          !written)
        failures.push_back(written.message());
    }
  }
  if (!failures.empty()) return report();

  // Every file is whole; the folders too, then the journal that lets a
  // publication killed between two switches be completed.
  for (auto& sub : subs) {
    struct stat st {};
    if (::stat(sub.live.c_str(), &st) == 0) {
      ::chmod(sub.staged.c_str(), st.st_mode & 07777);
      // Root publishing into a user's folder leaves it the user's.
      if (::geteuid() == 0 && ::chown(sub.staged.c_str(), st.st_uid, st.st_gid) != 0) {
      }
    }
    if (const Status synced = fileio::syncFolder(sub.staged); !synced)
      failures.push_back(writeFailure(sub.staged, synced.error()));
  }
  if (const Status written = fileio::writeWholeFile(staging / kJournalName, journalText(subs)); !written) {
    failures.push_back(writeFailure(staging / kJournalName, written.error()));
  }
  if (!failures.empty()) return report();

  // The switch: each subfolder in one step, one right after the other.
  if (publishSwitchSeam) publishSwitchSeam(0);
  for (std::size_t i = 0; i < subs.size(); ++i) {
    const Status switched = switchIn(subs[i].staged, subs[i].live, staging / (subs[i].name + ".old"));
    if (switched) {
      if (publishSwitchSeam) publishSwitchSeam(i + 1);
      continue;
    }
    failures.push_back(writeFailure(publish / subs[i].name, switched.error()));
    // Back to the earlier publication: the folders switched so far go back.
    for (std::size_t k = i; k-- > 0;)
      (void)switchIn(subs[k].staged, subs[k].live, staging / (subs[k].name + ".old"));
    (void)fileio::syncFolder(publish);
    return report();
  }
  (void)fileio::syncFolder(publish);
  for (const auto& sub : subs) {
    if (sub.live.parent_path() != publish) (void)fileio::syncFolder(sub.live.parent_path());
  }
  fs::remove_all(staging, ec);
  PublishedSummary summary;
  summary.webEdition = subs.size() > 2;
  summary.direction = direction;
  summary.greyData = greyData;
  desktop.showMessage(publishedMessage(publish, summary));
  return Published::kDone;
}

}  // namespace builder
