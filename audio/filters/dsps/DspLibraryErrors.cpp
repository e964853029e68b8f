#include "audio/filters/dsps/DspLibraryErrors.h"

#include <mutex>

#include "framework/foundation/QorClient.h"

namespace {

std::mutex g_lock;
IErrorStrings* g_errors = nullptr;  // counted

}  // namespace

// The registry is asked for outside the lock: the framework takes its own
// lock to answer, and it holds that lock while it detaches this library
// (ReleaseDspErrorTexts), so holding ours across the call would order the two
// locks both ways.
IErrorStrings* DspErrorTexts() {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_errors) return g_errors;
  }
  IErrorStrings* made = nullptr;
  if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&made), nullptr) < 0)
    return nullptr;
  IErrorStrings* spare = nullptr;
  IErrorStrings* kept = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_errors) {
      g_errors = made;
    } else {
      spare = made;  // another thread was first
    }
    kept = g_errors;
  }
  if (spare) spare->Release();
  return kept;
}

void ReleaseDspErrorTexts() {
  IErrorStrings* gone = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    gone = g_errors;
    g_errors = nullptr;
  }
  if (gone) gone->Release();
}
