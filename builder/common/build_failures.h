#pragma once
// The lines a build adds under a failure's message, so that the user learns
// which of their files it concerns and why.

#include <cstdint>
#include <filesystem>
#include <string>

#include "builder/common/probes.h"

namespace builder {

// The last non-empty line of a tool's output ("" when none): where the
// tools say why they stopped.
std::string lastLineOf(const std::string& output);

// A frame that could not be staged in the work folder: the user's file and
// the reason, or the staging copy and the reason.
std::string stagingFailure(const std::string& userFile, const std::filesystem::path& staged, const CopyError& why);

// A normalised frame that cannot be measured as a PNG.
std::string unreadableFrame(const std::string& userFile);

// A frame nubra wrote nothing for, by its last line ("" when it said
// nothing): the cause it names, the user's file, and the line itself.
std::string normaliserFailure(const std::string& userFile, const std::string& nubraLine);

// A frame too large to share a movie with any other: its size and what helps.
std::string frameTooLargeForAMovie(const std::string& userFile, std::int64_t normalisedSize);

// "PATH: REASON" for a file that could not be written.
std::string writeFailure(const std::filesystem::path& file, int error);

}  // namespace builder
