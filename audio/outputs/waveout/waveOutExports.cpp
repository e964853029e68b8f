// The entry points of zb2_audio_waveout: the class object of "WaveOut Output",
// which pairs a new GenericOutput (made through the framework) with a new
// device.
#include <new>

#include "audio/outputs/waveout/waveOutOutput.h"
#include "audio/system/genericout/IGenericOutput.h"
#include "framework/foundation/ComponentLibrary.h"

namespace {

int CreateOutput(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (iid != IID_WaveOutOutput && iid != IID_AudioModule) return kErrUnknownType;
  QorPtr<IGenericOutput> output;
  int rc = QorClient::CreateInstance(CLSID_GenericOutput, IID_GenericOutput, output.Out(), nullptr);
  if (rc < 0) return rc;
  if (!output) return kErrOutOfMemory;
  waveOutOutput* device = new (std::nothrow) waveOutOutput();
  if (!device) return kErrOutOfMemory;
  output->SetDevice(device);
  *out = static_cast<IAudioModule*>(output.Detach());
  return kOk;
}

const ComponentClass kClasses[] = {
    {CLSID_WaveOutOutput, "WaveOut Output", &CATID_OutputDevices, &CreateOutput},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
