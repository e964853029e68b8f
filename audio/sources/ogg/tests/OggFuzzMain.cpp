// The ogg_fuzz target: arbitrary bytes through OggFuzzRun, with the framework
// bound to the build's own library configuration and one chain for every input.
#include "audio/sources/ogg/tests/OggFuzz.h"
#include "audio/system/contract/IAudioSystem.h"
#include "audio/system/modulebase/MediaSystemErrors.h"
#include "testsupport/FuzzBinding.h"

namespace {

IAudioChain* Chain() {
  if (!testsupport::BindBuildTreeFramework()) return nullptr;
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
