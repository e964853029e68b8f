// What the window suites share: the process they run in (a private X server as DISPLAY, of the
// depth ZB2_TEST_XVFB_DEPTH names (24 when unset) and without the compositing extension when
// ZB2_TEST_XVFB_NO_ARGB is 1, so that no visual with per-pixel alpha exists; the framework bound to
// the test configuration; this program's toolkit initialised on the main thread), the GUI loop run
// while a test works on another thread, calls run on a window's own thread, and top-level windows
// made the way an element makes its own: by attaching a root without a parent.
//
// A window's thread asks the GUI thread for every native operation and waits, so every test that
// opens windows runs its body through WithGuiLoop.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/PngFile.h"
#include "testsupport/toolkit/RecordingKind.h"
#include "toolkit/window/tests/RecordingInput.h"
#include "testsupport/x11/ServerView.h"
#include "toolkit/IElement.h"
#include "toolkit/IWindow.h"
#include "toolkit/loop/Toolkit.h"
#include "toolkit/regions/Region.h"
#include "toolkit/window/Window.h"

namespace windowtest {

const std::string& DisplayName();
int ScreenDepth();
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
Toolkit& Loop();

// Runs work on a worker thread while the calling (main) thread runs the GUI loop, until work has
// ended. Answers the codes the loop ended with meanwhile (a last window closing ends it with 0);
// quit requests left from before are dropped first. No window may be open before or after (the
// loop's end would wait for it): the test fails instead. The last open window's end ends the loop,
// which then closes every window opened after it: a test opens its windows so that one stays open
// until it is done, or runs a loop for each.
std::vector<int> WithGuiLoop(const std::function<void()>& work);

// Runs work on the window's own thread (a posted call) and waits for it; a call that does not
// run within the bounded wait fails the test and ends the program (it may still run later).
void OnWindowThread(IWindow* window, const std::function<void()>& work);

// The screen's pixels in the area (root coordinates).
testsupport::PngPicture Screenshot(const testsupport::WindowRect& area);
// Compares the picture with the reference "<name>.png" kept beside the tests (each channel within
// the tolerance) and saves it as tests/window_shots/<name>.png of the build for a person to look
// at; with ZB2_TEST_WRITE_REFERENCES=1 the picture becomes the reference instead. folder: where the
// references of the suite are kept (from the source tree's top).
void ExpectLikeReference(const testsupport::PngPicture& picture, const std::string& name, int tolerance,
                         const std::string& folder = "toolkit/window/tests/reference");

// The GUI thread's kernel id (asked of the running loop).
uint32_t GuiThreadId();

// Attaches child to parent with the edge offsets, the attach flags (a layer type) and, when
// shown, the visible bit; answers HandleEvent's answer.
bool AttachChild(IElement* child, IElement* parent, TRect rect, uint32_t attachFlags = 0, bool shown = true);

// How many records of each of the request pools are in use (requests, changes, values,
// animations, regions, region records), read on the window's thread during a pass: what the pass
// is working on counts, and the request of this call, but none that ended before.
std::vector<int32_t> PoolsInUse(IWindow* window);

// What the kind records from now on carries the window's pass time.
void StampWithPassTime(testsupport::RecordingKind* kind, Window* window);

// The surface's pixel at (x, y) (straight ARGB): a picture for a window to show.
using Picture = std::function<uint32_t(int x, int y)>;

// A top-level window, made by attaching a new root element without a parent (shown, and layered
// when asked); the window starts at once and its native window appears on its thread's first pass.
// The destructor detaches the root, waits for the window's thread and lets everything go.
class TopWindow {
 public:
  // root: the element to attach (the window takes the caller's reference); null: a new plain one.
  // window: a window made before, that the root is attached to; null: the root's own new one.
  // rect: the root's rectangle, on the screen.
  explicit TopWindow(bool layered, bool shown = true, IElement* root = nullptr, IWindow* window = nullptr,
                     TRect rect = TRect{0, 0, 0, 0});
  ~TopWindow();
  TopWindow(const TopWindow&) = delete;
  TopWindow& operator=(const TopWindow&) = delete;

  bool Attached() const { return m_window != nullptr; }
  IWindow* Face() const { return m_window; }
  Window* Impl() const { return m_impl; }
  IElement* Root() const { return m_root; }
  // The native window's id once its thread made it (bounded wait); 0 when none came.
  unsigned long Handle();
  // On the window's thread: moves the window to (x, y), sets its outline (null: the rectangle of
  // the picture's size), fills the surface with the picture and puts all of it on the screen.
  bool Present(int x, int y, int width, int height, const Picture& picture, IRegion* outline = nullptr);
  // Hands the window's input to the sink (until the window goes; null: none).
  void SetInput(InputSink* sink) { m_impl->SetInputSink(sink); }
  // Detaches the root and waits for the thread (the destructor does it when the test did not).
  void Close();

 private:
  IElement* m_root = nullptr;
  IWindow* m_window = nullptr;
  Window* m_impl = nullptr;
  bool m_closed = false;
};

}  // namespace windowtest
