// pelloc: packs the normalised frames of the current folder into GIF strips,
// the layout table eft.bin, the merged file merge and the data chunks
// data0.zpk, data1.zpk, ... for the mobile viewer. Arguments are ignored.
#include <iostream>

#include "packer/pelloc.h"

int main() {
  int status = packer::runPelloc(packer::Workspace{{}, std::cout});
  std::cout.flush();
  return status;
}
