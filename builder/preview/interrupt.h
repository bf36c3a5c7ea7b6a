#pragma once
// Waiting in a terminal program until the user interrupts it, so that it can
// still tidy up afterwards.

#include <chrono>
#include <functional>

namespace builder::preview {

// Blocks until SIGINT or SIGTERM arrives and gives its number. The signal is
// taken, not delivered, so the caller goes on to its normal end.
int waitForInterrupt();
// The same, calling `meanwhile` every `step` until the signal comes.
int waitForInterrupt(std::chrono::milliseconds step, const std::function<void()>& meanwhile);

}  // namespace builder::preview
