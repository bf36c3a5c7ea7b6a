/*
 * Unpacks the embedded pictures and tools into the work folder for a build and deletes them
 * afterwards. Each module passes from extractModules through extractModule to writeModule, which
 * reports its own failures in a message box. Mind the results: writeModule gives 0 for success,
 * extractModule gives 1.
 */
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "builder/session.h"

namespace fs = std::filesystem;

namespace builder {
namespace {

// The error_code overload keeps a missing or locked file from throwing and so stopping the removal
// of the others.
void removeQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

int Session::writeModule(const std::string& fileName, std::span<const std::uint8_t> bytes, bool executable) {
  fs::path path = inWork(fileName);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    showMessage("can not create modules");
    return -1;
  }
  bool whole = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0) whole = false;
  if (!whole) {
    showMessage(fileName);
    return -1;
  }
  // A file made by fopen has no execute permission, and without it the tool could not be started.
  if (executable) ::chmod(path.c_str(), 0755);
  return 0;
}

int Session::extractModule(const Module& module) {
  if (!module.bytes) {
    showMessage("can not open res");
    return 0;
  }
  return writeModule(module.fileName, *module.bytes, module.executable) == 0 ? 1 : 0;
}

// The result is 0 on every path, so it does not tell a caller whether a module failed.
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
