#include "toolkit/window/WindowList.h"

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
  platform::ScopedThreadLock hold(&m_propertyLock, platform::RwMode::Read);
  return m_properties.Get(name, type, addRef);
}

void WindowList::ClearGlobalProperties() {
  platform::ScopedThreadLock hold(&m_propertyLock, platform::RwMode::Write);
  m_properties.Clear();
}

void WindowList::EnableDithering(bool on) {
  {
    LockGuard guard(m_ditherLock);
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

// Monitor corners become dock points once placement records exist; until then there is nothing to
// rebuild.
int WindowList::RefreshMonitorDockPoints() { return kOk; }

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
    empty = m_windows.Count() == 0;
  }
  if (empty && m_lastWindowLeft) m_lastWindowLeft();
}

IToolkitWindow* WindowList::Resolve(IWindow* face) {
  if (!face) return nullptr;
  LockGuard guard(m_listLock);
  for (IToolkitWindow* w : m_windows) {
    if (w->Face() != face) continue;
    w->AddRef();
    return w;
  }
  return nullptr;
}

int WindowList::CopyWindows(TArray<IToolkitWindow*>* out) {
  LockGuard guard(m_listLock);
  for (int i = m_windows.Count() - 1; i >= 0; --i) {
    if (!out->Append(m_windows[i])) break;
    m_windows[i]->AddRef();
  }
  return out->Count();
}

void WindowList::CloseAllWindows() {
  LockGuard guard(m_listLock);
  for (int i = m_windows.Count() - 1; i >= 0; --i)
    if (i < m_windows.Count() && m_windows[i]->HasElements()) m_windows[i]->SendClose();
}

int WindowList::Count() {
  LockGuard guard(m_listLock);
  return m_windows.Count();
}
