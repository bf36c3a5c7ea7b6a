#pragma once
// Waiting in a terminal program until the user interrupts it, so that it can
// still tidy up afterwards.

namespace builder::preview {

// Blocks until SIGINT or SIGTERM arrives and gives its number. The signal is
// taken, not delivered, so the caller goes on to its normal end.
int waitForInterrupt();

}  // namespace builder::preview
