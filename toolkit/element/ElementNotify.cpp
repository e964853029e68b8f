// The plain element's notifications, listeners and keys.
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/element/Scrolling.h"

namespace {

bool Contains(const TArray<Element*>& list, Element* e) { return list.Find(e) >= 0; }

bool RemoveFrom(TArray<Element*>& list, Element* e) {
  int at = list.Find(e);
  return at >= 0 && list.RemoveAt(at);
}

}  // namespace

// Listeners hear first, then a detach cuts the watching links and dockings, and the parent is told
// last. The parent's answer is not used.
int32_t Element::Notify(int32_t code, intptr_t value) {
  NotifyListeners(code, value);
  if (code == kNotifyDetached) {
    DropWatchedLinks();
    DockChanges changes;
    {
      LockGuard guard(ToolkitContext::Instance().ToolkitLock());
      docking::UndockAll(*this, &changes);
      changes.DropFor(this);
    }
    docking::DeliverChanges(&changes);
  }
  if (Element* parent = ParentElement()) parent->Outer()->ChildNotify(code, Outer(), value);
  return 1;
}

// A watcher takes itself off the list of an element that detaches. This runs inside that element's
// NotifyListeners, which therefore walks a copy.
int32_t Element::ListenerNotify(int32_t code, IElement* watched, intptr_t) {
  if (code == kNotifyDetached && watched) watched->SetListener(this, kListenerRemove);
  return 0;
}

// A link is kept on both sides: the listener in m_listeners here, this element in the listener's
// m_watched. The two locks are taken one after the other, never together, so two elements adding
// each other can't deadlock.
bool Element::SetListener(IElement* element, int32_t operation) {
  Element* other = From(element);
  if (!other) return false;
  switch (operation) {
    case kListenerAdd: {
      {
        LockGuard guard(m_listenerLock);
        if (Contains(m_listeners, other) || !m_listeners.Append(other)) return false;
      }
      other->RecordWatched(this);
      return true;
    }
    case kListenerRemove:
      if (!RemoveListener(other)) return false;
      other->ForgetWatched(this);
      return true;
    case kListenerTest: {
      LockGuard guard(m_listenerLock);
      return Contains(m_listeners, other);
    }
    case kListenerRecordWatched:
      return RecordWatched(other);
    case kListenerDropWatched:
      return ForgetWatched(other);
    default:
      return false;
  }
}

bool Element::RemoveListener(Element* listener) {
  LockGuard guard(m_listenerLock);
  return RemoveFrom(m_listeners, listener);
}

bool Element::RecordWatched(Element* watched) {
  LockGuard guard(m_listenerLock);
  return !Contains(m_watched, watched) && m_watched.Append(watched);
}

bool Element::ForgetWatched(Element* watched) {
  LockGuard guard(m_listenerLock);
  return RemoveFrom(m_watched, watched);
}

// Works on a referenced copy, because a listener may call SetListener from its callback, which
// takes m_listenerLock and changes the list. If the copy can't grow, the rest are not told, and
// the count returned covers those that were.
int32_t Element::NotifyListeners(int32_t code, intptr_t value) {
  TArray<IElement*> listeners;
  {
    LockGuard guard(m_listenerLock);
    for (Element* l : m_listeners) {
      IElement* face = l->Outer();
      if (!listeners.Append(face)) break;
      face->AddRef();
    }
  }
  IElement* self = Outer();
  for (IElement* l : listeners) {
    l->ListenerNotify(code, self, value);
    l->Release();
  }
  return listeners.Count();
}

// Copied first, as ForgetWatched takes the same lock and shrinks m_watched during the walk.
void Element::DropWatchedLinks() {
  TArray<Element*> watched;
  {
    LockGuard guard(m_listenerLock);
    for (Element* w : m_watched) watched.Append(w);
  }
  for (Element* w : watched) {
    w->RemoveListener(this);
    ForgetWatched(w);
  }
}

// Element to element only: the host is being taken apart, so no face of this element is asked.
void Element::ForgetListenerLinks() {
  TArray<Element*> watched, listeners;
  {
    LockGuard guard(m_listenerLock);
    for (Element* w : m_watched) watched.Append(w);
    for (Element* l : m_listeners) listeners.Append(l);
    // Both lists are emptied before other elements are called, so the calls below only have to cut
    // the far side.
    m_listeners.RemoveAll();
    m_watched.RemoveAll();
  }
  for (Element* w : watched) w->RemoveListener(this);
  for (Element* l : listeners) l->ForgetWatched(this);
}

int32_t Element::KeyInput(int32_t kind, uint32_t flags, int32_t key) {
  // A wheel key scrolls here by 5 and is used up when content and size differ; with both equal it
  // climbs to the parent like other keys.
  if (kind == kKeyDown && (key == kWheelAway || key == kWheelToward) &&
      !(QueryInfo(kInfoFlags, nullptr, 0) & kFlagNoWheelScroll)) {
    TPoint size{0, 0}, content{0, 0};
    QueryInfo(kInfoSize, &size, sizeof size);
    QueryInfo(kInfoContentSize, &content, sizeof content);
    if (size.x != content.x || size.y != content.y) {
      ScrollContentBy(Outer(), 0, key == kWheelAway ? -5 : 5, nullptr);
      return 0;
    }
  }
  if (kind != kKeyDown && kind != kKeyUp && kind != kKeyCharacter) return 0;
  if (Element* parent = ParentElement()) return parent->Outer()->KeyInput(kind, flags, key);
  // With no parent element left, a key up ends here; a character goes to the window as a key that
  // is not down.
  if (kind == kKeyUp) return 0;
  IToolkitWindow* window = AcquireWindow();
  if (!window) return 0;
  int32_t modifiers = static_cast<int32_t>(flags >> kModifierShift);
  int32_t answer = window->DispatchKey(key, kind == kKeyDown, modifiers);
  window->Release();
  return answer;
}
