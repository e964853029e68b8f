// SpanPool: where every region's spans come from and go back to.
//
// Each thread takes spans from its own pool without a lock: first its free list, then the rest of
// its newest block of kSpansPerBlock; a new block is made only when both are used up and no spans
// are waiting in the shared list. A region that drops spans puts them on the calling thread's free
// list, whichever thread made them. When a thread ends, its free spans and the untouched rest of its
// block go to the shared list, which the next thread in need takes whole, so span memory is bounded
// by the most spans ever alive at once, not by the number of threads (windows) there ever were.
// Blocks go back to the system only when the library unloads; regions must be gone by then.
#pragma once

#include <cstdint>

#include "toolkit/IRegion.h"

namespace spanpool {

constexpr int kSpansPerBlock = 2048;

// A span from the calling thread's pool, holding the rectangle; null only when memory ran out.
Span* Take(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Gives back the list first..last (linked through next, last's next is overwritten).
void GiveList(Span* first, Span* last);
inline void Give(Span* span) { GiveList(span, span); }

// Counters for tests and benchmarks.
int64_t BlockCount();

}  // namespace spanpool
