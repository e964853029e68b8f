// How the widgets read their properties: an integer counts only when it is stored as one (type 1);
// anything else, or nothing, gives the fallback. own: the element itself; upward: also its
// parents, its window and the global table.
#pragma once

#include <cstdint>

#include "toolkit/IElement.h"

namespace widgets {

enum class Lookup : bool { kOwn = false, kUpward = true };

inline bool ReadInteger(IElement* element, const char* name, Lookup lookup, int32_t* out) {
  int32_t type = 0;
  void* value = element->GetProperty(name, &type, lookup == Lookup::kUpward, false);
  if (type != kPropertyInteger) return false;
  *out = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
  return true;
}

inline int32_t IntegerOr(IElement* element, const char* name, Lookup lookup, int32_t fallback) {
  int32_t value = fallback;
  return ReadInteger(element, name, lookup, &value) ? value : fallback;
}

inline bool SetInteger(IElement* element, const char* name, int32_t value) {
  return element->SetProperty(name, reinterpret_cast<void*>(static_cast<intptr_t>(value)), kPropertyInteger);
}

// An object property of any object type (4, 5 or 6) that is not null, not counted.
inline IElement* ElementProperty(IElement* element, const char* name) {
  int32_t type = 0;
  void* value = element->GetProperty(name, &type, true, false);
  if (type != kPropertyObject && type != kPropertyCounted && type != kPropertyCountedOwned) return nullptr;
  return static_cast<IElement*>(value);
}

}  // namespace widgets

namespace widgets {

// Whether the element's own text property is the word, without regard to the case of its letters
// (A to Z); false when the property is absent or no text.
inline bool OwnTextIs(IElement* element, const char* name, const char* word) {
  int32_t type = 0;
  const auto* text = static_cast<const unsigned short*>(element->GetProperty(name, &type, false, false));
  if (type != kPropertyText || !text) return false;
  auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (; *word; ++word, ++text)
    if (lower(*text) != lower(static_cast<unsigned char>(*word))) return false;
  return *text == 0;
}

}  // namespace widgets
