// The library's entry points: the class object of "WaveOut Output", which
// pairs a new GenericOutput (made through the framework) with a new device.
#include <new>

#include "audio/outputs/waveout/waveOutOutput.h"
#include "audio/system/genericout/IGenericOutput.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/Export.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/QorClient.h"

namespace {

class WaveOutClass final : public ClassObject {
 public:
  int CreateInstance(const Guid& iid, void** out, IQorObject*) override {
    if (!out) return -9;
    *out = nullptr;
    if (iid != IID_WaveOutOutput && iid != IID_AudioModule) return -15;
    IGenericOutput* output = nullptr;
    int rc = QorClient::CreateInstance(CLSID_GenericOutput, IID_GenericOutput, reinterpret_cast<void**>(&output),
                                       nullptr);
    if (rc < 0) return rc;
    if (!output) return -3;
    waveOutOutput* device = new (std::nothrow) waveOutOutput();
    if (!device) {
      output->Release();
      return -3;
    }
    output->SetDevice(device);
    *out = static_cast<IAudioModule*>(output);
    return 0;
  }

 private:
  ~WaveOutClass() override = default;
};

}  // namespace

ZB_EXPORT int DLLAttach(int op) { return QorComponentAttach(op, nullptr); }

ZB_EXPORT int QOFactory(const Guid& clsid, IQorFactory** out) {
  if (out) *out = nullptr;
  if (clsid != CLSID_WaveOutOutput) return -15;
  return HandOutClassObject<WaveOutClass>(out);
}

ZB_EXPORT int RegisterQOR(bool add, IQorRegistrar* registrar, const unsigned short* path) {
  if (!registrar) return -1;
  if (registrar->AddFactory(add, CLSID_WaveOutOutput, path, "WaveOut Output") < 0) return -1;
  if (registrar->AddAnalog(add, CATID_OutputDevices, CLSID_WaveOutOutput, "WaveOut Output") < 0) return -1;
  return 0;
}
