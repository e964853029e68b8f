#include "audio/system/modulebase/MediaSystemErrors.h"

#include <atomic>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TArray.h"

namespace {

const char* const kMediaSystemTexts[kMediaSystemErrorCount] = {
#define ZB_MEDIA_SYSTEM_ERROR_TEXT(name, text) text,
    ZB_MEDIA_SYSTEM_ERRORS(ZB_MEDIA_SYSTEM_ERROR_TEXT)
#undef ZB_MEDIA_SYSTEM_ERROR_TEXT
};

// The code of position 0 once registered; 0 until then.
std::atomic<int> g_mediaSystemBase{0};
// Codes used while the framework has not registered the set: far below every
// block the registry hands out (blocks of 256 from -257 down).
constexpr int kUnregisteredBase = -(1 << 24);

}  // namespace

int RegisterErrorSet(IErrorStrings* errors, const char* name, const char* const* texts, int count) {
  if (!errors || count <= 0) return 0;
  // A registration of a name already known keeps its codes and writes them
  // into the table. An entry's code is the set's base minus its position.
  TArray<ErrorEntry> table;
  if (!table.SetCount(count)) return 0;
  for (int i = 0; i < count; ++i) table[i] = {texts[i], 0, 0, 0, nullptr};
  errors->RegisterSet(&table[0], count, name);
  return table[0].code < 0 ? table[0].code : 0;
}

IErrorStrings* RegisterMediaSystemErrors() {
  IErrorStrings* errors = nullptr;
  if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr) !=
          kOk ||
      !errors)
    return nullptr;
  // Every module registers the set as it is constructed.
  int base = RegisterErrorSet(errors, "MediaSystem", kMediaSystemTexts, kMediaSystemErrorCount);
  if (base < 0) g_mediaSystemBase = base;
  return errors;
}

int MediaSystemError(int index) {
  int base = g_mediaSystemBase.load();
  if (base != 0 && index >= 0 && index < kMediaSystemErrorCount) return base - index;
  return kUnregisteredBase - index;
}

const char* MediaSystemErrorText(int index) {
  return index >= 0 && index < kMediaSystemErrorCount ? kMediaSystemTexts[index] : "";
}
