// IWindowList: the process-wide list of the toolkit's top-level windows, with the global key hooks,
// the global property table and the dithering switch.
//
// Threading: any thread. The windows, the key hooks and the global property table each have their
// own lock; key hooks are called with the hook lock held (a hook may unregister itself).
//
// Ownership: one object per loaded library; its count only counts. Key hooks are not counted: a
// hook stays valid until it is unregistered. The property table keeps its own form of every value
// (see SetGlobalProperty).
//
// Answers: QueryInterface answers -15 for every interface ID. Slots after the three IQorObject slots:
//   3 DispatchGlobalKey(key, pressed, modifiers, window)  asks the hooks in order of registration
//                                   until one consumes the key; 0
//   4 SetGlobalKeyHook(hook, add)   0; kErrAlreadyExists (-6) for a second registration,
//                                   kErrNotFound (-5) to unregister a hook that is not registered
//   5 SetGlobalProperty(name, value, type)  stores under the lower-cased name: type 1 the value
//                                   itself, 2 a copy of the double it points to, 4 the pointer, 5
//                                   and 6 the object with one reference, 7 a copy of the 16-bit text
//                                   it points to; 0, or kErrOutOfMemory
//   6 GetGlobalProperty(name, out type or null, addRef)  the stored form (for 2 and 7 a pointer to
//                                   the copy), null when absent (type untouched); with addRef an
//                                   object of type 4, 5 or 6 is counted for the caller
//   7 EnableDithering(on)           when the switch changes, every window re-checks its dithering
//   8 RefreshMonitorDockPoints()    rebuilds the monitors' corner dock points; 0
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "toolkit/IGlobalKeyHook.h"

// {34CC9196-D852-4E8A-A7CF-32A3FD119CB1}
inline constexpr Guid IID_WindowList = {0x34CC9196, 0xD852, 0x4E8A, {0xA7, 0xCF, 0x32, 0xA3, 0xFD, 0x11, 0x9C, 0xB1}};

class IWindowList : public IQorObject {
 public:
  virtual int DispatchGlobalKey(int32_t key, bool pressed, int32_t modifiers, IWindow* window) = 0;
  virtual int SetGlobalKeyHook(IGlobalKeyHook* hook, bool add) = 0;
  virtual int SetGlobalProperty(const char* name, void* value, int32_t type) = 0;
  virtual void* GetGlobalProperty(const char* name, int32_t* type, bool addRef) = 0;
  virtual void EnableDithering(bool on) = 0;
  virtual int RefreshMonitorDockPoints() = 0;

 protected:
  ~IWindowList() = default;
};
