#pragma once
// The build behind Preview and Publish: stage and normalise the frames, cut
// the comic into segments, have each built as a movie, then open the preview
// or make the mobile data and publish.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/platform/build_options.h"
#include "builder/platform/desktop.h"
#include "builder/workfolder/tool_runs.h"
#include "builder/workfolder/workfolder.h"

namespace builder {

// Limits of a build.
inline constexpr int kMaxFrameSide = 241;                 // refused when both sides exceed it
inline constexpr std::int64_t kMaxComicBytes = 1331200;   // 1300 * 1024
inline constexpr std::int64_t kSegmentFillBytes = 71680;  // 70 * 1024
inline constexpr std::int64_t kMaxMovieBytes = 92160;     // 90 * 1024

enum class BuildKind { Preview, Publish };

// What to build: the user's frame files in order, Preview or Publish, where
// the options come from, and the seed the segments' names are made from
// (the program's start seed). The build asks `options` while it runs (the
// grey-scale mark and the web edition's once, the colour count and the size
// for every frame), so a window's changes meanwhile take effect as they did.
struct BuildRequest {
  std::vector<std::string> frames;
  BuildKind kind = BuildKind::Preview;
  BuildOptions& options;
  std::int32_t seed = 0;
};

// What a build made. status is 0 when the build ran to its end (also when
// the user refused a publish folder), -1 when it stopped on a failure; the
// window ignores it, brixola-cli turns it into its exit status.
struct BuildResult {
  int status = -1;
  std::filesystem::path firstPage;  // a preview's first page in the work folder; empty otherwise
  std::vector<std::string> movies;  // the movies' names in the work folder, in order
  int chunkCount = 0;               // a publication's mobile data chunks
  int frameCount = 0;               // frames built
};

// Builds `request` in `workFolder`: the messages, the picker, the progress
// line, the selection and the finished preview go to `desktop`, the tools
// are run by `tools`, which must run them in `workFolder`.
BuildResult buildComic(const BuildRequest& request, Desktop& desktop, ToolRuns& tools, WorkFolder& workFolder);

// The name of the preview page of a movie.
inline std::string pageNameOf(const std::string& movieName) { return movieName + ".html"; }

}  // namespace builder
