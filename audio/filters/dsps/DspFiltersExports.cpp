// The entry points of zb2_audio_dsps.so: two classes, Equalizer and
// PitchAmpBal, each registered under one factory name and as an analog of the
// DSP filters and of the DSP controls. The rows are ordered so that the
// registrar hears, in this order, both factory lines, then both filter
// analogs, then both control analogs.
//
// A class makes its filter for IID_AudioModule or the filter's own interface,
// and its script control object for IID_DspControl; the Equalizer class also
// makes a PitchAmpBal for IID_PitchAmpBalModule. The outer object is not
// used: none of these is made as the inner part of another object.
#include "audio/filters/dsps/DspLibraryErrors.h"
#include "audio/filters/dsps/Equalizer.h"
#include "audio/filters/dsps/EqualizerControl.h"
#include "audio/filters/dsps/PitchAmpBal.h"
#include "audio/filters/dsps/PitchAmpBalControl.h"
#include "framework/foundation/ComponentLibrary.h"

namespace {

constexpr char kFactoryName[] = "Zimbrel 2 Built-in DSP Filters";

template <IAudioModule* (*Create)()>
int Make(void** out) {
  IAudioModule* made = Create();
  if (!made) return kErrOutOfMemory;
  made->AddRef();
  *out = made;
  return kOk;
}

int CreateFromEqualizerClass(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (iid == IID_EqualizerModule || iid == IID_AudioModule) return Make<&CreateEqualizer>(out);
  if (iid == IID_PitchAmpBalModule) return Make<&CreatePitchAmpBal>(out);
  if (iid == IID_DspControl) return HandOutControl<EqualizerControl>(out);
  return kErrUnknownType;
}

int CreateFromPitchAmpBalClass(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (iid == IID_PitchAmpBalModule || iid == IID_AudioModule) return Make<&CreatePitchAmpBal>(out);
  if (iid == IID_DspControl) return HandOutControl<PitchAmpBalControl>(out);
  return kErrUnknownType;
}

const ComponentClass kClasses[] = {
    {CLSID_Equalizer, kFactoryName, nullptr, &CreateFromEqualizerClass},
    {CLSID_PitchAmpBal, kFactoryName, nullptr, &CreateFromPitchAmpBalClass},
    {CLSID_Equalizer, "Equalizer", &CATID_DspFilters, &CreateFromEqualizerClass},
    {CLSID_PitchAmpBal, "Pitch/Amp/Balance", &CATID_DspFilters, &CreateFromPitchAmpBalClass},
    {CLSID_Equalizer, "Equalizer Control", &CATID_DspControls, &CreateFromEqualizerClass},
    {CLSID_PitchAmpBal, "Pitch/Amp/Balance Control", &CATID_DspControls, &CreateFromPitchAmpBalClass},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, &ReleaseDspErrorTexts)
