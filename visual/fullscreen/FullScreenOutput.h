// FullScreenOutput: one visual shown full screen on one display device, by a thread of its own that
// owns the window (FullScreenPresenter.h), draws each frame into the work surface through the
// visual's render face, presents it and reads the window's keys.
//
// The thread:
//   1. opens the presenter; when the screen's pixels have a form it writes, the output is active:
//      it starts in a mode (DisplayModes::Starting for the size it was asked for) and its window
//      covers the device's monitor with the pointer hidden over it;
//   2. runs frames until Esc, the window's end or Stop: the keys that arrived are carried out, an
//      active output renders into the work surface (the mode's size; a failed render blanks it, so
//      no stale picture shows) and presents it, and the frame timer (60 a second, standing for the
//      monitor's vertical blank) paces the next frame while the keys go on being read;
//   3. lets the visual, the player and the window go (which gives the pointer back).
//
// Keys: Esc ends the output. The arrow keys by their virtual-key codes: Left the player's
// Previous, Right its Next, Up and Down its volume by 0.1 within [0, 1]. Characters: "x" or "X"
// Play, "c" or "C" Stop, "+" and "-" the next and previous size, "]" and "[" the next and previous
// depth (DisplayModes.h), ";" the next visual and "." the previous one, wrapping around the
// handler's list. A new visual is made, attached to the player and drawn from the next frame on.
//
// Outputs are kept in one list of the library: at most one runs per display device, and the
// library's last detach ends them all before the visuals go.
//
// Threading: Start, DeviceInUse, RunningCount and StopAll on any thread; everything else on the
// output's thread. Player commands are queued (they never wait on the output's thread).
//
// Ownership: an output holds its instance, its player and its handler's visuals it makes; the list
// owns the outputs and frees each once its thread has ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/foundation/Guid.h"
#include "platform/Thread.h"
#include "visual/IVisualHandler.h"
#include "visual/fullscreen/DisplayDevices.h"
#include "visual/fullscreen/DisplayModes.h"
#include "visual/fullscreen/FullScreenPresenter.h"

class IPlayer;

namespace visual {

// What a launch hands its output.
struct FullScreenLaunch {
  IVisualHandler* handler;    // not counted: the library's
  IVisualInstance* instance;  // attached to the player in mode 1; the caller's reference goes to the output
  IPlayer* player;            // the caller's reference goes to the output
  DisplayDevice device;
  bool plainTransfer;  // the plain request instead of shared memory ("useGDI")
  int32_t width;       // the size asked for
  int32_t height;
};

class FullScreenOutput {
 public:
  // Starts an output; false (the instance and the player released) when its thread cannot start.
  static bool Start(const FullScreenLaunch& launch);
  // Whether an output that has not ended shows on the device; outputs that ended are freed here.
  static bool DeviceInUse(const Guid& device);
  // Outputs whose threads have not ended.
  static int32_t RunningCount();
  // Ends every output and waits for their threads.
  static void StopAll();

 private:
  explicit FullScreenOutput(const FullScreenLaunch& launch);
  ~FullScreenOutput();
  FullScreenOutput(const FullScreenOutput&) = delete;
  FullScreenOutput& operator=(const FullScreenOutput&) = delete;
  friend struct OutputList;

  static unsigned Main(void* self);
  void Run();
  void SetUpDisplay();
  void SwitchToMode(int32_t mode);
  void RenderAndPresent();
  // Waits for the next frame's time, carrying out the keys that arrive meanwhile.
  void AwaitFrame();
  void TakeEvents();
  void OnKey(int32_t virtualKey, char16_t character);
  void StepVisual(bool forward);
  void ChangeVolume(double by);
  void ShowVisual(uint32_t moduleId);
  void ReleaseVisual();

  IVisualHandler* const m_handler;
  IVisualInstance* m_instance;
  IVisualRender* m_render = nullptr;
  IPlayer* const m_player;
  const DisplayDevice m_device;
  const bool m_plainTransfer;
  const int32_t m_width, m_height;
  std::atomic<bool> m_running{true};
  std::atomic<bool> m_ended{false};
  std::unique_ptr<platform::Thread> m_thread;

  // The output's thread's own.
  std::unique_ptr<FullScreenPresenter> m_presenter;
  ISurface* m_work = nullptr;
  DisplayModes m_modes;
  int32_t m_mode = -1;
  int64_t m_nextFrame = 0;  // performance-counter time of the next frame
};

}  // namespace visual
