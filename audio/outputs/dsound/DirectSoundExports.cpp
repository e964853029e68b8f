// The entry points of zb2_audio_dsound: the class object of "DirectSound
// Output" (a new GenericOutput holding a new device, and the device's
// settings page), and the attach that makes the library's command thread
// before the framework is bound and destroys it after the last detach.
#include <mutex>

#include "audio/outputs/dsound/DirectSoundOutput.h"
#include "audio/outputs/dsound/DirectSoundPage.h"
#include "framework/foundation/ComponentLibrary.h"
#include "framework/foundation/QorClient.h"

namespace {

IOutputDevice* MakeDevice() { return new (std::nothrow) DirectSoundOutput(); }

const OutputClass kDirectSound = {&MakeDevice, &IID_DirectSoundOutput, &kDirectSoundPage};

const ComponentClass kClasses[] = {
    OutputClassRow(CLSID_DirectSoundOutput, "DirectSound Output", &CATID_OutputDevices, kDirectSound),
};

std::mutex g_attachLock;
int g_attaches = 0;

int Attach(int op) {
  std::lock_guard<std::mutex> guard(g_attachLock);
  if (op == 1) {
    // A library without its command thread could never create a buffer: the
    // attach fails instead.
    if (g_attaches == 0 && !StartDirectSoundCommands()) return 0;
    ++g_attaches;
    return QorComponentAttach(op, nullptr);
  }
  if (op == -1) {
    int rc = QorComponentAttach(op, nullptr);
    if (g_attaches > 0 && --g_attaches == 0) StopDirectSoundCommands();
    return rc;
  }
  return QorComponentAttach(op, nullptr);
}

}  // namespace

ZB_COMPONENT_LIBRARY_ATTACH(kClasses, Attach)
