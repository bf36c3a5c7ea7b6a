// Lowering the priority of one of the program's threads.

#include "builder/platform/thread_priority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
int niceness() {
  errno = 0;
  const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  EXPECT_EQ(errno, 0);
  return value;
}
#endif

TEST(ThreadPriority, LowersTheCallingThreadAndWhatItStartsAlone) {
#if defined(__linux__)
  const int before = niceness();
  int lowered = 0, startedByIt = 0, sibling = 0;
  std::thread([&] {
    builder::yieldToOtherWork();
    lowered = niceness();
    std::thread([&] { startedByIt = niceness(); }).join();
  }).join();
  std::thread([&] { sibling = niceness(); }).join();
  EXPECT_EQ(lowered, std::min(19, before + builder::kYieldNiceness));
  EXPECT_EQ(startedByIt, lowered);
  // The rest of the program, and threads it starts later, keep theirs.
  EXPECT_EQ(niceness(), before);
  EXPECT_EQ(sibling, before);
#else
  GTEST_SKIP() << "no niceness per thread on this system";
#endif
}

}  // namespace
