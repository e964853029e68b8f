// EventPool: reusable auto-reset events for the callers that wait for a
// player's answer. Events come in blocks of four; a new block is made when no
// event is free; a block that becomes wholly free is kept as the one spare
// block, and an older spare block is freed.
//
// Threading: any thread; the pool locks itself.
//
// Ownership: Acquire lends an event until Release gives it back; the pool
// frees its blocks when it goes (every event must have been given back).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/Event.h"

class EventPool {
 public:
  static constexpr int kPerBlock = 4;

  EventPool() = default;
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;

  // An unsignalled auto-reset event; null when none can be made.
  platform::Event* Acquire();
  void Release(platform::Event* event);

  // For tests.
  int BlockCount();

 private:
  struct Block {
    std::unique_ptr<platform::Event> events[kPerBlock];
    bool used[kPerBlock] = {};
    int inUse = 0;
  };

  std::mutex m_lock;
  std::vector<std::unique_ptr<Block>> m_blocks;
  Block* m_spare = nullptr;  // a wholly free block kept for reuse
};
