#pragma once

#include "packer/workspace.h"

namespace packer {

// The whole run of the tool in ws.dir: scans the frames "0.png" upward until
// one does not load, cuts them into GIF strips with the layout table
// "eft.bin", then writes "merge" and the "data%d.zpk" chunks. Prints its
// diagnostics to ws.out. Gives the exit status: 0, or 1 after a failure.
int runPelloc(const Workspace& ws);

}  // namespace packer
