// Prints an SWF file tag by tag, with action lists disassembled, or the
// first difference between two movies:
//   swfdump movie.swf
//   swfdump ours.swf reference.swf
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "swf/compare.h"
#include "swf/reader.h"
#include "swf/tag_codes.h"

namespace {

// Reads the whole file into memory, then parses it into *movie. A false return means the reason is
// already on standard error, so main only has to exit with 1.
bool load(const char* path, swf::ParsedMovie* movie) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "swfdump: can not open " << path << "\n";
    return false;
  }
  // Stream-buffer iterators copy the bytes as they stand, where formatted extraction would skip
  // whitespace values. The extra parentheses keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string error;
  if (!swf::parseMovie(bytes, movie, &error)) {
    std::cerr << "swfdump: " << path << ": " << error << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: swfdump FILE.swf [REFERENCE.swf]\n";
    return 2;
  }
  swf::ParsedMovie movie;
  if (!load(argv[1], &movie)) return 1;
  if (argc == 3) {
    swf::ParsedMovie reference;
    if (!load(argv[2], &reference)) return 1;
    // An empty string means no difference was found. The exit status follows it: 0 for the same
    // structure, 1 for a difference, which is also the status for a file that can not be loaded.
    std::string difference = swf::firstDifference(movie, reference);
    std::cout << (difference.empty() ? "same structure" : difference) << "\n";
    return difference.empty() ? 0 : 1;
  }
  // The rate is 8.8 fixed point, so a stored 3072 prints as 12 frames a second.
  const auto& h = movie.header;
  std::cout << h.signature << " version " << h.version << ", " << h.fileLength << " bytes, frame " << h.frame.xMin
            << ".." << h.frame.xMax << " x " << h.frame.yMin << ".." << h.frame.yMax << " twips, rate "
            << h.rate / 256.0 << ", " << h.frameCount << " frames, " << movie.tags.size() << " tags\n";
  int frame = 0;
  for (std::size_t i = 0; i < movie.tags.size(); ++i) {
    const auto& tag = movie.tags[i];
    std::cout << "[" << i << "] frame " << frame << " " << swf::describeTag(tag) << "\n";
    if (tag.code == static_cast<std::uint16_t>(swf::TagCode::DoAction)) {
      std::cout << swf::describeActions(tag.body);
    }
    // A button carries several action lists, each with its own condition, while a DoAction body is
    // a single list.
    if (tag.code == static_cast<std::uint16_t>(swf::TagCode::DefineButton2)) {
      for (const auto& action : swf::buttonActions(tag)) {
        std::cout << "on condition " << action.condition << ":\n" << swf::describeActions(action.actions);
      }
    }
    // Counted after printing, so a ShowFrame is listed under the frame it ends; numbering starts
    // at 0.
    if (tag.code == static_cast<std::uint16_t>(swf::TagCode::ShowFrame)) ++frame;
  }
  return 0;
}
