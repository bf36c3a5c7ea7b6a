/*
 * Finds the home folder from the environment first, then from the user database, accepting
 * absolute paths only.
 */
#include "fileio/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace fileio {

std::filesystem::path homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf() gives -1 when it knows no limit; 16384 bytes then serve.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

}  // namespace fileio
