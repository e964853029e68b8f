// Toolkit: the IToolkit object, one per loaded library (owned by the toolkit context), and the GUI
// loop (see IToolkit.h). The loop knows the window list it is given: when it ends, the windows that
// are still open are closed and served until the list is empty.
//
// The GUI thread owns the display connection: Init opens it (the loop also runs without one, on
// posted items alone), and no other thread calls the display. Other threads have work done there by
// posting calls (PostCall) or by running a call there and waiting for it (RunOnGuiThread,
// CallOnGuiThread). A call whose waiter gave up (its time passed, or its abandon handle was set
// before the call began) never runs: what it captured may be gone. The GUI thread itself never
// blocks on another thread without running the calls posted meanwhile (WaitDraining), so a thread
// that waits for the GUI thread while the GUI thread waits for it is served.
//
// A modal dialog opened on the GUI thread runs a loop nested in the running one (RunNested): the
// display's events, the posted items and the timers are served as by the loop itself until the
// dialog says it is done; a quit asked meanwhile ends the nested loop and is kept for the outer one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/foundation/LibraryObject.h"
#include "platform/x11/Display.h"
#include "toolkit/IToolkit.h"
#include "toolkit/loop/GuiQueue.h"

class WindowList;

class Toolkit final : public LibraryObject<IToolkit> {
 public:
  explicit Toolkit(WindowList& windows) : m_windows(windows) {}

  int Init(int32_t unused) override;
  int Run() override;
  int Shutdown() override { return kOk; }
  int Quit(int32_t code) override;
  int Post(void (*call)(void* arg), void* arg) override;

  bool IsInitialised() const { return m_initialised.load(std::memory_order_acquire); }
  bool OnGuiThread() const;
  // Posts a call to the GUI thread; false before Init or when memory ran out.
  bool PostCall(void (*call)(void* arg), void* arg);
  // Posts a numbered message for the application's handler (see SetMessageHandler).
  bool PostAppMessage(uint32_t message, uintptr_t first, uintptr_t second);
  // The application's receiver of numbered messages; runs on the GUI thread.
  void SetMessageHandler(std::function<void(uint32_t, uintptr_t, uintptr_t)> handler);
  // Runs work on the GUI thread and waits for it: at once on the GUI thread itself, else posted.
  // False before Init, or when the loop did not run it within timeoutMs (it may still run later).
  bool RunOnGuiThread(std::function<void()> work, uint32_t timeoutMs);
  enum class CallResult { Ran, Abandoned, Refused };
  // As RunOnGuiThread, waiting without time limit until the call ran, or until abandon (may be
  // null) is signalled before it began; Refused before Init or when memory ran out.
  CallResult CallOnGuiThread(std::function<void()> work, platform::Waitable* abandon);
  // Waits for handle; on the GUI thread the calls and messages posted meanwhile run while it waits
  // (a quit request is kept for the loop). True when handle was signalled within timeoutMs.
  bool WaitDraining(platform::Waitable& handle, uint32_t timeoutMs);
  // The loop nested in the running one, on the GUI thread: passes as the loop's own (display
  // events, timers, posted items) until done answers true, asked before every pass; whoever makes
  // it true off the GUI thread, or outside the nested loop's own work, wakes it with WakeNested.
  // True when done ended it (done wins over a quit taken in the same pass); false off the GUI
  // thread, or when a quit was asked meanwhile (kept for the outer loop, which ends with it).
  bool RunNested(const std::function<bool()>& done);
  // Wakes a nested loop so that it asks its done again; any thread.
  void WakeNested();
  // Timers of the GUI thread: work runs there every periodMs (at the earliest; a loop busy
  // elsewhere runs it late, once) from the loop's passes until the timer is stopped. GUI thread
  // only; work may stop any timer, itself included. StartTimer answers the timer's id (never 0), 0
  // off the GUI thread or for a period of 0.
  uint32_t StartTimer(uint32_t periodMs, std::function<void()> work);
  void StopTimer(uint32_t id);
  // The GUI thread's display connection; null without a display. GUI thread only.
  platform::x11::Display* Display() { return m_display.get(); }
  // What the display knows of the screen, for any thread: its monitors (none without a display) and
  // whether windows with per-pixel alpha can be made.
  std::vector<platform::x11::MonitorInfo> Monitors() const;
  bool HasArgbVisual() const;

 private:
  // One pass of the loop: waits for the display or the queue, handles the display's events, then
  // runs posted items up to a quit request. True (and the code) when a quit was taken.
  bool RunPass(int32_t* code);
  // Runs every waiting item, ignoring quit requests (the loop has ended already).
  void DrainPosted();
  void RunItem(const PostedItem& item);
  void ProcessDisplay();
  // The first half of a pass: the due timers, the wait for the display or the queue (no longer than
  // until the next timer), then the display's events.
  void ServeTimersAndDisplay();
  // Runs the waiting items; a quit request is kept for RunPass.
  void DrainKeepingQuit();
  // Runs the timers that are due; answers how long the loop may wait for the next one.
  uint32_t RunDueTimers();

  struct Timer {
    uint32_t id;
    uint32_t period;
    uint32_t due;  // platform::TickCount() at which it runs next
    std::function<void()> work;
  };

  WindowList& m_windows;
  std::atomic<bool> m_initialised{false};
  std::atomic<uint32_t> m_guiThread{0};
  GuiQueue m_queue;
  std::unique_ptr<platform::x11::Display> m_display;
  // A quit request taken while the GUI thread waited (WaitDraining); the loop's next pass ends with it.
  bool m_quitKept = false;
  std::vector<Timer> m_timers;  // GUI thread
  uint32_t m_lastTimerId = 0;
  int32_t m_keptCode = 0;
  std::mutex m_handlerLock;
  std::function<void(uint32_t, uintptr_t, uintptr_t)> m_messageHandler;
};
