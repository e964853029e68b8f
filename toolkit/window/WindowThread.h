// WindowThread: the thread of one top-level window: started when the window starts, it waits on
// the window's wake event (or until the next request falls due) and runs the window's passes while
// the running flag is set; at its end it lets go of the reference to the window it took at the start.
//
// The window supplies the work through WindowPasses: when the next request falls due, one pass, and
// what remains to be ended when the loop is over. Pacing a pass to the desired frame rate belongs
// to the pass loop here: a pass that wants to pace says how long to sleep after it.
//
// Threading: Start, Stop and the queries from any thread; Join from any thread but the window's own
// (on the GUI thread it keeps serving posted calls while it waits). Starts may be made to fail for
// tests (SetStarter), as a real thread start may fail when the system is out of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Event.h"
#include "platform/Thread.h"

class IQorObject;

class WindowPasses {
 public:
  // Milliseconds until the next request falls due; platform::kInfinite when none waits.
  virtual uint32_t NextDueIn() = 0;
  // One pass of work; answers how long to sleep before the next wait (0: none).
  virtual uint32_t RunPass() = 0;
  // After the loop: ends what is left.
  virtual void EndPasses() = 0;

 protected:
  ~WindowPasses() = default;
};

class WindowThread {
 public:
  using Starter = std::unique_ptr<platform::Thread> (*)(platform::ThreadProc proc, void* arg);

  WindowThread();
  ~WindowThread();
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  // Starts the loop over passes; owner gets one reference for the thread, given back when the loop
  // ends. False (nothing started, no reference kept) when the thread could not be made.
  bool Start(WindowPasses* passes, IQorObject* owner);
  // Clears the running flag and wakes the thread: it ends after its current pass.
  void Stop();
  bool Running() const { return m_running.load(std::memory_order_acquire); }
  bool Started() const { return m_thread != nullptr; }
  bool OnThread() const;
  uint32_t Id() const { return m_id.load(std::memory_order_acquire); }
  // Wakes the thread for a pass.
  void Wake() { m_wake.Set(); }
  // Waits until the thread has ended; true at once when it never started, false from the thread
  // itself.
  bool Join();
  // The handle signalled when the thread has ended (null when it never started).
  platform::Waitable* Ended() { return m_thread.get(); }

  // Replaces how window threads are started (null: the platform's start); answers the one before.
  static Starter SetStarter(Starter starter);

 private:
  static unsigned Main(void* arg);

  std::unique_ptr<platform::Thread> m_thread;
  std::atomic<uint32_t> m_id{0};
  std::atomic<bool> m_running{false};
  platform::Event m_wake{platform::EventReset::Auto};
  WindowPasses* m_passes = nullptr;
  IQorObject* m_owner = nullptr;
};
