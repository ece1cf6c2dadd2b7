#pragma once
// Lower scheduling priority for threads whose work must never delay the window thread's 10 ms
// display cycle: speech synthesis, MP3 encoding, saves, name lookups, the network servers.

#include <functional>

namespace pelorin {

// Gives the calling thread (only it, not the process) a priority ten nice steps below the one it
// has now (at most 19): relative, not an absolute nice value of 10. A thread starts with the nice
// value of the thread that made it, so called first thing on a new thread it puts that thread ten
// steps below its maker, whatever nice the whole program was started with. A thread cannot raise
// its priority again without privileges, so call this only on a thread made for background work.
void lowerCurrentThreadPriority();

// Runs `work` on a new thread of lower priority and returns when it has finished; exceptions
// reach the caller.
void runAtLowerPriority(const std::function<void()>& work);

}  // namespace pelorin
