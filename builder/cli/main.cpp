// brixola-cli: the comic builder for scripts and headless machines. Runs the
// same build as the window's Preview and Publish. A preview on a terminal
// (or asked to with --serve or --open) serves its pages on the loopback
// address until interrupted, then empties the work folder; from a script
// the pages and movies stay in the work folder and the first one's path is
// printed. Everything else is cleared from it when the program ends.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "builder/build/build.h"
#include "builder/build/build_command.h"
#include "builder/cli/cli_options.h"
#include "builder/cli/cli_platform.h"
#include "builder/cli/serve.h"
#include "builder/common/terminal_text.h"
#include "builder/build/frame_cache.h"
#include "builder/build/trace.h"
#include "builder/workfolder/modules.h"
#include "builder/preview/interrupt.h"
#include "builder/preview/preview_platform.h"
#include "builder/preview/ruffle_files.h"
#include "builder/workfolder/session.h"

namespace {

// Takes the work folder for this run, waiting for another brixola to end
// unless told not to. 0 when held; otherwise 1 after saying why.
int lockWorkFolder(builder::Session& session, bool noWait) {
  const std::string folder = session.workFolder().string();
  using Lock = builder::WorkFolder::Lock;
  Lock locked = session.folder().lock(false);
  if (locked == Lock::busy) {
    const std::string holder = session.folder().lockHolder();
    const std::string who = "another brixola" + (holder.empty() ? std::string() : " (" + holder + ")");
    if (noWait) {
      std::cerr << "brixola-cli: " << who << " is using the work folder " << folder << "\n";
      return 1;
    }
    std::cerr << "brixola-cli: waiting for " << who << " to finish with the work folder " << folder << "\n"
              << std::flush;
    locked = session.folder().lock(true);
  }
  if (locked != Lock::held) {
    std::cerr << "brixola-cli: cannot create the work folder " << folder << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace builder;
  // Frames' and folders' names reach the terminal in messages, progress
  // lines and refusals: shown, never obeyed. Standard output keeps its
  // bytes for a script that reads a path from it.
  const TerminalSafeStream safeErrors(std::cerr);
  std::optional<TerminalSafeStream> safeOutput;
  if (::isatty(STDOUT_FILENO) == 1) safeOutput.emplace(std::cout);
  std::vector<std::string> args(argv + 1, argv + argc);
  const Result<cli::CliOptions> parsed = cli::parseCliOptions(args);
  if (!parsed) {
    std::cerr << "brixola-cli: " << parsed.status().message() << "\n" << cli::usage();
    return 2;
  }
  const cli::CliOptions& options = *parsed;
  if (options.help || options.version) {
    std::cout << (options.help ? cli::usage() : std::string("brixola-cli " BRIXOLA_VERSION "\n")) << std::flush;
    return std::cout ? 0 : 1;
  }

  // The publish folder is made before anything is built, so a folder that
  // cannot be had costs no build.
  if (options.kind == BuildKind::Publish) {
    std::error_code ec;
    std::filesystem::create_directories(*options.out, ec);
    if (ec || !std::filesystem::is_directory(*options.out)) {
      std::cerr << "brixola-cli: cannot create the publish folder " << *options.out << ": "
                << (ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message()) << "\n";
      return 1;
    }
  }

  cli::CliPlatform platform(options, std::cerr);
  if (options.serveFolder) {
    return cli::serveFolder(*options.serveFolder, preview::findRuffleFolder(platform.programFolder()),
                            options.open, std::cout, std::cerr);
  }
  // A preview served plays through a loopback server, kept until Ctrl-C;
  // the browser gets its address only when asked to (--open).
  const bool serve = options.serve.value_or(options.open || ::isatty(STDOUT_FILENO) == 1);
  std::optional<builder::preview::PreviewPlatform> served;
  if (options.kind == BuildKind::Preview && serve) {
    builder::preview::PreviewPlatform::UrlOpener keep;
    if (!options.open) keep = [](const std::string&) { return 0; };
    served.emplace(platform, keep);
  }
  std::ostream quiet(nullptr);
  FixedOptions buildOptions(options.colors, options.size, options.gray, options.web, options.title,
                            options.direction, options.url, options.panels);
  Session session(platform, buildOptions, embeddedModules(), options.verbose ? std::cerr : quiet);
  // With the measurements, when each tool run and worker thread starts and ends.
  if (options.verbose) builder::trace::enable(&std::cerr);
  if (served) session.use(*served, platform);
  session.runs().setToolVariables(builder::toolVariables());
  session.runs().setJobs(options.jobs);
  if (lockWorkFolder(session, options.noWait) != 0) return 1;
  // Without the server, --preview opens the files and says why when it does.
  if (served) (void)served->serve(session.workFolder());
  if (!session.startProgram()) {
    std::cerr << "brixola-cli: cannot create the work folder " << session.workFolder().string() << "\n";
    return 1;
  }
  // One comic at a time: the pages of earlier runs go with their movies.
  session.folder().clear("*.html");
  if (options.frames.size() < 2) {
    std::cerr << "brixola-cli: nothing to build from fewer than two frames\n";
    return 1;
  }
  const BuildResult built = runBuildCommand(session, options.frames, options.kind);
  const int status = built.status;
  if (status == 0 && served && !served->lastUrl().empty()) {
    // The address, then the page it serves (page names need no encoding).
    const std::string& url = served->lastUrl();
    std::cout << url << "\n" << (session.workFolder() / url.substr(url.rfind('/') + 1)).string() << "\n"
              << std::flush;
    std::cerr << "brixola-cli: serving the preview until interrupted (Ctrl-C)\n";
    builder::preview::waitForInterrupt();
  } else if (status == 0 && options.kind == BuildKind::Preview && !options.open) {
    std::cout << built.firstPage.string() << "\n";
  }
  // Left for the browser: a preview's pages and movies, unless they were
  // served by this program, which no longer serves them now.
  const bool keptForBrowser = status == 0 && options.kind == BuildKind::Preview && !(served && served->serving());
  if (!keptForBrowser) session.endProgram();
  return status == 0 ? 0 : 1;
}
