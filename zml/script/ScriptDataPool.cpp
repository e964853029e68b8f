/*
 * Hands out fixed-size blocks for script values and containers from a free stack shared by all
 * chunks. Take pops a payload and, when the stack is empty, has Grow carve a new chunk; Give
 * pushes it back and finds the chunk through the header just before the payload. That chunk's use
 * count decides when it is entirely free, and at most one such chunk is kept as the spare. Grow
 * and FreeChunk take no lock themselves, so they may only be called with the pool's lock held.
 */
#include "zml/script/ScriptDataPool.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptObject.h"

// The payload size is rounded up to a multiple of 16 and the header added: with a 16-byte header,
// a blockSize of 100 gives 112 + 16 = 128.
ScriptDataPool::ScriptDataPool(size_t blockSize) : m_stride(sizeof(BlockHeader) + ((blockSize + 15) / 16) * 16) {}

ScriptDataPool::~ScriptDataPool() {
  std::lock_guard<ScriptPoolLock> guard(m_lock);
  for (Chunk* c : m_chunks) {
    if (c->used != 0) continue;  // still in use by a leaked value: kept
    std::free(c->memory);
    delete c;
  }
}

ScriptDataPool& ScriptDataPool::Values() {
  // Made at load and destroyed at unload of the library; never before a value.
  static ScriptDataPool pool(sizeof(ScriptDataObject));
  return pool;
}

ScriptDataPool& ScriptDataPool::Containers() {
  static ScriptDataPool pool(sizeof(ScriptObject));
  return pool;
}

bool ScriptDataPool::Grow() {
  Chunk* chunk = new (std::nothrow) Chunk;
  if (!chunk) return false;
  chunk->memory = static_cast<unsigned char*>(std::aligned_alloc(16, m_stride * kBlocksPerChunk));
  if (!chunk->memory) {
    delete chunk;
    return false;
  }
  chunk->position = m_chunks.size();
  m_chunks.push_back(chunk);
  // Pushed from the last block down, so blocks are handed out in address order.
  for (int i = kBlocksPerChunk - 1; i >= 0; --i) {
    unsigned char* block = BlockAt(chunk, i);
    // Written once per chunk; Take and Give rely on it, so a block's user must not write before
    // its payload.
    reinterpret_cast<BlockHeader*>(block)->chunk = chunk;
    m_free.push_back(block + sizeof(BlockHeader));
  }
  return true;
}

void* ScriptDataPool::Take() {
  std::lock_guard<ScriptPoolLock> guard(m_lock);
  if (m_free.empty() && !Grow()) return nullptr;
  void* payload = m_free.back();
  m_free.pop_back();
  Chunk* chunk = reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(payload) - sizeof(BlockHeader))->chunk;
  ++chunk->used;
  ++m_inUse;
  // A chunk with a block in use must not stay the spare, or Give could free it under its user.
  if (chunk == m_spare) m_spare = nullptr;
  return payload;
}

// The chunk must have no block in use, so that all its payloads are on the free stack and are
// removed here; one left behind would be handed out after its memory is gone.
void ScriptDataPool::FreeChunk(Chunk* chunk) {
  // Its blocks leave the free stack, the later chunks move down one place.
  unsigned char* begin = chunk->memory;
  unsigned char* end = chunk->memory + m_stride * kBlocksPerChunk;
  m_free.erase(std::remove_if(m_free.begin(), m_free.end(),
                              [begin, end](void* p) {
                                auto* b = static_cast<unsigned char*>(p);
                                return b >= begin && b < end;
                              }),
               m_free.end());
  m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(chunk->position));
  for (size_t i = chunk->position; i < m_chunks.size(); ++i) m_chunks[i]->position = i;
  std::free(chunk->memory);
  delete chunk;
}

void ScriptDataPool::Give(void* block) {
  if (!block) return;
  std::lock_guard<ScriptPoolLock> guard(m_lock);
  Chunk* chunk = reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(block) - sizeof(BlockHeader))->chunk;
  m_free.push_back(block);
  --m_inUse;
  if (--chunk->used == 0) {
    // If A is the spare and B's last block comes back, A is freed and B becomes the spare.
    if (m_spare && m_spare != chunk) FreeChunk(m_spare);
    m_spare = chunk;
  }
}

int ScriptDataPool::ChunkCount() {
  std::lock_guard<ScriptPoolLock> guard(m_lock);
  return static_cast<int>(m_chunks.size());
}

int ScriptDataPool::BlocksInUse() {
  std::lock_guard<ScriptPoolLock> guard(m_lock);
  return m_inUse;
}
