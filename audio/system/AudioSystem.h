// AudioSystem: the audio library's one object behind its one class
// (IAudioSystem.h holds the contract). The class object of CLSID_AudioSystem
// makes everything through it: the IAudioSystem face, the packet pool it
// owns, dummy outputs and mixers.
//
// Threading: any thread. m_lock guards the default endpoint and the open
// preference section; the pool has its own lock; the library's object is made
// and dropped under a lock of its own.
//
// Ownership: counted (QorObject). The library holds one count from the first
// request of its class until it is detached for the last time (its teardown),
// so the pool outlives every packet the library's users still pass around
// while it is loaded. Destruction releases the accessor and frees the pool's
// free list.
#pragma once

#include "audio/system/PacketAllocator.h"
#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/ComponentLibrary.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/QorObject.h"
#include "platform/Process.h"

class IPrefs;

// The endpoint class made by default on a system of this version: waveOut on
// Windows 95 and NT 4, DirectSound on every later system.
Guid ChooseDefaultEndpoint(const platform::OsVersion& os);

class AudioSystem final : public QorObject<AudioSystem, IAudioSystem> {
 public:
  // QueryInterface answers kErrUnknownType for every identifier.
  static constexpr Face kFaces[] = {Face::None()};

  AudioSystem();

  // What the class object makes for iid (counted for the caller);
  // kErrUnknownType for any other identifier, kErrOutOfMemory.
  int MakeObject(const Guid& iid, void** out);

  IAudioChain* CreateChain(bool withFilters) override;
  int GetNextDecoder(IAudioModule** module, Guid* classId) override;
  int GetNextEndpoint(IAudioModule** module, Guid* classId) override;
  int GetNextStreamReader(IAudioModule** module, Guid* classId) override;
  int GetNextFilter(IAudioModule** module, Guid* classId) override;
  int GetNextWriter(IAudioModule** module, Guid* classId) override;
  int SetDefaultEndpoint(const Guid& classId) override;
  int GetDefaultEndpoint(Guid* classId) override;
  int CreateDefaultEndpoint(IAudioModule** module) override;

  PacketAllocator& Pool() { return m_pool; }

 private:
  friend class QorObject<AudioSystem, IAudioSystem>;
  enum class Accept { WithOutputs, WithoutOutputs, Always };
  ~AudioSystem();
  int GetNext(const Guid& category, const Guid& iid, Accept accept, IAudioModule** module, Guid* classId);

  PacketAllocator m_pool;
  CriticalSection m_lock;
  IPrefs* m_prefs = nullptr;  // open at "AudioSystem"; null when the services are missing
  Guid m_defaultEndpoint = kNullGuid;
};

// The create function of the library's class row: the library's audio system
// (made at the first request) makes the object for iid.
int CreateAudioSystemObject(const ComponentClass& row, const Guid& iid, void** out, IQorObject* outer);
// The library's teardown: drops its count of its audio system.
void ReleaseAudioSystem();
