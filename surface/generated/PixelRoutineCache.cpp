/*
 * Keeps generated machine code in blocks of code pages and hands out routines by their pixel and
 * alpha words, generating one the first time a pair is asked for. Acquire looks the pair up, and
 * on a miss runs the generator and copies its code into an idle or a new block. The RoutineUse it
 * returns holds a count on the block, and a block is rewritten or dropped from memory during
 * drawing only while that count is 0. A mutex guards the lists, but a use is released without it.
 * One cache per routine kind sits in a global table, created and destroyed in two groups.
 */
#include "surface/generated/PixelRoutineCache.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/CodePages.h"
#include "surface/generated/PixelGenerators.h"

RoutineUse& RoutineUse::operator=(RoutineUse&& other) noexcept {
  // Without this test a self-move would release the use and lose the routine.
  if (this != &other) {
    Release();
    m_code = other.m_code;
    m_users = other.m_users;
    other.m_code = nullptr;
    other.m_users = nullptr;
  }
  return *this;
}

void RoutineUse::Release() {
  // The release order pairs with the acquire loads of the count, so the routine's run is over
  // before the block is rewritten or freed. The count lives inside the block, which another thread
  // may free right after this, so nothing here touches it again.
  if (m_users) m_users->fetch_sub(1, std::memory_order_release);
  m_users = nullptr;
  m_code = nullptr;
}

PixelRoutineCache::PixelRoutineCache(const char* name, RoutineGenerator generator)
    : m_name(name), m_generator(generator) {}

PixelRoutineCache::~PixelRoutineCache() {
  // The last detach: no drawing runs any more.
  for (CodeBlock* block : m_blocks) FreeBlock(block);
  // The counts are not looked at here: a RoutineUse still held would later decrement a count in
  // freed memory.
  for (CodeBlock* block : m_retired) FreeBlock(block);
}

void PixelRoutineCache::FreeBlock(CodeBlock* block) {
  platform::UnmapCodePages(block->base, block->size);
  delete block;
}

RoutineUse PixelRoutineCache::UseOf(CodeBlock* block, uint32_t offset) {
  // Counted under the lock: a block whose count is 0 while the lock is held runs no code and
  // cannot start to before the lock is left.
  block->users.fetch_add(1, std::memory_order_acquire);
  return RoutineUse(block->base + offset, &block->users);
}

bool PixelRoutineCache::FindInBlocks(uint32_t pixelWord, uint32_t alphaWord, CodeBlock** found, uint32_t* offset) {
  for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
    for (const RoutineEntry& e : (*it)->entries) {
      // Both words must match, as the generator decides its flag tests from the pair.
      if (e.pixelWord != pixelWord || e.alphaWord != alphaWord) continue;
      *found = *it;
      *offset = e.offset;
      m_blocks.splice(m_blocks.begin(), m_blocks, it);  // the block moves to the front, not the entry
      return true;
    }
  }
  return false;
}

RoutineUse PixelRoutineCache::Acquire(uint32_t pixelWord, uint32_t alphaWord) {
  std::lock_guard<std::mutex> guard(m_lock);
  FreeIdleRetired();
  CodeBlock* block = nullptr;
  uint32_t offset = 0;
  if (FindInBlocks(pixelWord, alphaWord, &block, &offset)) return UseOf(block, offset);
  // The generator runs with the lock held, so two threads missing on the same pair generate it
  // once. A null answer is not remembered: the next Acquire of that pair asks the generator again.
  size_t length = 0;
  uint8_t* code = m_generator(pixelWord, alphaWord, &length);
  if (!code) return RoutineUse();
  block = length > 0 ? BlockWithRoom(length) : nullptr;
  if (!block) block = length > 0 ? NewBlock(length) : nullptr;
  // Taken before Store, which moves the used mark past the new routine.
  offset = block ? static_cast<uint32_t>(block->used) : 0;
  const bool stored = block && Store(block, code, length, pixelWord, alphaWord);
  std::free(code);
  return stored ? UseOf(block, offset) : RoutineUse();
}

// The first block from the front with room that no drawing runs code from (it is made writable
// for the copy).
PixelRoutineCache::CodeBlock* PixelRoutineCache::BlockWithRoom(size_t length) {
  // The idle test matters as much as the room, since Store takes the whole block out of its
  // executable state. The count cannot rise meanwhile, because uses are added only under the lock.
  for (CodeBlock* block : m_blocks)
    if (block->size - block->used >= length && block->users.load(std::memory_order_acquire) == 0) return block;
  return nullptr;
}

PixelRoutineCache::CodeBlock* PixelRoutineCache::NewBlock(size_t length) {
  CodeBlock* block = new (std::nothrow) CodeBlock;
  if (!block) return nullptr;
  // Rounded up to whole units: a routine one byte longer than a unit gets a block of two units.
  block->size = (length + kBlockUnit - 1) / kBlockUnit * kBlockUnit;
  block->base = static_cast<uint8_t*>(platform::MapCodePages(block->size));
  if (!block->base) {
    FreeBlock(block);
    return nullptr;
  }
  m_blocks.push_front(block);
  // Retired blocks do not count toward the limit, so more than kMaxBlocks can be mapped while old
  // routines still run.
  if (m_blocks.size() > kMaxBlocks) DropBackBlock();
  return block;
}

