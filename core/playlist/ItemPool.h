// ItemPool: the slab allocator behind a playlist's entries and the nodes of
// its tables. Records come from slabs of kPerSlab; a slab whose last record
// is freed is kept as the one reserve slab (so a playlist that fills and
// empties again does not allocate and free slabs each time), and a second
// slab that empties while one is in reserve frees the older one.
//
// Each slab keeps its own free records, and the pool a list of the slabs that
// have free records, so taking a record, giving one back and freeing a slab
// are all O(1).
//
// Threading: every operation takes the pool's own lock, so a pool may be
// shared (the node pools are shared by every playlist of the library).
//
// Ownership: Alloc constructs a T in a record, Free destroys it and keeps the
// record; the pool frees its slabs when it goes (every record must have been
// freed by then).
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

template <class T, int kPerSlab = 128>
class ItemPool {
 public:
  ItemPool() = default;
  ~ItemPool() {
    for (Slab* slab : m_slabs) delete slab;
  }
  ItemPool(const ItemPool&) = delete;
  ItemPool& operator=(const ItemPool&) = delete;

  // A new T from (args); null when no memory is left.
  template <class... Args>
  T* Alloc(Args&&... args) {
    Record* record;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      record = Take();
    }
    if (!record) return nullptr;
    return new (record->storage) T(std::forward<Args>(args)...);
  }

  void Free(T* item) {
    if (!item) return;
    item->~T();
    std::lock_guard<std::mutex> guard(m_lock);
    GiveBack(RecordOf(item));
  }

  // Frees n items (nulls are passed over), taking the lock once for each
  // kFreeBatch of them: a large removal does not pay a lock round per item,
  // nor keeps the other users of a shared pool waiting for all of it.
  void Free(T* const* items, size_t n) {
    for (size_t from = 0; from < n; from += kFreeBatch) {
      const size_t to = std::min(n, from + kFreeBatch);
      for (size_t i = from; i < to; ++i)
        if (items[i]) items[i]->~T();
      std::lock_guard<std::mutex> guard(m_lock);
      for (size_t i = from; i < to; ++i)
        if (items[i]) GiveBack(RecordOf(items[i]));
    }
  }

  // For tests: records ready to be taken, and slabs held.
  int FreeCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_freeCount;
  }
  int SlabCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_slabs.size());
  }

 private:
  struct Slab;
  struct Record {
    alignas(T) unsigned char storage[sizeof(T)];
    Record* nextFree;
    Slab* slab;  // the record's own slab
  };
  struct Slab {
    int used = 0;
    int index = 0;  // place in m_slabs
    Record* freeList = nullptr;
    Slab* prevOpen = nullptr;  // the list of slabs with free records
    Slab* nextOpen = nullptr;
    bool open = false;
    Record records[kPerSlab];
  };

  static constexpr size_t kFreeBatch = 1024;

  static Record* RecordOf(T* item) {
    return reinterpret_cast<Record*>(reinterpret_cast<unsigned char*>(item) - offsetof(Record, storage));
  }
  Record* Take() {
    if (!m_open && !AddSlab()) return nullptr;
    Slab* slab = m_open;
    Record* record = slab->freeList;
    slab->freeList = record->nextFree;
    --m_freeCount;
    if (!slab->freeList) Close(slab);
    if (++slab->used == 1 && slab == m_reserve) m_reserve = nullptr;
    return record;
  }
  void GiveBack(Record* record) {
    Slab* slab = record->slab;
    record->nextFree = slab->freeList;
    slab->freeList = record;
    ++m_freeCount;
    if (!slab->open) Open(slab);
    if (--slab->used > 0) return;
    if (m_reserve && m_reserve != slab) Drop(m_reserve);
    m_reserve = slab;
  }
  bool AddSlab() {
    Slab* slab = new (std::nothrow) Slab;
    if (!slab) return false;
    // Records in address order on the slab's free list.
    for (int i = kPerSlab - 1; i >= 0; --i) {
      slab->records[i].slab = slab;
      slab->records[i].nextFree = slab->freeList;
      slab->freeList = &slab->records[i];
    }
    slab->index = static_cast<int>(m_slabs.size());
    m_slabs.push_back(slab);
    m_freeCount += kPerSlab;
    Open(slab);
    return true;
  }
  void Open(Slab* slab) {
    slab->open = true;
    slab->prevOpen = nullptr;
    slab->nextOpen = m_open;
    if (m_open) m_open->prevOpen = slab;
    m_open = slab;
  }
  void Close(Slab* slab) {
    slab->open = false;
    if (slab->prevOpen)
      slab->prevOpen->nextOpen = slab->nextOpen;
    else
      m_open = slab->nextOpen;
    if (slab->nextOpen) slab->nextOpen->prevOpen = slab->prevOpen;
    slab->prevOpen = slab->nextOpen = nullptr;
  }
  // Frees an empty slab: its records leave the free records.
  void Drop(Slab* slab) {
    if (slab->open) Close(slab);
    m_freeCount -= kPerSlab;
    Slab* last = m_slabs.back();
    m_slabs[static_cast<size_t>(slab->index)] = last;
    last->index = slab->index;
    m_slabs.pop_back();
    delete slab;
  }

  std::mutex m_lock;
  std::vector<Slab*> m_slabs;
  Slab* m_open = nullptr;     // slabs with free records, most recently opened first
  Slab* m_reserve = nullptr;  // an empty slab kept for reuse
  int m_freeCount = 0;
};
