#pragma once
// Command line of brixola-cli:
//   brixola-cli preview|publish [--colors N] [--size S] [--gray|--color]
//               [--out DIR] [--web] [--open] [--serve|--no-serve] [--jobs N] [--no-wait]
//               [--verbose] FRAME...
//   brixola-cli serve DIR [--open]

#include <optional>
#include <string>
#include <vector>

#include "builder/build/build.h"
#include "builder/build/options.h"

namespace builder::cli {

struct CliOptions {
  BuildKind kind = BuildKind::Preview;
  int colors = kStartColorCount;  // the window's start values
  int size = kStartTargetSize;
  bool gray = kStartGray;
  std::optional<std::string> out;  // publish folder, instead of the picker
  bool open = false;               // hand the first page to the browser
  // preview: serve the pages until interrupted; unset: when standard output
  // is a terminal, or with --open.
  std::optional<bool> serve;
  bool verbose = false;            // show the probes' diagnostic lines
  int jobs = 0;                    // tool runs at once; 0: the number of processors
  bool web = false;                // publish: also write the web reader
  // serve: the publish folder to serve instead of building.
  std::optional<std::string> serveFolder;
  bool noWait = false;             // end at once when another brixola has the work folder
  std::vector<std::string> frames;
};

inline constexpr int kMaxJobs = 64;

std::string usage();

// 0 with `options` filled; -1 with `error` set.
int parseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error);

}  // namespace builder::cli
