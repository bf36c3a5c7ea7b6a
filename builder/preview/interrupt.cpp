#include "builder/preview/interrupt.h"

#include <pthread.h>

#include <csignal>

namespace builder::preview {

int waitForInterrupt() {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  sigaddset(&interrupts, SIGHUP);  // the terminal closed
  pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
  int signal = 0;
  while (sigwait(&interrupts, &signal) != 0) {
  }
  return signal;
}

}  // namespace builder::preview
