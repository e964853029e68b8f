#include "audio/filters/dsps/DspLibraryErrors.h"

#include <mutex>

#include "framework/foundation/QorClient.h"

namespace {

std::mutex g_lock;
IErrorStrings* g_errors = nullptr;  // counted

}  // namespace

IErrorStrings* DspErrorTexts() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_errors) {
    IErrorStrings* errors = nullptr;
    if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr) >= 0)
      g_errors = errors;
  }
  return g_errors;
}

void ReleaseDspErrorTexts() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_errors) g_errors->Release();
  g_errors = nullptr;
}
