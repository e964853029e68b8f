// The entry points of zb2_audio_mp3.so: one class, "Vellaphon MPEG audio
// decoder", registered with its analog line under CATID_AudioDecoders.
#include <new>

#include "audio/sources/mp3/Mp3Decoder.h"
#include "audio/system/modulebase/ModuleClass.h"

namespace {

IAudioModule* MakeDecoder() { return new (std::nothrow) Mp3Decoder; }

const ModuleClass kDecoder = {&MakeDecoder, kModulePlain, nullptr, &IID_VellaphonMP3};

const ComponentClass kClasses[] = {
    ModuleClassRow(CLSID_VellaphonMP3, "Vellaphon MPEG audio decoder", &CATID_AudioDecoders, kDecoder),
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
