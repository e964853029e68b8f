/*
 * Makes the objects behind class-table rows: the row's detail leads to a ModuleClass or
 * OutputClass, and the requested interface decides between a module, a generic output wrapping a
 * new device, and a settings page.
 */
#include "audio/system/modulebase/ModuleClass.h"

#include "audio/system/genericout/IGenericOutput.h"
#include "framework/foundation/QorClient.h"

int CreateModuleObject(const ComponentClass& row, const Guid& iid, void** out, IQorObject*) {
  const ModuleClass& module = *static_cast<const ModuleClass*>(row.detail);
  // Both trait bits together rule this out: 0 and 1 pass, 3 fails; the reader test needs the low
  // bit, so 1 and 3 pass.
  const bool asModule = iid == IID_AudioModule && (module.traits & kModuleOnlyAsReader) != kModuleOnlyAsReader;
  const bool asReader = iid == IID_StreamReader && (module.traits & kModuleIsReader);
  if (asModule || asReader || (module.ownIid && iid == *module.ownIid)) {
    IAudioModule* made = module.create();
    if (!made) return kErrOutOfMemory;
    // Holds the new module, count 0 to 1, across the query; the Release then frees it if the query
    // failed.
    made->AddRef();
    int rc = made->QueryInterface(iid, out, true, nullptr);
    made->Release();
    return rc;
  }
  if (iid == IID_SettingsPage && module.page) return HandOutNew<SettingsPage, ISettingsPage>(out, *module.page);
  return kErrUnknownType;
}

int HandOutOutputWithDevice(IOutputDevice* (*make)(), void** out) {
  QorPtr<IGenericOutput> output;
  int rc = QorClient::CreateInstance(CLSID_GenericOutput, IID_GenericOutput, output.Out(), nullptr);
  if (rc < 0) return rc;
  if (!output) return kErrOutOfMemory;
  IOutputDevice* device = make();
  if (!device) return kErrOutOfMemory;
  output->SetDevice(device);
  *out = static_cast<IAudioModule*>(output.Detach());
  return kOk;
}

int CreateOutputObject(const ComponentClass& row, const Guid& iid, void** out, IQorObject*) {
  const OutputClass& output = *static_cast<const OutputClass*>(row.detail);
  if (iid == IID_SettingsPage && output.page) return HandOutNew<SettingsPage, ISettingsPage>(out, *output.page);
  // A null ownIid leaves IID_AudioModule as the one interface accepted here.
  if (iid != IID_AudioModule && !(output.ownIid && iid == *output.ownIid)) return kErrUnknownType;
  return HandOutOutputWithDevice(output.make, out);
}
