#include "toolkit/regions/SpanPool.h"

#include <memory>
#include <new>
#include <vector>

#include "framework/foundation/CriticalSection.h"
#include "platform/ThreadSlot.h"

namespace spanpool {

namespace {

struct ThreadPool {
  Span* free = nullptr;
  Span* block = nullptr;      // the newest block
  int used = kSpansPerBlock;  // spans handed out from it; a new pool makes its first block at once
};

void ThreadEnded(void* pool);

// What all threads share: every block (freed at unload), the spans of ended threads, and the pools
// of the threads that are alive (freed at unload when their threads outlive the library).
struct Store {
  CriticalSection lock;
  std::vector<Span*> blocks;
  std::vector<ThreadPool*> pools;
  Span* shared = nullptr;
  std::unique_ptr<platform::ThreadSlot> slot = std::make_unique<platform::ThreadSlot>(&ThreadEnded);

  ~Store() {
    slot.reset();  // no thread's clean-up may run into what is freed next
    for (ThreadPool* p : pools) delete p;
    for (Span* b : blocks) ::operator delete(b);
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

void ThreadEnded(void* value) {
  ThreadPool* pool = static_cast<ThreadPool*>(value);
  Store& store = TheStore();
  LockGuard guard(store.lock);
  // The untouched rest of the block joins the free spans.
  for (int i = pool->used; pool->block && i < kSpansPerBlock; ++i) {
    pool->block[i].next = pool->free;
    pool->free = &pool->block[i];
  }
  if (pool->free) {
    Span* last = pool->free;
    while (last->next) last = last->next;
    last->next = store.shared;
    store.shared = pool->free;
  }
  for (size_t i = 0; i < store.pools.size(); ++i)
    if (store.pools[i] == pool) {
      store.pools.erase(store.pools.begin() + static_cast<long>(i));
      break;
    }
  delete pool;
}

ThreadPool* CallerPool() {
  Store& store = TheStore();
  ThreadPool* pool = static_cast<ThreadPool*>(store.slot->Get());
  if (pool) return pool;
  pool = new (std::nothrow) ThreadPool;
  if (!pool) return nullptr;
  LockGuard guard(store.lock);
  store.pools.push_back(pool);
  store.slot->Set(pool);
  return pool;
}

// Refills an empty pool: the shared spans of ended threads when there are any, else a new block.
bool Refill(ThreadPool* pool) {
  Store& store = TheStore();
  LockGuard guard(store.lock);
  if (store.shared) {
    pool->free = store.shared;
    store.shared = nullptr;
    return true;
  }
  Span* block = static_cast<Span*>(::operator new(sizeof(Span) * kSpansPerBlock, std::nothrow));
  if (!block) return false;
  store.blocks.push_back(block);
  pool->block = block;
  pool->used = 0;
  return true;
}

}  // namespace

Span* Take(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  ThreadPool* pool = CallerPool();
  if (!pool) return nullptr;
  if (!pool->free && pool->used == kSpansPerBlock && !Refill(pool)) return nullptr;
  Span* span;
  if (pool->free) {
    span = pool->free;
    pool->free = span->next;
  } else {
    span = &pool->block[pool->used++];
  }
  *span = Span{left, top, right, bottom, nullptr};
  return span;
}

void GiveList(Span* first, Span* last) {
  if (!first) return;
  ThreadPool* pool = CallerPool();
  if (!pool) {
    // Without a pool of its own the caller hands the spans to the shared list.
    Store& store = TheStore();
    LockGuard guard(store.lock);
    last->next = store.shared;
    store.shared = first;
    return;
  }
  last->next = pool->free;
  pool->free = first;
}

int64_t BlockCount() {
  Store& store = TheStore();
  LockGuard guard(store.lock);
  return static_cast<int64_t>(store.blocks.size());
}

}  // namespace spanpool
