#pragma once
// brixola's command line: frames to put into the frame list, as the file
// manager hands them over (the desktop entry's %F), and --help / --version.

#include <filesystem>
#include <string>
#include <vector>

namespace builder::app {

struct ProgramArguments {
  // The frames in the order given, relative paths made absolute against the
  // current folder, as a drop from the file manager gives them.
  std::vector<std::string> frames;
  bool help = false;
  bool version = false;
  // An option the program does not know; empty when every argument is known.
  std::string unknownOption;
};

// `args` without the program name (and without the options Qt took).
// "--" ends the options: every later argument is a frame.
ProgramArguments parseProgramArguments(const std::vector<std::string>& args,
                                       const std::filesystem::path& currentFolder);

std::string programUsage();

}  // namespace builder::app
