// The ogg_fuzz target: arbitrary bytes through OggFuzzRun, with the framework
// bound to the build's own library configuration and one chain for every input.
#include <cstdlib>

#include "audio/sources/ogg/tests/OggFuzz.h"
#include "audio/system/contract/IAudioSystem.h"
#include "audio/system/modulebase/MediaSystemErrors.h"
#include "framework/foundation/QorClient.h"
#include "zb_test_paths.h"

namespace {

IAudioChain* Chain() {
  if (!QorClient::IsBound()) {
    setenv("QOR_LIBRARY_PATH", ZB_BINARY_DIR "/bin/orvane/qorlib.conf", 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    if (!QorClient::Attach(nullptr, nullptr)) return nullptr;
  }
  RegisterMediaSystemErrors()->Release();
  IAudioSystem* system = nullptr;
  if (QorClient::CreateInstance(CLSID_AudioSystem, IID_AudioSystem, reinterpret_cast<void**>(&system), nullptr) < 0)
    return nullptr;
  IAudioChain* chain = system->CreateChain(false);  // kept for the whole run, as the system
  return chain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static IAudioChain* const chain = Chain();
  if (chain) OggFuzzRun(chain, data, size);
  return 0;
}
