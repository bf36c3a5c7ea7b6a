#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes, also when an assertion has failed.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "brixola");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
void writeText(const std::filesystem::path& file, const std::string& text);

struct ToolRun {
  int status = -1;     // exit status, or -1 when the tool could not run or was killed
  std::string output;  // everything the tool wrote to standard output
  long peakKiB = 0;       // the tool's peak resident set (runMeasured only)
  double cpuSeconds = 0;  // the tool's user and system time (runMeasured only)
  double seconds = 0;     // wall time from start to exit
};

// Runs a program directly (no shell) in the folder cwd and collects its
// standard output.
ToolRun runTool(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::filesystem::path& cwd);

// The same through the peak_rss helper (its path given), which also
// gives the tool's peak resident set and CPU time; status 255 when the tool was killed.
ToolRun runMeasured(const std::filesystem::path& helper, const std::filesystem::path& program,
                    const std::vector<std::string>& args, const std::filesystem::path& cwd);

}  // namespace testsupport
