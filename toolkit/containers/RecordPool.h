// RecordPool: fixed-size records carved out of chunks of ItemsPerChunk, for records that are made and
// dropped at a high rate (window requests, animation steps, property nodes, fades).
//
// Taking pops the most recently freed item (last in, first out) and grows the pool by one chunk
// when none is free. Giving back counts the item off its chunk; a chunk that becomes completely free
// is kept as the one spare, and the spare it replaces is released, so after a burst at most one free
// chunk stays and a steady rate of takes and gives allocates nothing.
//
// Threading: every operation takes the pool's lock; an item may be taken on one thread and given
// back on another.
//
// Ownership: items belong to the pool; destroying the pool frees every chunk (records still out are
// gone with it: give them back first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/TArray.h"

template <class Record, int ItemsPerChunk>
class RecordPool {
 public:
  RecordPool() = default;
  ~RecordPool() {
    for (Chunk* c : m_chunks) ::operator delete(c);
  }
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // Raw storage for one record; null when memory ran out.
  void* Take() {
    LockGuard guard(m_lock);
    if (m_free.Count() == 0 && !Grow()) return nullptr;
    Item* item = m_free[m_free.Count() - 1];
    m_free.RemoveAt(m_free.Count() - 1);
    ++item->chunk->inUse;
    if (item->chunk == m_spare) m_spare = nullptr;
    return item->record;
  }
  void Give(void* record) {
    if (!record) return;
    LockGuard guard(m_lock);
    Item* item = static_cast<Item*>(record);
    Chunk* chunk = item->chunk;
    if (--chunk->inUse == 0) {
      if (m_spare && m_spare != chunk) ReleaseChunk(m_spare);
      m_spare = chunk;
    }
    m_free.Append(item);
  }
  void ReleaseSpare() {
    LockGuard guard(m_lock);
    if (m_spare) ReleaseChunk(m_spare);
    m_spare = nullptr;
  }

  // A record constructed in a taken item, and its destruction before the item goes back.
  template <class... Args>
  Record* New(Args&&... args) {
    void* item = Take();
    return item ? new (item) Record(std::forward<Args>(args)...) : nullptr;
  }
  void Delete(Record* record) {
    if (!record) return;
    record->~Record();
    Give(record);
  }

  // Counters for tests.
  int ChunkCount() {
    LockGuard guard(m_lock);
    return m_chunks.Count();
  }
  bool HasSpare() {
    LockGuard guard(m_lock);
    return m_spare != nullptr;
  }
  int64_t ChunksMade() {
    LockGuard guard(m_lock);
    return m_chunksMade;
  }

 private:
  struct Chunk;
  // The record first, so a record's address is its item's.
  struct Item {
    alignas(Record) unsigned char record[sizeof(Record)];
    Chunk* chunk;
  };
  struct Chunk {
    int32_t inUse;
    int32_t index;  // its place in the chunk array when it was made
    RecordPool* owner;
    Item* Items() { return reinterpret_cast<Item*>(reinterpret_cast<unsigned char*>(this) + kItemsOffset); }
  };
  static constexpr size_t kItemsOffset = (sizeof(Chunk) + alignof(Item) - 1) / alignof(Item) * alignof(Item);

  bool Grow() {
    if (!m_free.Reserve(m_free.Count() + ItemsPerChunk)) return false;
    void* memory = ::operator new(kItemsOffset + sizeof(Item) * ItemsPerChunk, std::nothrow);
    if (!memory) return false;
    Chunk* chunk = new (memory) Chunk{0, m_chunks.Count(), this};
    if (!m_chunks.Append(chunk)) {
      ::operator delete(memory);
      return false;
    }
    Item* items = chunk->Items();
    for (int i = 0; i < ItemsPerChunk; ++i) {
      new (&items[i]) Item;
      items[i].chunk = chunk;
      m_free.Append(&items[i]);
    }
    ++m_chunksMade;
    return true;
  }
  // Drops the chunk's items from the free array (the others keep their order) and frees it.
  void ReleaseChunk(Chunk* chunk) {
    int kept = 0;
    for (int i = 0; i < m_free.Count(); ++i)
      if (m_free[i]->chunk != chunk) m_free[kept++] = m_free[i];
    m_free.SetCount(kept, ArrayDropped::kCutOff, ArrayAdded::kLeft);
    int at = m_chunks.Find(chunk);
    if (at >= 0) m_chunks.RemoveAt(at);
    ::operator delete(chunk);
  }

  CriticalSection m_lock;
  Chunk* m_spare = nullptr;
  TArray<Item*, ItemsPerChunk> m_free;
  TArray<Chunk*, 5 * ItemsPerChunk> m_chunks;
  int64_t m_chunksMade = 0;
};
