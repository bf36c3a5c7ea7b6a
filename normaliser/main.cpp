// nubra OUTPUT INPUT COLORS SIZE MODE: fits one comic frame to the target
// size, optionally greys it, and writes it as a palette PNG with pure white.
#include <iostream>
#include <string>
#include <vector>

#include "normaliser/normaliser.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = normaliser::runNubra(args, std::cout);
  std::cout.flush();
  return status;
}
