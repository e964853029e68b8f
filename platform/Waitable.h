#pragma once
// Waitable: the base of every handle a thread can wait for (events, threads).
//
// Threading: every operation may be called from any thread at any time. The signalled state lives in
// the kernel, in an eventfd whose counter is non-zero while the handle is signalled, so no user-space
// lock guards it: taking the signal of an auto-reset handle is one read(2), and of several threads
// racing for one signal exactly one read succeeds. Because the state is a descriptor, a handle can be
// polled together with sockets and pipes (PollWithAbort). The handle owns its descriptor and closes it
// when destroyed; nobody may wait on a handle while it is being destroyed, but a waiter woken by a
// signal may destroy the handle at once. (ThreadSanitizer cannot see that a wake by poll(2) alone, as
// for a manual-reset handle, comes after the signaller's write(2), and reports that destruction as a
// race on the descriptor; an auto-reset wake reads the descriptor and is seen.)

#include <atomic>
#include <cstdint>

namespace platform {

// How a handle's signal is taken, and how it starts.
enum class EventReset { Auto, Manual };  // Auto: the waiter that returns takes it; Manual: until reset
enum class EventStart { Unset, Set };

class Waitable {
 public:
  virtual ~Waitable();
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;

  // The descriptor that polls readable (POLLIN) while the handle is signalled; -1 when the handle could
  // not be made (out of descriptors), and every wait on it then fails.
  virtual int PollFd() const;

  // Takes the signal when the handle is signalled and answers true: an auto-reset handle becomes
  // unsignalled by this very call, a manual-reset handle stays signalled. False when not signalled.
  virtual bool TryAcquire();
  // Puts back a signal taken by TryAcquire (WaitAll backs out this way when it could not take every
  // handle at once). Nothing to do for a manual-reset handle.
  virtual void GiveBack();

  bool IsManualReset() const { return m_manualReset; }

 protected:
  Waitable(EventReset reset, EventStart start);

  void Signal();             // signalled; a second Signal before the signal is taken changes nothing
  void Unsignal();           // not signalled
  bool IsSignalled() const;  // a peek: takes nothing

 private:
  // The kernel orders the eventfd, but the C++ memory model (and ThreadSanitizer) only knows atomics:
  // every Signal counts up with release, and every successful take or peek reads with acquire, so
  // whatever a thread wrote before setting an event happens before whatever a woken waiter reads.
  void PublishSignal() { m_published.fetch_add(1, std::memory_order_release); }
  void SeeSignal() const { (void)m_published.load(std::memory_order_acquire); }

  int m_fd;
  bool m_manualReset;
  mutable std::atomic<uint64_t> m_published{0};
};

}  // namespace platform
