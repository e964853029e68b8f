// The entry points of zb2_audio_genericout: the class object of "Generic
// Output", which makes a new GenericOutput for IID_GenericOutput only.
#include "audio/system/genericout/GenericOutput.h"
#include "framework/foundation/ComponentLibrary.h"

namespace {

int CreateOutput(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (iid != IID_GenericOutput) return kErrUnknownType;
  return HandOutNew<GenericOutput, IGenericOutput>(out);
}

const ComponentClass kClasses[] = {
    {CLSID_GenericOutput, "Generic Output", nullptr, &CreateOutput},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
