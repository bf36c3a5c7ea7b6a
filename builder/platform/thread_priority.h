#pragma once
// How the program's own threads share the processor with each other.

namespace builder {

// What yieldToOtherWork adds to a thread's niceness (19 at most): against
// a thread of the niceness it had, its share of a core is about a tenth.
inline constexpr int kYieldNiceness = 10;

// Lets the calling thread run mostly where the program's other work leaves
// a core free: work whose result is needed only later (the web edition's
// pictures, needed once the author has chosen where the publication goes)
// gives way to the build the author is waiting on. Only the calling thread
// is lowered, never the whole program, and never above where it was;
// where the system has no such setting for one thread, nothing changes.
void yieldToOtherWork();

}  // namespace builder
