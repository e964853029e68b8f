/*
 * Keeps the list of top-level windows and what they share: key hooks, properties, the dithering
 * switch and the monitors' corner points. Adding a window also refreshes the corners, since a
 * listed window supplies the monitor data. The last-window callback and the events to docked
 * elements run after the locks taken here are released. RemoveWindow and DestructionEnded settle
 * through m_destroying and m_lastLeft which of them runs that callback.
 */
#include "toolkit/window/WindowList.h"

#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/window/Docking.h"
#include "toolkit/window/Placement.h"

// Hooks are asked in list order and the first to return true ends the round; the answer is kOk
// either way.
int WindowList::DispatchGlobalKey(int32_t key, bool pressed, int32_t modifiers, IWindow* window) {
  LockGuard guard(m_hookLock);
  // By index: a hook may unregister itself (or another) while it runs.
  for (int i = 0; i < m_hooks.Count(); ++i)
    if (m_hooks[i]->OnGlobalKey(key, pressed, modifiers, window)) break;
  return kOk;
}

int WindowList::SetGlobalKeyHook(IGlobalKeyHook* hook, bool add) {
  if (!hook) return kErrInvalidParameter;
  LockGuard guard(m_hookLock);
  return SetListed(m_hooks, hook, add);
}

int WindowList::SetGlobalProperty(const char* name, void* value, int32_t type) {
  platform::ScopedThreadLock hold(&m_propertyLock, platform::RwMode::Write);
  return m_properties.Set(name, value, type) ? kOk : kErrOutOfMemory;
}

void* WindowList::GetGlobalProperty(const char* name, int32_t* type, bool addRef) {
  // Lookups share the lock with one another and wait only for Set and Clear, which take it for
  // writing.
  platform::ScopedThreadLock hold(&m_propertyLock, platform::RwMode::Read);
  return m_properties.Get(name, type, addRef);
}

void WindowList::ClearGlobalProperties() {
  {
    platform::ScopedThreadLock hold(&m_propertyLock, platform::RwMode::Write);
    m_properties.Clear();
  }
  // The corners change hands under the toolkit lock, but their references are dropped after it.
  TArray<Placement*> corners;
  {
    LockGuard guard(ToolkitContext::Instance().ToolkitLock());
    for (Placement* p : m_monitorCorners) corners.Append(p);
    m_monitorCorners.RemoveAll();
  }
  for (Placement* p : corners) p->Release();
}

void WindowList::EnableDithering(bool on) {
  {
    LockGuard guard(m_ditherLock);
    // An unchanged switch spares every window the recheck.
    if (m_dithering == on) return;
    m_dithering = on;
  }
  LockGuard guard(m_listLock);
  for (IToolkitWindow* w : m_windows) w->RecheckDithering();
}

bool WindowList::DitheringEnabled() {
  LockGuard guard(m_ditherLock);
  return m_dithering;
}

namespace {

bool Listed(const TArray<MonitorRecord>& monitors, uintptr_t handle) {
  for (const MonitorRecord& m : monitors)
    if (m.handle == handle) return true;
  return false;
}

}  // namespace

