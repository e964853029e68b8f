// The lists of the XML model: a node's attributes and children and a
// context's entities are singly linked through a member pointer (next), with
// a head, a tail and a count that these operations keep in step.
//
// Threading: the list's owner serialises every call.
#pragma once

#include <cstdint>

// Links node after `after` (null: at the head); appending is linking after the
// tail.
template <typename T>
void LinkAfter(T*& head, T*& tail, int32_t& count, T* after, T* node, T* T::*next) {
  T*& link = after ? after->*next : head;
  node->*next = link;
  link = node;
  if (tail == after) tail = node;
  ++count;
}

// Takes node out of the list; previous is the node before it (null: node is
// the head). The node is not freed.
template <typename T>
void UnlinkNode(T*& head, T*& tail, int32_t& count, T* previous, T* node, T* T::*next) {
  (previous ? previous->*next : head) = node->*next;
  if (tail == node) tail = previous;
  node->*next = nullptr;
  --count;
}

// Deletes every node; the list is left empty.
template <typename T>
void DeleteAll(T*& head, T*& tail, int32_t& count, T* T::*next) {
  while (head) {
    T* node = head;
    head = node->*next;
    delete node;
  }
  tail = nullptr;
  count = 0;
}

// Runs append (which appends to the list) as if the list were empty, then
// puts the list's own nodes back after what it appended: the new nodes end
// up in front.
template <typename T, typename Append>
void AppendInFront(T*& head, T*& tail, int32_t& count, T* T::*next, Append append) {
  T* ownHead = head;
  T* ownTail = tail;
  int32_t ownCount = count;
  head = tail = nullptr;
  count = 0;
  append();
  if (!ownHead) return;
  (tail ? tail->*next : head) = ownHead;
  tail = ownTail;
  count += ownCount;
}
