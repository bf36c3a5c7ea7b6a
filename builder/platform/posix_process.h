#pragma once
// Process and folder services of a POSIX system, shared by brixola-cli and
// the Qt window.

#include <filesystem>
#include <string>
#include <vector>

namespace builder::posix {

// Starts args[0] (a path) with the rest as arguments, without a shell, in
// `cwd`, with standard input and error on /dev/null, and waits for it to
// end. Standard output goes to /dev/null too, or, when `output` is given,
// its first kMaxToolOutput bytes are kept there. 0 when the child ran, -1
// when it could not be started.
inline constexpr std::size_t kMaxToolOutput = 4096;
int spawnAndWait(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                 std::string* output = nullptr);

// Starts a program found on PATH without waiting for it (the browser).
// 0 when it started, -1 otherwise.
int spawnDetached(const std::vector<std::string>& args);

// The folder of /proc/self/exe; the current directory when that cannot be read.
std::filesystem::path executableFolder();

// Sleeps, rather than spins, for ms milliseconds.
void sleepMilliseconds(int ms);

// Hands a file to the user's browser: $BROWSER when set, otherwise xdg-open.
int openInBrowser(const std::filesystem::path& page);

}  // namespace builder::posix
