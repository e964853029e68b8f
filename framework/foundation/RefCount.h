// RefCount: the reference count of every counted object, with the one memory
// order they all use.
//
// An increment is relaxed: a new reference is made from one the caller
// already holds, so it has nothing to publish or to wait for. A decrement is
// acquire-release: each one publishes the writes its holder made, and the one
// that reaches 0 acquires them all before the object is taken apart. A read
// of the count acquires, so a holder that finds itself the only one (1) sees
// what the others wrote before they let go.
//
// Threading: every operation is atomic and may run on any thread.
#pragma once

#include <atomic>
#include <cstdint>

class RefCount {
 public:
  constexpr RefCount() = default;
  explicit constexpr RefCount(int32_t initial) : m_count(initial) {}
  RefCount(const RefCount&) = delete;
  RefCount& operator=(const RefCount&) = delete;

  // The count after the change.
  int32_t Add() { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t Drop() { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  int32_t Value() const { return m_count.load(std::memory_order_acquire); }
  // A count taken only while it is above 0 (through a back pointer that may
  // outlive the last reference); false when it has reached 0. Not made from
  // a reference the caller holds, so it acquires what the holders published.
  bool AddIfAlive() {
    int32_t n = m_count.load(std::memory_order_acquire);
    while (n > 0)
      if (m_count.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_acquire)) return true;
    return false;
  }
  // A count started again (a pooled record handed out anew, nobody holding it).
  void Reset(int32_t value) { m_count.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> m_count{0};
};
