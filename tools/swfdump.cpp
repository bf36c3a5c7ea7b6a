// Prints an SWF file tag by tag, with action lists disassembled:
//   swfdump movie.swf
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "swf/reader.h"
#include "swf/tag_codes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: swfdump FILE.swf\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::cerr << "swfdump: can not open " << argv[1] << "\n";
    return 1;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  swf::ParsedMovie movie;
  std::string error;
  if (!swf::parseMovie(bytes, &movie, &error)) {
    std::cerr << "swfdump: " << argv[1] << ": " << error << "\n";
    return 1;
  }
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
    if (tag.code == static_cast<std::uint16_t>(swf::TagCode::ShowFrame)) ++frame;
  }
  return 0;
}
