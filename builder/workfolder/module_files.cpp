#include <filesystem>

#include "builder/common/build_failures.h"
#include "builder/workfolder/session.h"
#include "fileio/atomic_file.h"

namespace fs = std::filesystem;

namespace builder {
int Session::writeModule(const std::string& fileName, std::span<const std::uint8_t> bytes, bool executable) {
  // A module replaces the file of the same name only once it is whole; it
  // is written anew into each work folder, so it is not synced.
  fileio::AtomicFile file(inWork(fileName), executable ? 0755 : 0666, fileio::Sync::kScratch);
  if (!file.ok()) {
    showMessage("can not create modules\n" + writeFailure(inWork(fileName), file.error()));
    return -1;
  }
  file.write(bytes);
  if (const int error = file.commit(); error != 0) {
    showMessage(fileName + "\n" + writeFailure(inWork(fileName), error));
    return -1;
  }
  return 0;
}

int Session::extractModule(const Module& module) {
  if (!module.bytes) {
    showMessage("can not open res");
    return 0;
  }
  return writeModule(module.fileName, *module.bytes, module.executable) == 0 ? 1 : 0;
}

int Session::extractModules() {
  extractModule(modules_.loading);
  // The buttons are the program's own data: when even they cannot be
  // written, the tools are not tried.
  if (extractModule(modules_.nextButton) == 0) return 0;
  if (extractModule(modules_.prevButton) == 0) return 0;
  extractModule(modules_.segmenter);
  extractModule(modules_.normaliser);
  extractModule(modules_.packer);
  return 0;
}

void Session::removeModules() {
  if (enterWorkFolder() != 0) return;
  for (const Module* m : {&modules_.segmenter, &modules_.nextButton, &modules_.prevButton, &modules_.loading,
                          &modules_.packer, &modules_.normaliser}) {
    if (!m->fileName.empty()) removeQuietly(inWork(m->fileName));
  }
}

}  // namespace builder
