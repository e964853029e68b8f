#include "audio/system/modulebase/ModuleClass.h"

int CreateModuleObject(const ComponentClass& row, const Guid& iid, void** out, IQorObject*) {
  const ModuleClass& module = *static_cast<const ModuleClass*>(row.detail);
  const bool asModule = iid == IID_AudioModule && (module.traits & kModuleOnlyAsReader) != kModuleOnlyAsReader;
  const bool asReader = iid == IID_StreamReader && (module.traits & kModuleIsReader);
  if (asModule || asReader || (module.ownIid && iid == *module.ownIid)) {
    IAudioModule* made = module.create();
    if (!made) return kErrOutOfMemory;
    made->AddRef();
    int rc = made->QueryInterface(iid, out, true, nullptr);
    made->Release();
    return rc;
  }
  if (iid == IID_SettingsPage && module.page) return HandOutNew<SettingsPage, ISettingsPage>(out, *module.page);
  return kErrUnknownType;
}
