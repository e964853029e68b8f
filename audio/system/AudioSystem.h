// AudioSystem: the audio library's one class. Its object is both the class
// object the framework keeps for CLSID_AudioSystem and the IAudioSystem face
// (IAudioSystem.h holds the contract), and it owns the process's packet pool.
//
// Threading: any thread. m_lock guards the default endpoint and the open
// preference section; the pool has its own lock.
//
// Ownership: the framework's factory count keeps the object; it lives until
// the library is unloaded. Destruction releases the accessor and frees the
// pool's free list.
#pragma once

#include <atomic>

#include "audio/system/contract/IAudioSystem.h"
#include "audio/system/PacketAllocator.h"
#include "framework/foundation/CriticalSection.h"
#include "platform/Process.h"

class IPrefs;

// The endpoint class made by default on a system of this version: waveOut on
// Windows 95 and NT 4, DirectSound on every later system.
Guid ChooseDefaultEndpoint(const platform::OsVersion& os);

class AudioSystem final : public IQorFactory, public IAudioSystem {
 public:
  AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // Both faces: QueryInterface answers -15.
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override { return ++m_refs; }
  int Release() override;
  int CreateInstance(const Guid& iid, void** out, IQorObject* outer) override;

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
  enum class Accept { WithOutputs, WithoutOutputs, Always };
  ~AudioSystem();
  int GetNext(const Guid& category, const Guid& iid, Accept accept, IAudioModule** module, Guid* classId);

  PacketAllocator m_pool;
  CriticalSection m_lock;
  IPrefs* m_prefs = nullptr;  // open at "AudioSystem"; null when the services are missing
  Guid m_defaultEndpoint = kNullGuid;
  std::atomic<int32_t> m_refs{0};
};
