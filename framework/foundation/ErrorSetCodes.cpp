/*
 * Registers a set's texts and turns positions into codes. Register passes the framework's registry
 * to RegisterWith, which stores the base RegisterErrorTexts reads back from its table. Code counts
 * down from that base.
 */
#include "framework/foundation/ErrorSetCodes.h"

#include "framework/IQorLibrary.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TArray.h"

int RegisterErrorTexts(IErrorStrings* errors, const char* name, const char* const* texts, int count) {
  if (!errors || count <= 0) return 0;
  // A registration of a name already known keeps its codes and writes them
  // into the table. An entry's code is the set's base minus its position.
  TArray<ErrorEntry> table;
  if (!table.SetCount(count)) return 0;
  // Codes start at 0, so a table the registry leaves untouched reads as not registered.
  for (int i = 0; i < count; ++i) table[i] = {texts[i], 0, 0, 0, nullptr};
  errors->RegisterSet(&table[0], count, name);
  return table[0].code < 0 ? table[0].code : 0;
}

IErrorStrings* ErrorSetCodes::Register() {
  IErrorStrings* errors = nullptr;
  if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr) !=
          kOk ||
      !errors)
    return nullptr;
  RegisterWith(errors);
  return errors;
}

void ErrorSetCodes::RegisterWith(IErrorStrings* errors) {
  int base = RegisterErrorTexts(errors, m_name, m_texts, m_count);
  // A failed attempt leaves an earlier base in place.
  if (base < 0) m_base.store(base, std::memory_order_release);
}

int ErrorSetCodes::Code(int position) const {
  int base = m_base.load(std::memory_order_acquire);
  // With base -257, position 2 gives -259; a position outside the set uses the unregistered base
  // even after registration.
  if (base != 0 && position >= 0 && position < m_count) return base - position;
  return m_unregisteredBase - position;
}

const char* ErrorSetCodes::Text(int position) const {
  return position >= 0 && position < m_count ? m_texts[position] : "";
}
