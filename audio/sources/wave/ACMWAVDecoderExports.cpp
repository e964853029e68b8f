// The entry points of zb2_audio_wave.so: one class, "WAV decoder", registered
// with its analog line under CATID_AudioDecoders.
#include "audio/sources/wave/ACMWAVDecoder.h"
#include "audio/system/modulebase/ModuleClass.h"

namespace {

const ModuleClass kDecoder = {&CreateACMWAVDecoder, kModulePlain, nullptr, &IID_ACMWAVDecoder};

const ComponentClass kClasses[] = {
    ModuleClassRow(CLSID_ACMWAVDecoder, "WAV decoder", &CATID_AudioDecoders, kDecoder),
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
