// The exports of zb2_audiosys: one class, whose objects the library's audio
// system makes; the teardown drops that system.
#include "audio/system/AudioSystem.h"
#include "framework/foundation/ComponentLibrary.h"

namespace {

const ComponentClass kClasses[] = {
    {CLSID_AudioSystem, "zimbrel audio system", nullptr, &CreateAudioSystemObject},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, &ReleaseAudioSystem)
