// Allocations counted through the sanitizer allocator's hooks (see AllocationCounter.h).
#include "testsupport/AllocationCounter.h"

#include <atomic>

#include "platform/Thread.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZB_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZB_ALLOCATION_HOOKS 1
#endif
#endif

#if defined(ZB_ALLOCATION_HOOKS)
// The sanitizer runtime's hook interface (its header does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace testsupport {

namespace {

std::atomic<bool> g_counting{false};
// Slots below g_threadCount hold the tracked ids. This state sits at file scope because the hook
// is a plain function with no context argument, so all AllocationCounter objects share it.
std::atomic<uint32_t> g_threads[AllocationCounter::kMaxThreads];
std::atomic<int> g_threadCount{0};
std::atomic<uint64_t> g_count{0};
std::atomic<size_t> g_firstSize{0};

#if defined(ZB_ALLOCATION_HOOKS)
// Called for every allocation of the process once installed: cheap when not counting.
void OnAllocation(const volatile void*, size_t size) {
  if (!g_counting.load(std::memory_order_relaxed)) return;
  const uint32_t self = platform::CurrentThreadId();
  // The acquire pairs with the release store in Track, so each slot below count is seen with its
  // id already written.
  const int count = g_threadCount.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    if (g_threads[i].load(std::memory_order_relaxed) != self) continue;
    // fetch_add returns the value before the addition, so only the allocation that takes the count
    // from 0 to 1 records its size.
    if (g_count.fetch_add(1, std::memory_order_relaxed) == 0) g_firstSize.store(size, std::memory_order_relaxed);
    return;
  }
}
void OnFree(const volatile void*) {}

bool InstallHooks() { return __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnFree) != 0; }
#else
bool InstallHooks() { return false; }
#endif

}  // namespace

bool AllocationCounter::Supported() {
  // The static local runs InstallHooks once, and later calls return that first answer.
  static const bool installed = InstallHooks();
  return installed;
}

// Threads past kMaxThreads are silently ignored. An id tracked twice takes two slots but is
// counted once, as the hook returns at its first match.
void AllocationCounter::Track(uint32_t threadId) {
  const int count = g_threadCount.load(std::memory_order_relaxed);
  if (count >= kMaxThreads) return;
  g_threads[count].store(threadId, std::memory_order_relaxed);
  g_threadCount.store(count + 1, std::memory_order_release);
}

void AllocationCounter::Start() {
  g_count.store(0);
  g_firstSize.store(0);
  // Counting is switched on last, after the reset. Without hooks it stays off and Count remains 0.
  g_counting.store(Supported());
}

void AllocationCounter::Stop() {
  g_counting.store(false);
  // The list of threads is emptied here, so another run needs Track again.
  g_threadCount.store(0);
}

uint64_t AllocationCounter::Count() const { return g_count.load(); }
size_t AllocationCounter::FirstSize() const { return g_firstSize.load(); }

}  // namespace testsupport
