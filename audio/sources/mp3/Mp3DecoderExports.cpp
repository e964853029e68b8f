// The entry points of zb2_audio_mp3.so: one class, "Vellaphon MPEG audio
// decoder", registered with its analog line under CATID_AudioDecoders.
#include <new>

#include "audio/sources/mp3/Mp3Decoder.h"
#include "framework/foundation/Export.h"
#include "framework/foundation/QorClient.h"

namespace {

IAudioModule* MakeDecoder() { return static_cast<AudioModule<IAudioModule>*>(new (std::nothrow) Mp3Decoder); }

const ModuleClass kClasses[] = {
    {CLSID_VellaphonMP3, "Vellaphon MPEG audio decoder", &CATID_AudioDecoders, &MakeDecoder, false, nullptr,
     &IID_VellaphonMP3},
};

}  // namespace

ZB_EXPORT int DLLAttach(int op) { return QorComponentAttach(op, nullptr); }

ZB_EXPORT int QOFactory(const Guid& clsid, IQorFactory** out) { return ModuleLibraryFactory(kClasses, 1, clsid, out); }

ZB_EXPORT int RegisterQOR(bool add, IQorRegistrar* registrar, const unsigned short* path) {
  return ModuleLibraryRegister(kClasses, 1, add, registrar, path);
}
