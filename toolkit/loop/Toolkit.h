// Toolkit: the IToolkit object, one per loaded library (owned by the toolkit context), and the GUI
// loop (see IToolkit.h). The loop knows the window list it is given: when it ends, the windows that
// are still open are closed and served until the list is empty.
//
// The GUI thread owns the display connection: Init opens it (the loop also runs without one, on
// posted items alone), and no other thread calls the display. Other threads have work done there by
// posting calls (PostCall) or by running a call there and waiting for it (RunOnGuiThread).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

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
  // The GUI thread's display connection; null without a display. GUI thread only.
  platform::x11::Display* Display() { return m_display.get(); }

 private:
  // One pass of the loop: waits for the display or the queue, handles the display's events, then
  // runs posted items up to a quit request. True (and the code) when a quit was taken.
  bool RunPass(int32_t* code);
  // Runs every waiting item, ignoring quit requests (the loop has ended already).
  void DrainPosted();
  void RunItem(const PostedItem& item);
  void ProcessDisplay();

  WindowList& m_windows;
  std::atomic<bool> m_initialised{false};
  std::atomic<uint32_t> m_guiThread{0};
  GuiQueue m_queue;
  std::unique_ptr<platform::x11::Display> m_display;
  std::mutex m_handlerLock;
  std::function<void(uint32_t, uintptr_t, uintptr_t)> m_messageHandler;
};
