#pragma once
// The build behind Preview and Publish: stage and normalise the frames, cut
// the comic into segments, have each built as a movie, then open the preview
// or make the mobile data and publish.

#include <cstdint>
#include <string>
#include <vector>

#include "builder/workfolder/session.h"

namespace builder {

// Limits of a build.
inline constexpr int kMaxFrameSide = 241;                 // refused when both sides exceed it
inline constexpr std::int64_t kMaxComicBytes = 1331200;   // 1300 * 1024
inline constexpr std::int64_t kSegmentFillBytes = 71680;  // 70 * 1024
inline constexpr std::int64_t kMaxMovieBytes = 92160;     // 90 * 1024

enum class BuildKind { Preview, Publish };

// 0 when the build ran to its end (also when the user refused a publish
// folder), -1 when it stopped on a failure. The window ignores the result;
// brixola-cli turns it into its exit status.
int buildComic(Session& session, const std::vector<std::string>& framePaths, BuildKind kind);

// The name of the preview page of a movie.
inline std::string pageNameOf(const std::string& movieName) { return movieName + ".html"; }

}  // namespace builder
