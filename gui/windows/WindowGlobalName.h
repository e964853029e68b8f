// WindowGlobalName: a window's script object under a global name (scripts reach it as ":name"),
// for window types that the interface may open more than once. The name answers for the window
// opened last of those still open: opening one takes the name over, closing one that does not hold
// it leaves it alone, and closing the one that holds it hands the name back to the latest of the
// others (or removes it when none is left).
//
// What hangs in the namespace is a value holding the window script object's handle text, so the
// global dereferences to the window without holding it.
//
// Threading: any thread; one process-wide lock orders the takes and leaves of every name.
#pragma once

#include "framework/foundation/QorClient.h"
#include "framework/foundation/TString.h"
#include "zml/script/IScriptObject.h"

namespace gui {

class WindowGlobalName {
 public:
  explicit WindowGlobalName(const char16_t* name) : m_name(name) {}
  ~WindowGlobalName() { Leave(); }
  WindowGlobalName(const WindowGlobalName&) = delete;
  WindowGlobalName& operator=(const WindowGlobalName&) = delete;

  // Takes the name for the window's script object (attached, so that it has a handle); false when
  // the object has none or the engine refuses. A second take without a leave changes nothing.
  bool Take(IScriptObject* window);
  // Gives the name up (nothing when it was not taken).
  void Leave();

 private:
  const char16_t* m_name;
  QorPtr<IScriptObject> m_value;  // the value in the namespace while taken
};

}  // namespace gui
