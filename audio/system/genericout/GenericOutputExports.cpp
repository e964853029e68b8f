// The entry points of zb2_audio_genericout: the class object of "Generic
// Output", which makes a new GenericOutput for IID_GenericOutput only.
#include "audio/system/genericout/GenericOutput.h"
#include "framework/foundation/ComponentLibrary.h"

namespace {

const ComponentClass kClasses[] = {
    {CLSID_GenericOutput, "Generic Output", nullptr,
     &CreateNewObject<GenericOutput, IGenericOutput, IID_GenericOutput>},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
