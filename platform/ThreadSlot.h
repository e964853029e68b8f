#pragma once
// ThreadSlot: one pointer per thread, with a clean-up that runs on a thread when it ends.
//
// Threading: Get and Set act on the calling thread's own value and need no lock. The clean-up runs
// on the ending thread, after its other thread-local state, once for every thread whose value is
// not null. Destroying the slot (at the latest when the library that holds it unloads) stops every
// later clean-up, so a library's clean-up never runs after its code is gone; values of threads that
// are still alive then are the owner's to free.

namespace platform {

class ThreadSlot {
 public:
  explicit ThreadSlot(void (*onThreadEnd)(void* value));
  ~ThreadSlot();
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  void* Get() const;
  // False when the slot could not be made or the value not stored.
  bool Set(void* value);

 private:
  unsigned m_key;
  bool m_valid;
};

}  // namespace platform
