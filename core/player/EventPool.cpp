/*
 * Lends events out of small blocks, scanning the blocks in order under one lock both to lend and
 * to take back. A block's inUse count mirrors its used flags, which lets a full block be skipped
 * without looking inside.
 */
#include "core/player/EventPool.h"

#include <new>

platform::Event* EventPool::Acquire() {
  std::lock_guard<std::mutex> guard(m_lock);
  for (std::unique_ptr<Block>& b : m_blocks) {
    if (b->inUse == kPerBlock) continue;
    for (int i = 0; i < kPerBlock; ++i) {
      if (b->used[i]) continue;
      b->used[i] = true;
      // A spare that lends again must lose that role, or the next block to empty would erase it
      // with an event still lent.
      if (b->inUse++ == 0 && b.get() == m_spare) m_spare = nullptr;
      return b->events[i].get();
    }
  }
  std::unique_ptr<Block> block(new (std::nothrow) Block);
  if (!block) return nullptr;
  for (std::unique_ptr<platform::Event>& e : block->events)
    e.reset(new (std::nothrow) platform::Event(platform::EventReset::Auto));
  block->used[0] = true;
  block->inUse = 1;
  platform::Event* first = block->events[0].get();
  m_blocks.push_back(std::move(block));
  return first;
}

void EventPool::Release(platform::Event* event) {
  if (!event) return;
  std::lock_guard<std::mutex> guard(m_lock);
  for (size_t k = 0; k < m_blocks.size(); ++k) {
    Block* b = m_blocks[k].get();
    for (int i = 0; i < kPerBlock; ++i) {
      if (b->events[i].get() != event || !b->used[i]) continue;
      event->Reset();  // a signal nobody took is not lent on
      b->used[i] = false;
      if (--b->inUse > 0) return;
      // With A spare and B just emptied, A is erased and B takes its place; b stays valid because
      // the vector holds blocks by pointer.
      if (m_spare && m_spare != b) {
        for (size_t s = 0; s < m_blocks.size(); ++s)
          if (m_blocks[s].get() == m_spare) {
            m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(s));
            break;
          }
      }
      m_spare = b;
      return;
    }
  }
}

int EventPool::BlockCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_blocks.size());
}
