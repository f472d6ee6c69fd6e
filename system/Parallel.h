// Work shared out over threads: the parts of a range, each on its own
// thread, the calling thread taking the first.
//
// ParallelFor returns when every part is done; an exception thrown by a part
// (std::bad_alloc, say) is thrown again on the calling thread once all parts
// have ended, so no thread is left running and no exception is lost. A
// thread that cannot be started runs its part on the calling thread.
// Results do not depend on the thread count only where the caller combines
// the parts' results in an order of its own (the parts are the same for a
// given count, not across counts).
#pragma once

#include <cstdint>
#include <functional>

// threads > 0 as given; otherwise one per CPU the process may use
// (AvailableCpus).
int ResolveThreads(int requested);

// work(part, first, last) for the parts of [0, n): at most threads of them,
// and none smaller than grain items (one part when n < 2 grain), of equal
// size up to one, in order. A grain keeps a thread's start-up (some 50 us)
// small beside its part's work.
void ParallelFor(std::int64_t n, int threads,
                 const std::function<void(int part, std::int64_t first, std::int64_t last)>& work,
                 std::int64_t grain = 1);
// How many parts ParallelFor makes of n with threads and grain.
int ParallelParts(std::int64_t n, int threads, std::int64_t grain = 1);
