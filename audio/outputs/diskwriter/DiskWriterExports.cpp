// The entry points of zb2_audio_diskwriter: the class objects of "Disk
// Writer" (the module, and its settings page) and "Wave Writer" (a
// GenericOutput holding a writer as its device, the writer as a module, and
// its settings page), both analogs of the audio writers' category.
#include <new>

#include "audio/outputs/diskwriter/DiskWriterOutput.h"
#include "audio/outputs/diskwriter/WaveWriterOutput.h"
#include "audio/outputs/diskwriter/WriterPages.h"
#include "framework/foundation/ComponentLibrary.h"

namespace {

const ModuleClass kDiskWriter = {&CreateDiskWriter, kModulePlain, &kDiskWriterPage, &IID_DiskWriterOutput};

int CreateWaveWriterObject(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (iid == IID_WaveWriterEndpoint) return HandOutOutputWithDevice(&CreateWaveWriterDevice, out);
  if (iid == IID_WaveWriterModule || iid == IID_AudioModule) {
    IAudioModule* module = CreateWaveWriter();
    if (!module) return kErrOutOfMemory;
    module->AddRef();
    *out = module;
    return kOk;
  }
  if (iid == IID_SettingsPage) return HandOutNew<SettingsPage, ISettingsPage>(out, kWaveWriterPage);
  return kErrUnknownType;
}

const ComponentClass kClasses[] = {
    ModuleClassRow(CLSID_DiskWriterOutput, "Disk Writer", &CATID_AudioWriters, kDiskWriter),
    {CLSID_WaveWriterOutput, "Wave Writer", &CATID_AudioWriters, &CreateWaveWriterObject},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
