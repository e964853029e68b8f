// WindowNative: the GUI thread's side of one window: its native window (platform/x11), the window
// procedure's work (native events become input records for the window's input dispatcher, with the
// activation rule of IWindow.h), and the GUI requests (GuiRequest.h) carried out on it.
//
// State kept here: the active flag, the modifier word, the wheel's remainder, whether the pointer
// is over the window, and the reference the window gave the native window when it was made or
// adopted (given back when it is destroyed).
//
// Threading: GUI thread only, except HasNativeWindow (any thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/x11/NativeWindow.h"
#include "toolkit/element/Events.h"
#include "toolkit/window/GuiRequest.h"

class Window;

class WindowNative final : public platform::x11::NativeEventSink {
 public:
  explicit WindowNative(Window& window) : m_window(&window) {}
  ~WindowNative();
  WindowNative(const WindowNative&) = delete;
  WindowNative& operator=(const WindowNative&) = delete;

  bool HasNativeWindow() const { return m_hasNative.load(std::memory_order_acquire); }
  // The window is going: its native window is destroyed here later, and hears nothing more.
  void Orphan() { m_window = nullptr; }

  void CarryOut(const GuiRequest& request);
  void ApplyTitle();
  void ApplyCursor();
  // The native capture: every pointer event comes here until it ends; meanwhile a timer hands the
  // dispatcher the pointer every 100 ms (a window moved under a still pointer hears of it).
  void BeginCapture();
  void EndCapture();
  // The pointer in client coordinates; false without a native window.
  bool PointerPosition(int32_t* x, int32_t* y);

  void OnNativeEvent(const platform::x11::NativeEvent& event) override;

 private:
  void Create(bool layered);
  void Adopt(unsigned long id);
  void AttachNative(std::unique_ptr<platform::x11::NativeWindow> made);
  void DestroyNative();
  void Move();
  void Shape(intptr_t region);
  void ShiftOrigin(int32_t dx, int32_t dy);
  void Activate();
  void Deactivate();
  void Pointer(int32_t type, const platform::x11::NativeEvent& event);
  void Key(const platform::x11::NativeEvent& event, bool down);
  void Wheel(const platform::x11::NativeEvent& event);
  void Send(int32_t type, const InputRecord& record);
  void CaptureTick();

  Window* m_window;
  std::unique_ptr<platform::x11::NativeWindow> m_native;
  std::atomic<bool> m_hasNative{false};
  bool m_active = false;
  bool m_pointerIn = false;
  bool m_pointerLeft = false;
  uint32_t m_modifiers = 0;
  int32_t m_wheelRemainder = 0;
  uint32_t m_captureTimer = 0;  // the loop's timer while the capture holds, else 0
};
