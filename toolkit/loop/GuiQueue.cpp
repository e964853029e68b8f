#include "toolkit/loop/GuiQueue.h"

#include <new>

namespace {

constexpr size_t kFirstRing = 64;

}  // namespace

bool GuiQueue::Post(const PostedItem& item) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_count == m_ring.size()) {
    // Full: a ring twice the size, the waiting items unwrapped to its front.
    std::vector<PostedItem> larger;
    try {
      larger.resize(m_ring.empty() ? kFirstRing : m_ring.size() * 2);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (size_t i = 0; i < m_count; ++i) larger[i] = m_ring[(m_head + i) % m_ring.size()];
    m_ring.swap(larger);
    m_head = 0;
  }
  m_ring[(m_head + m_count) % m_ring.size()] = item;
  ++m_count;
  m_wake.Set();
  return true;
}

bool GuiQueue::Take(PostedItem* item) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_count == 0) return false;
  *item = m_ring[m_head];
  m_head = (m_head + 1) % m_ring.size();
  --m_count;
  if (m_count == 0) m_wake.Reset();
  return true;
}
