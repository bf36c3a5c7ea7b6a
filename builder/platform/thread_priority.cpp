#include "builder/platform/thread_priority.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

namespace builder {

void yieldToOtherWork() {
#if defined(__linux__)
  // Linux keeps a niceness per thread: given a thread's id, setpriority
  // changes that thread alone, and threads it starts afterwards inherit it.
  // It is raised from where it is, so a program started already lowered
  // (or by root, who may also lower it) never gets these threads ahead of
  // its others. A failure leaves the thread as it was, which costs only time.
  const auto thread = static_cast<id_t>(gettid());
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, thread);
  if (now == -1 && errno != 0) return;
  (void)setpriority(PRIO_PROCESS, thread, std::min(19, now + kYieldNiceness));
#endif
}

}  // namespace builder
