// The element's own properties as the markup windows write them for the toolkit's kinds below
// them: integers counted only when stored as integers (type 1), texts compared without regard to
// case.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"
#include "framework/foundation/TextCompare.h"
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

// Whether the own text property is the word, without regard to case; false when it is absent or
// no text.
inline bool TextIs(IElement* element, const char* name, const char* word) {
  int32_t type = 0;
  const auto* text = static_cast<const unsigned short*>(element->GetProperty(name, &type, false, false));
  return type == kPropertyText && text && CompareTextWithA(TString<unsigned short>(text), word, TextCase::Ignore) == 0;
}

}  // namespace zml_properties
