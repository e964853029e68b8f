/*
 * Fetches the framework's error registry, keeps the base it assigns, and converts positions to
 * codes and codes back to texts with the same subtraction.
 */
#include "core/common/CoreErrorSet.h"

#include "audio/system/modulebase/MediaSystemErrors.h"
#include "framework/IErrorStrings.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"

void CoreErrorSet::Register() {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, &made, nullptr) != kOk || !made) return;
  IErrorStrings* errors = static_cast<IErrorStrings*>(made);
  int base = RegisterErrorSet(errors, m_name, m_texts, m_count);
  // Zero in m_base means unregistered, so a failed registration leaves the earlier base in use.
  if (base < 0) m_base = base;
  errors->Release();
}

int CoreErrorSet::Code(int position) const {
  int base = m_base.load();
  return (base != 0 ? base : m_privateBase) - position;
}

const char* CoreErrorSet::TextOf(int code) const {
  for (int i = 0; i < m_count; ++i)
    if (Code(i) == code) return m_texts[i];
  return nullptr;
}
