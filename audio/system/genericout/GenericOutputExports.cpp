// The library's entry points: the class object of "Generic Output", which
// makes a new GenericOutput for IID_GenericOutput only.
#include <new>

#include "audio/system/genericout/GenericOutput.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/Export.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/QorClient.h"

namespace {

class GenericOutputClass final : public ClassObject {
 public:
  int CreateInstance(const Guid& iid, void** out, IQorObject*) override {
    if (!out) return -9;
    *out = nullptr;
    if (iid != IID_GenericOutput) return -15;
    GenericOutput* output = CreateGenericOutput();
    if (!output) return -3;
    output->AddRef();
    *out = static_cast<IGenericOutput*>(output);
    return 0;
  }

 private:
  ~GenericOutputClass() override = default;
};

}  // namespace

ZB_EXPORT int DLLAttach(int op) { return QorComponentAttach(op, nullptr); }

ZB_EXPORT int QOFactory(const Guid& clsid, IQorFactory** out) {
  if (out) *out = nullptr;
  if (clsid != CLSID_GenericOutput) return -15;
  return HandOutClassObject<GenericOutputClass>(out);
}

ZB_EXPORT int RegisterQOR(bool add, IQorRegistrar* registrar, const unsigned short* path) {
  if (!registrar) return -1;
  return registrar->AddFactory(add, CLSID_GenericOutput, path, "Generic Output") < 0 ? -1 : 0;
}
