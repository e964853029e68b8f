// The exports of zb2_audiosys: one class, AudioSystem, which is also its own
// class object.
#include <new>

#include "audio/system/AudioSystem.h"
#include "framework/foundation/Export.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/QorClient.h"

// Library exports ------------------------------------------------------------

ZB_EXPORT int DLLAttach(int op) { return QorComponentAttach(op, nullptr); }

ZB_EXPORT int QOFactory(const Guid& clsid, IQorFactory** out) {
  if (!out) return -9;
  *out = nullptr;
  if (clsid != CLSID_AudioSystem) return -15;
  AudioSystem* system = new (std::nothrow) AudioSystem;
  if (!system) return -3;
  system->AddRef();
  *out = system;
  return 0;
}

ZB_EXPORT int RegisterQOR(bool add, IQorRegistrar* registrar, const unsigned short* path) {
  if (!registrar) return -1;
  return registrar->AddFactory(add, CLSID_AudioSystem, path, "zimbrel audio system") < 0 ? -1 : 0;
}
