/*
 * Keeps values by Guid key in four separate maps, so one key can hold a text, two numbers and an
 * object at once. The public methods pass their map to the shared Set, Get and Remove templates,
 * which take that map's own lock. NewWindowPropertySet builds a set with a placement already
 * stored, and PlacementOf fetches it back through the object map.
 */
#include "gui/app/WindowPropertySet.h"

#include <new>
#include <utility>

namespace gui {

template <class V>
int WindowPropertySet::Set(Map<V>& map, const Guid& key, const V& value) {
  V old;  // a replaced value is let go after the lock is left
  std::lock_guard<std::mutex> guard(map.lock);
  auto at = map.values.find(key);
  if (at == map.values.end()) {
    map.values.emplace(key, value);
  } else {
    // Swapping first leaves an empty value behind, so the assignment below releases nothing under
    // the lock.
    std::swap(old, at->second);
    at->second = value;
  }
  return kOk;
}

template <class V>
int WindowPropertySet::Get(Map<V>& map, const Guid& key, V* out) {
  std::lock_guard<std::mutex> guard(map.lock);
  auto at = map.values.find(key);
  if (at == map.values.end()) return kErrNotFound;
  if (out) *out = at->second;
  return kOk;
}

template <class V>
int WindowPropertySet::Remove(Map<V>& map, const Guid& key) {
  // Declared before the guard, so destroyed after it: releasing an object can run code that calls
  // back into this set, and std::mutex is not re-entrant.
  V old;
  std::lock_guard<std::mutex> guard(map.lock);
  auto at = map.values.find(key);
  if (at == map.values.end()) return kErrNotFound;
  std::swap(old, at->second);
  map.values.erase(at);
  return kOk;
}

WindowPropertySet::~WindowPropertySet() = default;

int WindowPropertySet::SetText(const Guid& key, const TString<unsigned short>& text) { return Set(m_texts, key, text); }
int WindowPropertySet::GetText(const Guid& key, TString<unsigned short>* out) { return Get(m_texts, key, out); }
int WindowPropertySet::RemoveText(const Guid& key) { return Remove(m_texts, key); }
int WindowPropertySet::SetNumber(const Guid& key, int32_t value) { return Set(m_numbers, key, value); }
int WindowPropertySet::GetNumber(const Guid& key, int32_t* out) { return Get(m_numbers, key, out); }
int WindowPropertySet::RemoveNumber(const Guid& key) { return Remove(m_numbers, key); }
int WindowPropertySet::SetSecondNumber(const Guid& key, int32_t value) { return Set(m_secondNumbers, key, value); }
int WindowPropertySet::GetSecondNumber(const Guid& key, int32_t* out) { return Get(m_secondNumbers, key, out); }
int WindowPropertySet::RemoveSecondNumber(const Guid& key) { return Remove(m_secondNumbers, key); }

int WindowPropertySet::SetObject(const Guid& key, IQorObject* object) {
  if (!object) return kErrInvalidParameter;
  object->AddRef();
  return Set(m_objects, key, QorPtr<IQorObject>(object));
}

int WindowPropertySet::GetObject(const Guid& key, IQorObject** out) {
  QorPtr<IQorObject> found;
  const int answer = Get(m_objects, key, &found);
  // Detach passes found's count to the caller, who must release it; with a null out, found drops
  // it on return. On failure *out is untouched.
  if (answer == kOk && out) *out = found.Detach();
  return answer;
}

int WindowPropertySet::RemoveObject(const Guid& key) { return Remove(m_objects, key); }

QorPtr<IWindowPropertySet> NewWindowPropertySet() {
  QorPtr<IWindowPropertySet> set;
  QorPtr<ILaunchPlacement> placement;
  if (HandOutNew<WindowPropertySet, IWindowPropertySet>(set.Out()) != kOk ||
      HandOutNew<LaunchPlacement, ILaunchPlacement>(placement.Out()) != kOk)
    return QorPtr<IWindowPropertySet>();
  // The set keeps its own count, so the placement outlives the local pointer.
  set->SetObject(KEY_LaunchPlacement, placement.Get());
  return set;
}

QorPtr<ILaunchPlacement> PlacementOf(IWindowPropertySet* set) {
  QorPtr<IQorObject> object;
  QorPtr<ILaunchPlacement> placement;
  if (!set || set->GetObject(KEY_LaunchPlacement, reinterpret_cast<IQorObject**>(object.Out())) != kOk || !object)
    return placement;
  // SetObject accepts any non-null object under this key, so the interface is asked for rather
  // than assumed.
  object->QueryInterface(IID_LaunchPlacement, placement.Out(), true, nullptr);
  return placement;
}

}  // namespace gui
