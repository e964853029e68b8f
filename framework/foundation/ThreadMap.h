// ThreadMap: one pointer value per thread.
//
// Any thread may Set and Get its own value; Collect and Clear may run on any
// thread at the same time. Every walk of the list, lookups included, holds the
// map's lock, so a lookup never meets a node that Clear is deleting. The values
// belong to the map's owner: Clear and the destructor delete only the nodes.
#pragma once

#include <cstdint>

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/TArray.h"

class ThreadMap {
 public:
  ThreadMap() = default;
  ~ThreadMap() { Clear(); }
  ThreadMap(const ThreadMap&) = delete;
  ThreadMap& operator=(const ThreadMap&) = delete;

  // Stores value for the calling thread (replacing an earlier one). False when
  // no node could be made.
  bool Set(void* value);
  // The calling thread's value, or null.
  void* Get() const;
  // Appends every value to out.
  void Collect(TArray<void*>& out) const;
  void Clear();

 private:
  struct Node {
    uint32_t threadId;
    void* value;
    Node* next;
  };
  mutable CriticalSection m_lock;
  Node* m_head = nullptr;
};
