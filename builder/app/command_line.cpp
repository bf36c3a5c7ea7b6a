/*
 * Walks the arguments once and sorts each into a flag, the first unknown option or a frame path,
 * with `options` recording whether "--" has been met. Nothing is printed here; the caller acts on
 * the result.
 */
#include "builder/app/command_line.h"

namespace builder::app {

ProgramArguments parseProgramArguments(const std::vector<std::string>& args,
                                       const std::filesystem::path& currentFolder) {
  ProgramArguments parsed;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      parsed.help = true;
    } else if (options && arg == "--version") {
      parsed.version = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short to land here and becomes a frame.
      if (parsed.unknownOption.empty()) parsed.unknownOption = arg;
    } else if (!arg.empty()) {
      const std::filesystem::path path(arg);
      // With /home/a as the current folder, "b.png" becomes "/home/a/b.png".
      parsed.frames.push_back(path.is_absolute() ? arg : (currentFolder / path).string());
    }
  }
  return parsed;
}

std::string programUsage() {
  return "usage: brixola [FRAME...]\n"
         "Opens the window with the FRAME files (PNG pictures) in its frame list, in the order given.\n"
         "  -h, --help   show this help\n"
         "  --version    show the version\n"
         "  --           every later argument is a frame\n";
}

}  // namespace builder::app