// The code is copied while the block is read-write and no routine of it runs; the block is
// executable again before anyone can reach the new routine.
bool PixelRoutineCache::Store(CodeBlock* block, const uint8_t* code, size_t length, uint32_t pixelWord,
                              uint32_t alphaWord) {
  if (!platform::UnsealCodePages(block->base, block->size)) return false;
  std::memcpy(block->base + block->used, code, length);
  const bool sealed = platform::SealCodePages(block->base, block->size);
  if (!sealed) return false;  // the pages stay read-write and are never run
  block->entries.push_back(RoutineEntry{static_cast<uint32_t>(block->used), pixelWord, alphaWord});
  // The next routine starts on an aligned offset. If the alignment were 16, a routine of 35 bytes
  // would advance the mark by 48.
  block->used += (length + kRoutineAlign - 1) / kRoutineAlign * kRoutineAlign;
  return true;
}

// Lookups move a hit block to the front, so the back one is the longest without a hit or creation.
// Its routines are forgotten even if still running, and a later Acquire generates them anew.
void PixelRoutineCache::DropBackBlock() {
  CodeBlock* back = m_blocks.back();
  m_blocks.pop_back();
  if (back->users.load(std::memory_order_acquire) == 0) {
    FreeBlock(back);
  } else {
    m_retired.push_back(back);
  }
}

void PixelRoutineCache::FreeIdleRetired() {
  for (size_t i = 0; i < m_retired.size();) {
    if (m_retired[i]->users.load(std::memory_order_acquire) == 0) {
      FreeBlock(m_retired[i]);
      // The last block fills the gap and i stays, so the moved block is tested next.
      m_retired[i] = m_retired.back();
      m_retired.pop_back();
    } else {
      ++i;
    }
  }
}

std::vector<const void*> PixelRoutineCache::BlockBases() const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<const void*> bases;
  for (const CodeBlock* block : m_blocks) bases.push_back(block->base);
  return bases;
}

size_t PixelRoutineCache::RetiredBlocks() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_retired.size();
}

// Counts what a lookup can still find; routines in retired blocks are left out.
size_t PixelRoutineCache::Routines() const {
  std::lock_guard<std::mutex> guard(m_lock);
  size_t routines = 0;
  for (const CodeBlock* block : m_blocks) routines += block->entries.size();
  return routines;
}

// ---- the eleven caches ----

namespace {

struct CacheRow {
  const char* name;
  RoutineGenerator generator;
};

// In the order of RoutineKind; the first six are the drawing caches, the last five the effects'.
const CacheRow kCacheRows[] = {
    {"blitpixels, drawing", &GenerateBlitPixels},
    {"rotatepixels", &GenerateRotatePixels},
    {"blitpixel", &GenerateBlitPixel},
    {"drawline", &GenerateDrawLine},
    {"aaline", &GenerateAaLine},
    {"aacircle", &GenerateAaCircle},
    {"radialfill", &GenerateRadialFill},
    {"circularfill", &GenerateCircularFill},
    {"blitpixel_hybrid", &GenerateBlitPixelHybrid},
    {"gradientfill", &GenerateGradientFill},
    {"blitpixels, effects", &GenerateBlitPixels},
};
constexpr int kKinds = static_cast<int>(RoutineKind::kCount);
// This checks the number of rows only; their order must be kept in step with RoutineKind by hand.
static_assert(sizeof kCacheRows / sizeof kCacheRows[0] == kKinds, "one row per kind");
constexpr int kFirstEffectCache = static_cast<int>(RoutineKind::kRadialFill);

// Null until created, and null again after destruction.
std::atomic<PixelRoutineCache*> g_caches[kKinds];

void CreateCaches(int from, int to) {
  for (int k = from; k < to; ++k) {
    if (g_caches[k].load()) continue;
    // A failed allocation stores null, so a later create call tries that kind again.
    g_caches[k].store(new (std::nothrow) PixelRoutineCache(kCacheRows[k].name, kCacheRows[k].generator));
  }
}

void DestroyCaches(int from, int to) {
  // The slot is emptied before the delete, so new lookups get null. Pointers fetched earlier must
  // no longer be in use.
  for (int k = from; k < to; ++k) delete g_caches[k].exchange(nullptr);
}

}  // namespace

void CreateDrawingRoutineCaches() { CreateCaches(0, kFirstEffectCache); }
void CreateEffectRoutineCaches() { CreateCaches(kFirstEffectCache, kKinds); }
void DestroyDrawingRoutineCaches() { DestroyCaches(0, kFirstEffectCache); }
void DestroyEffectRoutineCaches() { DestroyCaches(kFirstEffectCache, kKinds); }

PixelRoutineCache* RoutineCache(RoutineKind kind) {
  const int k = static_cast<int>(kind);
  // Null for a kind out of range as well as for a cache not created, so callers must test the
  // result.
  return k >= 0 && k < kKinds ? g_caches[k].load(std::memory_order_acquire) : nullptr;
}
