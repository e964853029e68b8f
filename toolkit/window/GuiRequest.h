// GuiRequest: what a window's thread asks the GUI thread to do with the window's native side
// (Window::RunGuiRequest carries it out and waits). The types, and what they do there:
//   1 adopt the native window named in extra for the root element in data (its own window's id)
//   2 create the native window (layered or plain, by the window's state) for the root in data
//   3 destroy the native window; the reference taken when it was made or adopted goes with it
//   4 the outline: the region in data (window coordinates) becomes the native window's size and,
//     for a plain window, its shape (moved by the origin)
//   5 move the native window to the screen position (x, y)
//   6 the origin moved by (-x, -y) (plain windows: the native window moves by (x, y) and shrinks by
//     as much, so that the window's points stay where they are on the screen)
//   7 minimise (data non-zero) or restore
//   8 topmost on (data non-zero) or off
//   9 the pointer again at (x, y) with its time, as input record 22 (while the window is active)
//   10 run the posted call in data with the argument in extra, on the window's thread itself
//   11 drop the temporary captures (capture operation 23)
//   12 give the element in data the keyboard focus (capture operation 2)
// Requests that need the native window do nothing while there is none.
#pragma once

#include <cstdint>

enum GuiRequestType : int32_t {
  kGuiAdopt = 1,
  kGuiCreate = 2,
  kGuiDestroy = 3,
  kGuiOutline = 4,
  kGuiMove = 5,
  kGuiShiftOrigin = 6,
  kGuiMinimise = 7,
  kGuiTopmost = 8,
  kGuiRecheckPointer = 9,
  kGuiRunCall = 10,
  kGuiDropCaptures = 11,
  kGuiFocus = 12,
};

struct GuiRequest {
  int32_t type;
  intptr_t data;   // the element (1, 2, 12), the region (4), the flag (7, 8), the IPostedCall (10)
  intptr_t extra;  // the native window's id (1), the call's argument (10)
  int32_t x;       // 5, 6, 9
  int32_t y;
  uint32_t time;  // 9
};
