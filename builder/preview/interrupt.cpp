/*
 * Takes the interrupt signals synchronously by blocking them in the calling thread and then
 * waiting for one.
 */
#include "builder/preview/interrupt.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace builder::preview {

namespace {

sigset_t blockedInterrupts() {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  sigaddset(&interrupts, SIGHUP);  // the terminal closed
  // Blocking keeps a signal pending for the wait instead of ending the program. The mask is not
  // restored, so a second Ctrl-C during tidying up does not cut it short.
  pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
  return interrupts;
}

}  // namespace

int waitForInterrupt() {
  const sigset_t interrupts = blockedInterrupts();
  int signal = 0;
  while (sigwait(&interrupts, &signal) != 0) {
  }
  return signal;
}

int waitForInterrupt(std::chrono::milliseconds step, const std::function<void()>& meanwhile) {
  const sigset_t interrupts = blockedInterrupts();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(step);
  // tv_nsec must stay below one second, hence the split: 1500 ms becomes 1 s and 500000000 ns.
  const timespec timeout{static_cast<time_t>(seconds.count()),
                         static_cast<long>(std::chrono::nanoseconds(step - seconds).count())};
  for (;;) {
    const int signal = sigtimedwait(&interrupts, nullptr, &timeout);
    if (signal > 0) return signal;
    if (errno == EAGAIN) meanwhile();
  }
}

}  // namespace builder::preview
