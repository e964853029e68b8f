// PixelRoutineCache: generated pixel routines kept by the pair of flag words they were built for
// (the drawing's pixel word and alpha word, the processor mode merged in), so each pair is generated
// once. Routines are packed into blocks of executable pages (whole kilobytes, each routine at a
// 16-byte offset); the blocks form a list, most recently used first, of at most 128 blocks.
//
// Lifetimes: Acquire answers a RoutineUse that keeps the routine's block alive and unchanged while
// the caller runs it. A block is written only while it is read-write and no use of it is held, and
// made read-only and executable before the lock is left: no page is writable and executable at once.
// The block that falls off the back of the list is freed at once when nobody runs code from it, else
// set aside and freed by a later Acquire once its last use is gone (or when the cache goes).
//
// Answers: a use without code when the generator cannot build the pair or memory runs out; the
// caller then draws with the portable kernel.
//
// Threading: any thread; one lock per cache, held for the lookup and, on a miss, the generation and
// the copy. A use is released without the lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

// Builds the routine of a flag-word pair: a heap buffer (freed with free) and its length, or null.
using RoutineGenerator = uint8_t* (*)(uint32_t pixelWord, uint32_t alphaWord, size_t* length);

class PixelRoutineCache;

class RoutineUse {
 public:
  RoutineUse() = default;
  ~RoutineUse() { Release(); }
  RoutineUse(RoutineUse&& other) noexcept : m_code(other.m_code), m_users(other.m_users) {
    other.m_code = nullptr;
    other.m_users = nullptr;
  }
  RoutineUse& operator=(RoutineUse&& other) noexcept;
  RoutineUse(const RoutineUse&) = delete;
  RoutineUse& operator=(const RoutineUse&) = delete;

  const void* Code() const { return m_code; }
  explicit operator bool() const { return m_code != nullptr; }
  template <class Fn>
  Fn As() const {
    return reinterpret_cast<Fn>(const_cast<void*>(m_code));
  }
  void Release();

 private:
  friend class PixelRoutineCache;
  RoutineUse(const void* code, std::atomic<int>* users) : m_code(code), m_users(users) {}
  const void* m_code = nullptr;
  std::atomic<int>* m_users = nullptr;
};

class PixelRoutineCache {
 public:
  static constexpr size_t kMaxBlocks = 128;
  static constexpr size_t kBlockUnit = 1024;
  static constexpr size_t kRoutineAlign = 16;

  PixelRoutineCache(const char* name, RoutineGenerator generator);
  ~PixelRoutineCache();
  PixelRoutineCache(const PixelRoutineCache&) = delete;
  PixelRoutineCache& operator=(const PixelRoutineCache&) = delete;

  RoutineUse Acquire(uint32_t pixelWord, uint32_t alphaWord);
  const char* Name() const { return m_name; }

  // For tests: the blocks' addresses, front first; the blocks set aside until their last use ends.
  std::vector<const void*> BlockBases() const;
  size_t RetiredBlocks() const;
  size_t Routines() const;

 private:
  struct RoutineEntry {
    uint32_t offset;
    uint32_t pixelWord, alphaWord;
  };
  struct CodeBlock {
    uint8_t* base = nullptr;
    size_t size = 0;
    size_t used = 0;
    std::vector<RoutineEntry> entries;
    std::atomic<int> users{0};
  };

  RoutineUse UseOf(CodeBlock* block, uint32_t offset);
  bool FindInBlocks(uint32_t pixelWord, uint32_t alphaWord, CodeBlock** block, uint32_t* offset);
  CodeBlock* BlockWithRoom(size_t length);
  CodeBlock* NewBlock(size_t length);
  bool Store(CodeBlock* block, const uint8_t* code, size_t length, uint32_t pixelWord, uint32_t alphaWord);
  void DropBackBlock();
  void FreeIdleRetired();
  static void FreeBlock(CodeBlock* block);

  const char* m_name;
  RoutineGenerator m_generator;
  mutable std::mutex m_lock;
  std::list<CodeBlock*> m_blocks;  // most recently used first
  std::vector<CodeBlock*> m_retired;
};

// The eleven caches, one per generator kind and taker.
enum class RoutineKind {
  kBlitPixelsDrawing,
  kRotatePixels,
  kBlitPixel,
  kDrawLine,
  kAaLine,
  kAaCircle,
  kRadialFill,
  kCircularFill,
  kBlitPixelHybrid,
  kGradientFill,
  kBlitPixelsEffects,
  kCount
};

// The library's first attach creates them (the drawing six, then the effect five), its last detach
// destroys them; without them every drawing runs the portable kernels.
void CreateDrawingRoutineCaches();
void CreateEffectRoutineCaches();
void DestroyDrawingRoutineCaches();
void DestroyEffectRoutineCaches();
// The cache of a kind, or null when the caches do not exist.
PixelRoutineCache* RoutineCache(RoutineKind kind);
