// RecyclingList: a doubly linked list that keeps the nodes it no longer uses for the next insertion,
// so a list that changes all the time stops allocating once it has reached its size.
//
// Threading: none of its own; its owner guards it.
#pragma once

#include <new>

template <class Payload>
class RecyclingList {
 public:
  struct Node {
    Node* next;
    Node* prev;
    Payload payload;
  };

  RecyclingList() = default;
  ~RecyclingList() {
    FreeChain(m_head);
    FreeChain(m_recycled);
  }
  RecyclingList(const RecyclingList&) = delete;
  RecyclingList& operator=(const RecyclingList&) = delete;

  Node* Head() const { return m_head; }
  Node* Tail() const { return m_tail; }
  int Count() const { return m_count; }

  // Each insertion answers the new node, or null when memory ran out.
  Node* Append(const Payload& p) { return InsertAfter(m_tail, p); }
  // Before a null node means at the end, after a null node at the front.
  Node* InsertBefore(Node* at, const Payload& p) { return at ? Link(at->prev, at, p) : Append(p); }
  Node* InsertAfter(Node* at, const Payload& p) { return Link(at, at ? at->next : m_head, p); }

  void Remove(Node* node) {
    (node->prev ? node->prev->next : m_head) = node->next;
    (node->next ? node->next->prev : m_tail) = node->prev;
    Recycle(node);
    --m_count;
  }
  void Clear() {
    while (m_head) Remove(m_head);
  }

 private:
  Node* Link(Node* prev, Node* next, const Payload& p) {
    Node* node = m_recycled;
    if (node)
      m_recycled = node->next;
    else
      node = static_cast<Node*>(::operator new(sizeof(Node), std::nothrow));
    if (!node) return nullptr;
    new (node) Node{next, prev, p};
    (prev ? prev->next : m_head) = node;
    (next ? next->prev : m_tail) = node;
    ++m_count;
    return node;
  }
  void Recycle(Node* node) {
    node->~Node();
    node->next = m_recycled;
    m_recycled = node;
  }
  static void FreeChain(Node* n) {
    while (n) {
      Node* next = n->next;
      ::operator delete(n);
      n = next;
    }
  }

  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  Node* m_recycled = nullptr;
  int m_count = 0;
};
