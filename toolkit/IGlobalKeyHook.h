// IGlobalKeyHook: a receiver of the keys that no window consumed (the application's global key
// scripts register one with IWindowList::SetGlobalKeyHook).
//
// Threading: called on the thread that dispatches the key (the GUI thread), with the window list's
// hook lock held.
//
// Slots after the three IQorObject slots:
//   3 OnGlobalKey(key, pressed, modifiers, window)  key is a virtual-key code when pressed is true
//     (a key press), else a typed UTF-16 character; modifiers: 1 Control, 2 Shift; true when the key
//     was consumed (no later hook sees it)
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"

class IWindow;

class IGlobalKeyHook : public IQorObject {
 public:
  virtual bool OnGlobalKey(int32_t key, bool pressed, int32_t modifiers, IWindow* window) = 0;

 protected:
  ~IGlobalKeyHook() = default;
};
