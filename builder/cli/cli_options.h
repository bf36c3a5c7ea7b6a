#pragma once
// Command line of brixola-cli. Every option is one row of cliOptionTable():
// its name, the value it takes, the commands it belongs to, its line of the
// usage and what it sets. The parser, the usage and the man page's check
// (tests/builder/cli_options_test.cpp) all read that one table.
//   brixola-cli preview|publish [OPTION...] FRAME...
//   brixola-cli serve DIR [--open]
//   brixola-cli --help | -h | help | --version

#include <optional>
#include <string>
#include <vector>

#include "builder/build/build.h"
#include "builder/build/options.h"
#include "builder/common/status.h"

namespace builder::cli {

struct CliOptions {
  BuildKind kind = BuildKind::Preview;
  int colors = kStartColorCount;  // the window's start values
  int size = kStartTargetSize;
  bool gray = kStartGray;
  std::optional<std::string> out;  // publish folder, instead of the picker
  bool open = false;               // hand the first page to the browser
  // preview: serve the pages until interrupted; unset: when standard output
  // is a terminal (or with --open).
  std::optional<bool> serve;
  bool verbose = false;            // show the probes' diagnostic lines
  int jobs = 0;                    // tool runs at once; 0: the number of processors
  bool web = false;                // publish: also write the web reader
  // publish: the web edition's title (empty: the folder's name) and
  // reading direction, one of kWebDirections.
  std::string title;
  std::string direction{kWebDirections[0]};
  // publish: the publish folder's address (isBaseUrl), or empty.
  std::string url;
  std::string panels;  // the author's panel file
  // serve: the publish folder to serve instead of building.
  std::optional<std::string> serveFolder;
  bool noWait = false;             // end at once when another brixola has the work folder
  bool help = false;               // print the usage on standard output and end
  bool version = false;            // print the version and end
  std::vector<std::string> frames;
};

inline constexpr int kMaxJobs = 64;

// The commands an option belongs to, as bits.
enum CliCommand : unsigned {
  kCliPreview = 1u << 0,
  kCliPublish = 1u << 1,
  kCliServe = 1u << 2,
  kCliAlone = 1u << 3,  // an option that is the whole command line (--help, --version)
};

struct CliOption {
  std::string name;    // "--colors"
  std::string alias;   // another spelling ("-h"), or empty
  std::string value;   // the value's name in the usage ("N"), empty for a switch
  unsigned commands;   // CliCommand bits
  std::string help;    // its text in the usage
  // Takes the value (empty for a switch); a failure saying why when the
  // value is refused.
  Status (*apply)(CliOptions& options, const std::string& value);
};

// Every option, in the usage's order.
const std::vector<CliOption>& cliOptionTable();

std::string usage();

// The options, or a failure whose message says what is wrong. A command
// line of --help, -h or help (or --help anywhere before "--") sets
// options.help, and --version sets options.version; nothing else is
// checked then.
Result<CliOptions> parseCliOptions(const std::vector<std::string>& args);

}  // namespace builder::cli
