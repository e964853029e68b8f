#include "stream/StreamErrors.h"

#include <atomic>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"

namespace {

const char* const kTexts[kStreamErrorCount] = {
#define ZB_STREAM_ERROR_TEXT(name, text) text,
    ZB_STREAM_ERRORS(ZB_STREAM_ERROR_TEXT)
#undef ZB_STREAM_ERROR_TEXT
};

// The code of position 0 once registered; 0 until then.
std::atomic<int> g_base{0};
// Far below every block of 256 the registry hands out (from -257 down).
constexpr int kUnregisteredBase = -(1 << 24) - 4096;

int Base() {
  int base = g_base.load(std::memory_order_acquire);
  return base != 0 ? base : kUnregisteredBase;
}

}  // namespace

IErrorStrings* RegisterStreamErrors() {
  IErrorStrings* errors = nullptr;
  if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr) !=
          kOk ||
      !errors)
    return nullptr;
  ErrorEntry table[kStreamErrorCount];
  for (int i = 0; i < kStreamErrorCount; ++i) table[i] = {kTexts[i], 0, 0, 0, nullptr};
  // The registry writes each entry's code into the table: base minus the position.
  errors->RegisterSet(table, kStreamErrorCount, kStreamErrorSetName);
  if (table[0].code < 0) g_base.store(table[0].code, std::memory_order_release);
  return errors;
}

int StreamError(StreamErrorIndex index) { return Base() - index; }

const char* StreamErrorText(StreamErrorIndex index) {
  return index >= 0 && index < kStreamErrorCount ? kTexts[index] : "";
}
