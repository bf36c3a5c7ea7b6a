#include "builder/workfolder/workfolder.h"

#include <cctype>
#include <filesystem>

#include "builder/workfolder/session.h"

namespace fs = std::filesystem;

namespace builder {
namespace {

bool globMatch(const char* name, const char* pattern) {
  // Iterative match with one back-track point for the last '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' ||
               std::tolower(static_cast<unsigned char>(*pattern)) == std::tolower(static_cast<unsigned char>(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace

void removeQuietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

bool matchesWildcard(const std::string& name, const std::string& pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  return globMatch(name.c_str(), pattern.c_str());
}

int Session::enterWorkFolder() {
  std::error_code ec;
  fs::create_directories(workFolder_, ec);
  // Only a real folder: everything in the work folder is deleted in time,
  // and through a link that would be a folder of the user's.
  const fs::file_status status = fs::symlink_status(workFolder_, ec);
  return fs::is_directory(status) ? 0 : -1;
}

int Session::clearWorkFiles(const std::string& pattern) {
  if (enterWorkFolder() != 0) return -1;
  removeQuietly(inWork("out.swf"));
  std::error_code ec;
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(workFolder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name != kLockFileName && matchesWildcard(name, pattern)) doomed.push_back(it->path());
  }
  for (const auto& path : doomed) {
    std::error_code ignored;
    fs::remove_all(path, ignored);  // a link is removed, never followed
  }
  return 0;
}

int Session::prepareWorkFolder() {
  clearWorkFiles("*.gif");
  clearWorkFiles("*.png");
  clearWorkFiles("*.zpk");
  enterWorkFolder();
  extractModules();
  return 0;
}

void Session::finishWorkFolder() {
  removeModules();
  clearWorkFiles("*.gif");
  clearWorkFiles("*.png");
  clearWorkFiles("*.zpk");
}

}  // namespace builder
