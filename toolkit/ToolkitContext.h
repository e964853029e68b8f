// ToolkitContext: the toolkit's process-wide parts, one set per loaded library: the GUI loop, the
// window list and the clipboard, the toolkit lock and the toolkit event lock, and the counters of
// dock keys and dock groups. Owning the parts in one object keeps them from reaching each other
// through singletons: the loop is given the window list it closes at its end, the clipboard the loop
// it reads the selection through, and the window list reports that its last window left through a
// callback that the context connects to the loop's quit.
//
// Locks:
//   the toolkit lock guards dock points wherever they are read or changed: their arrays, partner
//     links, docked indexes and groups, and the window list's monitor dock points;
//   the toolkit event lock is held while an element resolves the window an event goes to, takes a
//     reference to it, or changes which window it belongs to, and for nothing else.
// Both nest; neither is held while calling out of the toolkit.
//
// Threading: the parts are made when the context is first asked for (at the first use of the
// library) and live as long as the library.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/foundation/CriticalSection.h"
#include "toolkit/IToolkitWindow.h"
#include "toolkit/clipboard/Clipboard.h"
#include "toolkit/loop/Toolkit.h"
#include "toolkit/window/WindowList.h"

class ToolkitContext {
 public:
  static ToolkitContext& Instance();

  Toolkit& Loop() { return m_loop; }
  WindowList& Windows() { return m_windows; }
  Clipboard& ClipboardService() { return m_clipboard; }
  CriticalSection& ToolkitLock() { return m_toolkitLock; }
  CriticalSection& EventLock() { return m_eventLock; }

  // A new dock key or dock group: process-wide counters that skip 0.
  int32_t NewDockKey();
  uint32_t NewDockGroup();

  // A new top-level window for an element attached without a parent and without a window of its own,
  // with one reference for the caller; null when memory ran out.
  IToolkitWindow* MakeWindow();

  ToolkitContext(const ToolkitContext&) = delete;
  ToolkitContext& operator=(const ToolkitContext&) = delete;

 private:
  ToolkitContext();

  WindowList m_windows;
  Toolkit m_loop;
  Clipboard m_clipboard;
  CriticalSection m_toolkitLock;
  CriticalSection m_eventLock;
  std::atomic<uint32_t> m_dockKeys{0};
  std::atomic<uint32_t> m_dockGroups{0};
};
