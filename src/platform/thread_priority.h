#pragma once
// Lower scheduling priority for work that must never delay the window thread's 10 ms display
// cycle: speech synthesis, MP3 encoding, file making.

#include <functional>

namespace pelorin {

// Gives the calling thread (only it, not the process) a lower priority: its nice value plus 10
// (at most 19) on Linux. A
// thread cannot raise its priority again without privileges, so call this only on a thread made
// for background work.
void lowerCurrentThreadPriority();

// Runs `work` on a new thread of lower priority and returns when it has finished; exceptions
// reach the caller.
void runAtLowerPriority(const std::function<void()>& work);

}  // namespace pelorin
