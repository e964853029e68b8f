// ScriptDataPool: the memory of script values (and of containers), in blocks of one object's size
// carved from chunks of 256. Values are made and dropped for every
// intermediate result of every expression; the pool keeps that to a pop and
// a push under one lock, and keeps one entirely free chunk as the spare so a
// value made and dropped at a chunk's edge does not allocate each time.
//
// Threading: shared by all threads; every operation takes the pool's lock.
//
// Ownership: the pool owns its chunks; a block is the caller's between Take
// and Give. Chunks that still hold blocks at the pool's destruction (values
// leaked by their holders) are kept, so late releases stay valid.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

#include "zml/script/ScriptLocks.h"

class ScriptDataPool {
 public:
  static constexpr int kBlocksPerChunk = 256;

  explicit ScriptDataPool(size_t blockSize);
  ~ScriptDataPool();
  ScriptDataPool(const ScriptDataPool&) = delete;
  ScriptDataPool& operator=(const ScriptDataPool&) = delete;

  // A block of the pool's size; null when memory ran out.
  void* Take();
  void Give(void* block);

  // Observers for tests: chunks held, blocks in use.
  int ChunkCount();
  int BlocksInUse();

  // The pool of script values, and the pool of containers (the scopes and
  // arguments objects every call makes).
  static ScriptDataPool& Values();
  static ScriptDataPool& Containers();

 private:
  struct Chunk;
  struct BlockHeader {
    Chunk* chunk;
    void* pad;  // keeps the payload 16-byte aligned
  };
  struct Chunk {
    int used = 0;
    size_t position = 0;  // in m_chunks
    unsigned char* memory = nullptr;
  };

  unsigned char* BlockAt(Chunk* chunk, int i) const { return chunk->memory + static_cast<size_t>(i) * m_stride; }
  bool Grow();
  void FreeChunk(Chunk* chunk);

  size_t m_stride;
  ScriptPoolLock m_lock;
  std::vector<void*> m_free;  // payload pointers
  std::vector<Chunk*> m_chunks;
  Chunk* m_spare = nullptr;
  int m_inUse = 0;
};

// The class-specific new and delete of a class whose objects live in a pool:
// the class derives from ScriptPooled<its pool>.
template <ScriptDataPool& (*Pool)()>
class ScriptPooled {
 public:
  static void* operator new(size_t) {
    void* block = Pool().Take();
    if (!block) throw std::bad_alloc();
    return block;
  }
  static void* operator new(size_t, const std::nothrow_t&) noexcept { return Pool().Take(); }
  static void operator delete(void* block) { Pool().Give(block); }
  static void operator delete(void* block, const std::nothrow_t&) noexcept { Pool().Give(block); }
};
