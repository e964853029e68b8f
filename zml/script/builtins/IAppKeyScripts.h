// IAppKeyScripts: the key-script table of the script object "app": script texts bound to key
// presses, either in one toolkit window or in any, each run with its context object as its this
// object when its key is pressed. The table is an extension of the app object (the app's
// QueryInterface finds it) and is a global key hook of the toolkit's window list, which asks it about
// every key press that no window-level hook consumed. Entries are searched in the order they were
// made: the earliest entry that matches the key, its modifiers and the window (or any window) runs,
// whether global or for the window.
//
// Threading: any thread. Bind and Unbind run on the thread of the calling script, the window list's
// hook on the thread that dispatches keys (the GUI thread). A key script runs under the script
// executor, from the look-up of its entry to its end, with none of the table's locks held: a key
// script may bind and unbind keys, its own entry included, and once Unbind has returned on a thread
// that runs scripts (every script method does) the entry's script does not start again.
//
// Ownership: an entry holds its context object counted and its window by a plain pointer; a window
// that goes takes its entries with it (the table learns of it through a counted object it leaves in
// the window's property bag). Closing the table (the app's end) leaves the window list and drops
// every entry.
//
// Answers (slots after the three IQorObject slots; QueryInterface is the app object's):
//   3 Bind(binding, script, context)  the entry with the binding's key, modifiers and window gets
//     the script text and context object (its old context is released), or a new entry is
//     appended; true; false when the window would not keep the table's watch (out of memory: the
//     window's entries are dropped) or the table is closed
//   4 Unbind(binding)  removes the entry with the binding's key, modifiers and window; false when
//     there is none
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IScriptObject;
class IWindow;

// {6DD2045D-C7BC-4194-B66C-73C27370F72F}
inline constexpr Guid IID_AppKeyScripts = {
    0x6DD2045D, 0xC7BC, 0x4194, {0xB6, 0x6C, 0x73, 0xC2, 0x73, 0x70, 0xF7, 0x2F}};

// A key press bound to a script: the virtual-key code, the modifier value (1 Control, 2 Shift, 3
// both, 0 none) and the window it is bound in (null: any window).
struct AppKeyBinding {
  int32_t key;
  int32_t modifiers;
  IWindow* window;
};

class IAppKeyScripts : public IQorObject {
 public:
  virtual bool Bind(const AppKeyBinding& binding, const TString<unsigned short>& script, IScriptObject* context) = 0;
  virtual bool Unbind(const AppKeyBinding& binding) = 0;

 protected:
  ~IAppKeyScripts() = default;
};
