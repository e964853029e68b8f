// The element's own properties as the markup windows write them for the toolkit's kinds below
// them: integers counted only when stored as integers (type 1), texts compared without regard to
// the case of the letters A to Z.
#pragma once

#include <cstdint>

#include "toolkit/IElement.h"

namespace zml_properties {

inline int32_t Integer(IElement* element, const char* name, int32_t fallback) {
  int32_t type = 0;
  void* value = element->GetProperty(name, &type, false, false);
  return type == kPropertyInteger ? static_cast<int32_t>(reinterpret_cast<intptr_t>(value)) : fallback;
}

inline bool SetInteger(IElement* element, const char* name, int32_t value) {
  return element->SetProperty(name, reinterpret_cast<void*>(static_cast<intptr_t>(value)), kPropertyInteger);
}

// Whether the own text property is the word; false when it is absent or no text.
inline bool TextIs(IElement* element, const char* name, const char* word) {
  int32_t type = 0;
  const auto* text = static_cast<const unsigned short*>(element->GetProperty(name, &type, false, false));
  if (type != kPropertyText || !text) return false;
  auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (; *word; ++word, ++text)
    if (lower(*text) != lower(static_cast<unsigned char>(*word))) return false;
  return *text == 0;
}

}  // namespace zml_properties
