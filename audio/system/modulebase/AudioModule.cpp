/*
 * Takes the references a module's shared state holds for life, and gives them back: the error
 * registry for every module, the packet allocator only with kMakesPackets.
 */
#include "audio/system/modulebase/AudioModule.h"

#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/QorClient.h"

ModuleCore::ModuleCore(const ModuleInfo& moduleInfo, uint32_t traits) : info(moduleInfo) {
  errors = RegisterMediaSystemErrors();
  if (traits & kMakesPackets)
    QorClient::CreateInstance(CLSID_AudioSystem, IID_PacketAllocator, reinterpret_cast<void**>(&allocator), nullptr);
}

ModuleCore::~ModuleCore() {
  if (allocator) allocator->Release();
  if (errors) errors->Release();
}