int WindowList::RefreshMonitorDockPoints() {
  IToolkitWindow* first = nullptr;
  {
    LockGuard guard(m_listLock);
    if (m_windows.Count() == 0) return kOk;
    first = m_windows[0];
    // This reference keeps the window alive while it is asked for the monitors without the list
    // lock.
    first->AddRef();
  }
  TArray<MonitorRecord> monitors;
  first->EnumerateMonitors(&monitors);
  first->Release();
  TArray<Placement*> gone;
  TArray<IElement*> placed;  // counted
  DockChanges changes;
  {
    LockGuard guard(ToolkitContext::Instance().ToolkitLock());
    // Backwards, because RemoveAt shifts the later entries down.
    for (int i = m_monitorCorners.Count() - 1; i >= 0; --i) {
      if (Listed(monitors, m_monitorCorners[i]->monitor)) continue;
      // A slave docked to the corner must not keep pointing at it once it is released.
      docking::UnlinkMaster(*m_monitorCorners[i], &changes);
      gone.Append(m_monitorCorners[i]);
      m_monitorCorners.RemoveAt(i);
    }
    for (int i = monitors.Count() - 1; i >= 0; --i) {
      const MonitorRecord& m = monitors[i];
      int corners = 0;
      for (Placement* p : m_monitorCorners) {
        if (p->monitor != m.handle) continue;
        ++corners;
        docking::ResolveInRect(*p, m.rect);
        // The element docked to the corner follows the monitor.
        if (!p->partner || !p->partner->owner) continue;
        IElement* owner = p->partner->owner->Outer();
        // Counted only when the append succeeded, so each entry owes exactly one Release below. An
        // element docked to two corners is listed, counted and told twice.
        if (placed.Append(owner)) owner->AddRef();
      }
      // A newly attached monitor has matched 0 corners and gets its set here; one that matched 4
      // was only resolved again above.
      if (corners < 4) docking::MakeMonitorCorners(m.rect, m.handle, &m_monitorCorners);
    }
  }
  docking::DeliverChanges(&changes);
  for (Placement* p : gone) p->Release();
  for (int i = placed.Count() - 1; i >= 0; --i) {
    placed[i]->HandleEvent(kEventReplace, 0, 0, nullptr, placed[i], 0, 0);
    placed[i]->Release();
  }
  return kOk;
}

int WindowList::AddWindow(IToolkitWindow* window) {
  {
    LockGuard guard(m_listLock);
    if (!m_windows.Append(window)) return kErrOutOfMemory;
  }
  return RefreshMonitorDockPoints();
}

void WindowList::RemoveWindow(IToolkitWindow* window) {
  bool empty;
  {
    LockGuard guard(m_listLock);
    int at = m_windows.Find(window);
    if (at < 0) return;
    m_windows.RemoveAt(at);
    empty = m_windows.Count() == 0 && m_destroying == 0;
    // With one window and m_destroying at 1, removal leaves empty false and sets m_lastLeft;
    // DestructionEnded then brings the counter to 0 and runs the callback.
    if (m_windows.Count() == 0 && m_destroying > 0) m_lastLeft = true;
  }
  if (empty && m_lastWindowLeft) m_lastWindowLeft();
}

void WindowList::DestructionBegins() {
  LockGuard guard(m_listLock);
  ++m_destroying;
}

void WindowList::DestructionEnded() {
  bool owed;
  {
    LockGuard guard(m_listLock);
    --m_destroying;
    // A window added in the meantime makes the list non-empty, so no callback runs here.
    owed = m_lastLeft && m_destroying == 0 && m_windows.Count() == 0;
    if (owed) m_lastLeft = false;
  }
  if (owed && m_lastWindowLeft) m_lastWindowLeft();
}

IToolkitWindow* WindowList::Resolve(IWindow* face) {
  if (!face) return nullptr;
  LockGuard guard(m_listLock);
  for (IToolkitWindow* w : m_windows) {
    if (w->Face() != face) continue;
    // Counted before the lock is left, so RemoveWindow cannot take the window off the list between
    // the match and the AddRef.
    w->AddRef();
    return w;
  }
  return nullptr;
}

int WindowList::CopyWindows(TArray<IToolkitWindow*>* out) {
  LockGuard guard(m_listLock);
  for (int i = m_windows.Count() - 1; i >= 0; --i) {
    // On a failed append the copy stops short; the windows already copied stay counted.
    if (!out->Append(m_windows[i])) break;
    m_windows[i]->AddRef();
  }
  return out->Count();
}

void WindowList::CloseAllWindows() {
  LockGuard guard(m_listLock);
  // The index is checked again because a close may shrink the list: if closing window 2 of three
  // also removes window 1, index 1 is skipped and index 0 is still reached.
  for (int i = m_windows.Count() - 1; i >= 0; --i)
    if (i < m_windows.Count() && m_windows[i]->HasElements()) m_windows[i]->SendClose();
}

int WindowList::Count() {
  LockGuard guard(m_listLock);
  return m_windows.Count() + m_destroying;
}
