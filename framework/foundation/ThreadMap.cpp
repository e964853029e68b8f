/*
 * Keeps a singly linked list with one node per thread id, which Set, Get, Collect and Clear each
 * walk under the same lock.
 */
#include "framework/foundation/ThreadMap.h"

#include <new>

#include "platform/Thread.h"

bool ThreadMap::Set(void* value) {
  uint32_t id = platform::CurrentThreadId();
  LockGuard guard(m_lock);
  for (Node* n = m_head; n; n = n->next) {
    if (n->threadId == id) {
      n->value = value;
      return true;
    }
  }
  // A null value gets a node too: Collect appends it, while Get answers null for it just as for a
  // thread without a node.
  Node* node = new (std::nothrow) Node{id, value, m_head};
  if (!node) return false;
  m_head = node;
  return true;
}

void* ThreadMap::Get() const {
  uint32_t id = platform::CurrentThreadId();
  LockGuard guard(m_lock);
  for (Node* n = m_head; n; n = n->next)
    if (n->threadId == id) return n->value;
  return nullptr;
}

void ThreadMap::Collect(TArray<void*>& out) const {
  LockGuard guard(m_lock);
  for (Node* n = m_head; n; n = n->next) out.Append(n->value);
}

void ThreadMap::Clear() {
  LockGuard guard(m_lock);
  Node* n = m_head;
  m_head = nullptr;
  while (n) {
    Node* next = n->next;
    delete n;
    n = next;
  }
}
