// AllocationCounter: counts the heap allocations (malloc, calloc, realloc, operator new: anything
// the sanitizer's allocator hands out) that chosen threads make while it counts, for tests that
// show a steady state allocates nothing. It needs the address sanitizer's allocator hooks, which
// the test build has; where they are missing Supported() is false and the test skips.
//
// One counter counts at a time (the hooks are process-wide and installed once, on first use).
// Threading: Track, Start and Stop from the test's thread; the counts are atomic.
#pragma once

#include <cstddef>
#include <cstdint>

namespace testsupport {

class AllocationCounter {
 public:
  static constexpr int kMaxThreads = 4;

  // Whether allocations can be counted in this build (installs the hooks the first time).
  static bool Supported();

  AllocationCounter() = default;
  ~AllocationCounter() { Stop(); }
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  // Counts the allocations of the thread with this kernel id (up to kMaxThreads of them).
  void Track(uint32_t threadId);
  // Starts counting from 0 / stops and forgets the threads (the counts stay readable).
  void Start();
  void Stop();

  uint64_t Count() const;
  // The size of the first allocation counted (0: none), a clue to what allocated.
  size_t FirstSize() const;
};

}  // namespace testsupport
