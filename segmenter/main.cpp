// vexmo LINK FRAME.png...: builds the segment movie out.swf in the current folder.
#include <iostream>
#include <string>
#include <vector>

#include "segmenter/vexmo.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return segmenter::runVexmo(args, ".", std::cout);
}
