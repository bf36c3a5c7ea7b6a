#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace segmenter {

// The whole run of vexmo: args are the command line's arguments after the
// program name (the link argument, then the frame files). Frame files and
// control pictures are read from `folder`, and `out.swf` is written there,
// only when the movie is complete. Gives the process status: 0 after a
// movie, and 0 or -1 for the failures, each after one printed line.
int runVexmo(const std::vector<std::string>& args, const std::filesystem::path& folder, std::ostream& out);

}  // namespace segmenter
