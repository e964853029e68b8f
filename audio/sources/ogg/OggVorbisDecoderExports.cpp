// The entry points of zb2_audio_ogg.so: one class, "Ogg Vorbis codec",
// registered with its analog line under CATID_AudioDecoders.
#include "audio/sources/ogg/OggVorbisDecoder.h"
#include "audio/system/modulebase/ModuleClass.h"

namespace {

const ModuleClass kDecoder = {&CreateOggVorbisDecoder, kModulePlain, nullptr, &IID_OggVorbisDecoder};

const ComponentClass kClasses[] = {
    ModuleClassRow(CLSID_OggVorbisDecoder, "Ogg Vorbis codec", &CATID_AudioDecoders, kDecoder),
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
