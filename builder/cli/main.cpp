// brixola-cli: the comic builder for scripts and headless machines. Runs the
// same build as the window's Preview and Publish; the work folder is left as
// the build left it, so the printed preview page can be opened afterwards.
#include <QtCore/QCoreApplication>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "builder/build.h"
#include "builder/cli/cli_options.h"
#include "builder/cli/cli_platform.h"
#include "builder/modules.h"
#include "builder/preview/interrupt.h"
#include "builder/preview/preview_platform.h"
#include "builder/session.h"

int main(int argc, char** argv) {
  using namespace builder;
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::CliOptions options;
  std::string error;
  if (cli::parseCliOptions(args, options, error) != 0) {
    std::cerr << "brixola-cli: " << error << "\n" << cli::usage();
    return 2;
  }

  cli::CliPlatform platform(options, std::cerr);
  // "preview --open" plays through a loopback server, kept until Ctrl-C.
  QCoreApplication app(argc, argv);
  std::optional<builder::preview::PreviewPlatform> served;
  if (options.kind == BuildKind::Preview && options.open) served.emplace(platform);
  Platform& used = served ? static_cast<Platform&>(*served) : platform;
  std::ostream quiet(nullptr);
  Session session(used, embeddedModules(), options.verbose ? std::cerr : quiet);
  session.setJobs(options.jobs);
  if (served) served->serve(session.workFolder());
  if (session.startProgram() != 0) {
    std::cerr << "brixola-cli: cannot create the work folder " << session.workFolder().string() << "\n";
    return 1;
  }
  if (options.frames.size() < 2) {
    std::cerr << "brixola-cli: nothing to build from fewer than two frames\n";
    return 1;
  }
  int status = runBuildCommand(session, options.frames, options.kind);
  if (status != 0) return 1;
  if (options.kind == BuildKind::Preview && !options.open) std::cout << platform.firstPage().string() << "\n";
  if (served && !served->lastUrl().empty()) {
    std::cerr << "brixola-cli: serving " << served->lastUrl() << " until interrupted (Ctrl-C)\n";
    builder::preview::waitForInterrupt();
  }
  return 0;
}
