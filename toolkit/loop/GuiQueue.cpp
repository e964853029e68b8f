/*
 * Changes the wake handle and the items under one lock, so the two agree.
 */
#include "toolkit/loop/GuiQueue.h"

#include <new>

bool GuiQueue::Post(const PostedItem& item) {
  std::lock_guard<std::mutex> guard(m_lock);
  try {
    m_items.push_back(item);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_wake.Set();
  return true;
}

bool GuiQueue::Take(PostedItem* item) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_items.empty()) return false;
  *item = m_items.front();
  m_items.pop_front();
  // Outside the lock, this could erase the wake of a Post just made.
  if (m_items.empty()) m_wake.Reset();
  return true;
}
