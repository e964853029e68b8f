// The plain element's properties: its own table, and the upward search through the parents, the
// window's bag and the global table.
#include "toolkit/element/Element.h"

bool Element::LookupOwn(const PropertyKey& key, void** value, int32_t* type, bool addRef) {
  LockGuard guard(m_propertyLock);
  return m_properties.Lookup(key, value, type, addRef);
}

// The name is lowered and hashed once for the whole climb; the window is resolved once, as every
// element on the way belongs to it.
void* Element::GetProperty(const char* name, int32_t* type, bool searchUpward, bool addRef) {
  PropertyKey key(name);
  void* value = nullptr;
  if (LookupOwn(key, &value, type, addRef)) return value;
  if (!searchUpward) return nullptr;
  // A free element's search ends with itself.
  IToolkitWindow* window = AcquireWindow();
  if (!window) return nullptr;
  value = nullptr;
  bool found = false;
  for (IElement* parent = ParentFace(); parent && !found;) {
    Element* plain = From(parent);
    if (!plain) {
      // Not one of this toolkit's elements: it searches on by itself.
      value = parent->GetProperty(name, type, true, addRef);
      found = true;
      continue;
    }
    found = plain->LookupOwn(key, &value, type, addRef);
    parent = plain->ParentFace();
  }
  if (!found) value = window->GetProperty(name, type, addRef);
  window->Release();
  return value;
}

bool Element::SetProperty(const char* name, void* value, int32_t type) {
  StoredValue replaced{nullptr, 0};
  bool set;
  {
    LockGuard guard(m_propertyLock);
    set = m_properties.Set(name, value, type, &replaced);
  }
  // A replaced object is released once, outside the lock (its Release may reach this element).
  PropertyTable::ReleaseValue(replaced);
  return set;
}

void Element::DropWindowBoundProperties() {
  TArray<StoredValue> removed;
  {
    LockGuard guard(m_propertyLock);
    m_properties.RemoveType(kPropertyCountedOwned, &removed);
  }
  for (const StoredValue& v : removed) PropertyTable::ReleaseValue(v);
}
