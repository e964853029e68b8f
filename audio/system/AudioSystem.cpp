/*
 * Hands out the audio library's objects from one shared AudioSystem, finds modules by category and
 * keeps the default endpoint class. CreateAudioSystemObject borrows a count on the shared object,
 * lets MakeObject answer the request and gives the count back. CreateChain and GetNext both ask
 * the framework library for the classes registered in a category and instantiate them one at a
 * time, skipping those that cannot be made. g_systemLock guards the shared pointer; m_lock guards
 * the default endpoint and its stored preference.
 */
#include "audio/system/AudioSystem.h"

#include <mutex>
#include <new>

#include "audio/outputs/dsound/IDirectSoundOutput.h"
#include "audio/outputs/waveout/IWaveOutOutput.h"
#include "audio/system/AudioChain.h"
#include "audio/system/AudioMixer.h"
#include "audio/system/DummyOutput.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"

namespace {

const unsigned short* kDefaultItem = W(u"DefaultEndpointFactory");

bool IsWindows95(const platform::OsVersion& os) {
  // Platform 1 (9x) not above 4.0: a major above 4, or 4 with any minor, is later.
  return os.platformId == 1 && (os.major < 4 || (os.major == 4 && os.minor == 0));
}

bool IsWindowsNT4(const platform::OsVersion& os) { return os.platformId == 2 && os.major == 4; }

// A new object made with count 0, counted for the caller as its interface I.
template <class I>
int HandOutMade(I* made, void** out) {
  // A null object leaves out untouched; otherwise the count rises from 0 to 1 and belongs to the
  // caller.
  if (!made) return kErrOutOfMemory;
  made->AddRef();
  *out = made;
  return kOk;
}

}  // namespace

Guid ChooseDefaultEndpoint(const platform::OsVersion& os) {
  // For example, platform 1 at version 4.0 gets waveOut, while platform 1 at 4.10 has a nonzero
  // minor and gets DirectSound.
  return IsWindows95(os) || IsWindowsNT4(os) ? CLSID_WaveOutOutput : CLSID_DirectSoundOutput;
}

AudioSystem::AudioSystem() {
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&m_prefs), nullptr) != 0)
    m_prefs = nullptr;
  // A section that fails to open counts as no preferences at all, so later code needs only the
  // null test on m_prefs.
  if (m_prefs && m_prefs->OpenSection(W(u"AudioSystem"), true) < 0) {
    m_prefs->Release();
    m_prefs = nullptr;
  }
  if (m_prefs) {
    m_prefs->EnsureGuid(kDefaultItem, ChooseDefaultEndpoint(platform::GetOsVersion()));
    // The member takes what the section holds after EnsureGuid, not the class just chosen. Without
    // preferences, or after a failed read, it is kNullGuid.
    if (m_prefs->GetGuid(kDefaultItem, m_defaultEndpoint) < 0) m_defaultEndpoint = kNullGuid;
  }
}

AudioSystem::~AudioSystem() {
  if (m_prefs) m_prefs->Release();
}

int AudioSystem::MakeObject(const Guid& iid, void** out) {
  if (iid == IID_AudioSystem) {
    AddRef();
    *out = static_cast<IAudioSystem*>(this);
    return kOk;
  }
  if (iid == IID_PacketAllocator) {
    m_pool.AddRef();
    *out = static_cast<IPacketAllocator*>(&m_pool);
    return kOk;
  }
  // Mixers and dummy outputs are made anew for each request, whereas the two identifiers above
  // hand out objects that already exist. Every mixer shares this system's pool.
  if (iid == IID_AudioMixer) return HandOutMade(CreateAudioMixer(&m_pool), out);
  if (iid == IID_DummyOutput) return HandOutMade(CreateDummyOutput(), out);
  return kErrUnknownType;
}

namespace {

std::mutex g_systemLock;
AudioSystem* g_system = nullptr;  // the library's count, guarded by g_systemLock

// The library's audio system, counted for the caller; null when memory ran
// out. It is made outside the lock (it reaches the framework for its
// preferences); of two made at once the first installed is kept.
AudioSystem* AcquireAudioSystem() {
  {
    std::lock_guard<std::mutex> guard(g_systemLock);
    if (g_system) {
      g_system->AddRef();
      return g_system;
    }
  }
  AudioSystem* made = new (std::nothrow) AudioSystem;
  if (!made) return nullptr;
  made->AddRef();  // the caller's
  AudioSystem* spare = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_systemLock);
    if (g_system) {
      spare = made;
      made = g_system;
      made->AddRef();
    } else {
      g_system = made;
      g_system->AddRef();  // the library's
    }
  }
  // The spare has a single count, so this destroys it; waiting until the guard has ended keeps its
  // destructor out of the lock.
  if (spare) spare->Release();
  return made;
}

}  // namespace

int CreateAudioSystemObject(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  AudioSystem* system = AcquireAudioSystem();
  if (!system) return kErrOutOfMemory;
  // The borrowed count keeps the system alive through this call even if ReleaseAudioSystem runs on
  // another thread meanwhile.
  int rc = system->MakeObject(iid, out);
  system->Release();
  return rc;
}

void ReleaseAudioSystem() {
  AudioSystem* system;
  {
    // The pointer is cleared under the lock but the count is dropped outside it, because the last
    // Release runs the destructor. A second call finds null and does nothing.
    std::lock_guard<std::mutex> guard(g_systemLock);
    system = g_system;
    g_system = nullptr;
  }
  if (system) system->Release();
}

IAudioChain* AudioSystem::CreateChain(bool withFilters) {
  AudioChain* chain = new (std::nothrow) AudioChain;
  if (!chain) return nullptr;
  chain->AddRef();
  IQorLibrary* library = nullptr;
  // Without the framework library the caller still gets a counted chain, only with no modules
  // added; null means memory ran out.
  if (!QorClient::GetLibrary(&library)) return chain;

  struct Step {
    const Guid* category;
    const Guid* iid;
    bool needsOutputs;
    int (AudioChain::*add)(IAudioModule*);
  };
  const Step steps[] = {
      {&CATID_AudioDecoders, &IID_AudioModule, true, &AudioChain::AddDecoder},
      {&CATID_DspFilters, &IID_AudioModule, true, &AudioChain::AddFilter},
      {&CATID_StreamReaders, &IID_StreamReader, false, &AudioChain::AddStreamReader},
      {&CATID_TagFilters, &IID_AudioModule, false, &AudioChain::AddTagFilter},
  };
  for (const Step& step : steps) {
    // Comparing addresses is enough here, since the table stores the address of this same
    // constant.
    if (step.category == &CATID_DspFilters && !withFilters) continue;
    int count = 0;
    if (library->GetAnalogCount(*step.category, &count) < 0) continue;
    for (int i = 0; i < count; ++i) {
      Guid clsid = kNullGuid;
      if (library->GetAnalog(*step.category, i, &clsid, nullptr) < 0) continue;
      IAudioModule* m = nullptr;
      if (library->CreateInstance(clsid, *step.iid, reinterpret_cast<void**>(&m), nullptr) < 0 || !m) continue;
      if (!step.needsOutputs || m->GetOutputCount() > 0) (chain->*step.add)(m);
      m->Release();  // the chain keeps its own count
    }
  }
  library->Release();
  return chain;
}

// One step of an enumeration whose whole state lies in the caller's two variables. A null *module
// starts at the first class; otherwise *classId is looked up and the search goes on behind it. The
// count on the previous module is taken over and released, so the caller must not release it too.
int AudioSystem::GetNext(const Guid& category, const Guid& iid, Accept accept, IAudioModule** module, Guid* classId) {
  if (!module || !classId) return kErrInvalidParameter;
  IAudioModule* previous = *module;
  IQorLibrary* library = nullptr;
  int count = 0;
  if (QorClient::GetLibrary(&library) && library->GetAnalogCount(category, &count) >= 0) {
    bool eligible = previous == nullptr;
    for (int i = 0; i < count; ++i) {
      Guid clsid = kNullGuid;
      if (library->GetAnalog(category, i, &clsid, nullptr) < 0) continue;
      if (!eligible) {
        eligible = clsid == *classId;  // the analogs after the previous one
        continue;
      }
      IAudioModule* m = nullptr;
      if (library->CreateInstance(clsid, iid, reinterpret_cast<void**>(&m), nullptr) < 0 || !m) continue;
      // WithOutputs and a module with 2 outputs gives true == true, accepted; WithoutOutputs and 0
      // outputs gives false == false, accepted too. Mixed cases differ and are refused.
      const bool accepted = accept == Accept::Always || (accept == Accept::WithOutputs) == (m->GetOutputCount() > 0);
      if (!accepted) {
        m->Release();
        continue;
      }
      if (previous) previous->Release();
      *module = m;
      *classId = clsid;
      library->Release();
      return 0;
    }
  }
  if (library) library->Release();
  // The end of the list, a missing library and an unknown *classId all arrive here and return 0,
  // so callers must test *module for null to stop.
  if (previous) previous->Release();
  *module = nullptr;
  return 0;
}

int AudioSystem::GetNextDecoder(IAudioModule** module, Guid* classId) {
  return GetNext(CATID_AudioDecoders, IID_AudioModule, Accept::WithOutputs, module, classId);
}

int AudioSystem::GetNextEndpoint(IAudioModule** module, Guid* classId) {
  return GetNext(CATID_OutputDevices, IID_AudioModule, Accept::WithoutOutputs, module, classId);
}

int AudioSystem::GetNextStreamReader(IAudioModule** module, Guid* classId) {
  return GetNext(CATID_StreamReaders, IID_StreamReader, Accept::Always, module, classId);
}

int AudioSystem::GetNextFilter(IAudioModule** module, Guid* classId) {
  return GetNext(CATID_DspFilters, IID_AudioModule, Accept::WithOutputs, module, classId);
}

int AudioSystem::GetNextWriter(IAudioModule** module, Guid* classId) {
  return GetNext(CATID_AudioWriters, IID_AudioModule, Accept::Always, module, classId);
}

int AudioSystem::SetDefaultEndpoint(const Guid& classId) {
  LockGuard guard(m_lock);
  m_defaultEndpoint = classId;
  // Without preferences the choice lasts only as long as this object.
  if (m_prefs) m_prefs->SetGuid(kDefaultItem, classId);
  return 0;
}

int AudioSystem::GetDefaultEndpoint(Guid* classId) {
  if (!classId) return kErrInvalidParameter;
  LockGuard guard(m_lock);
  *classId = m_defaultEndpoint;
  return 0;
}

int AudioSystem::CreateDefaultEndpoint(IAudioModule** module) {
  if (!module) return kErrInvalidParameter;
  // Held through the creation, so the default cannot change midway. GetNextEndpoint below does not
  // take m_lock.
  LockGuard guard(m_lock);
  IAudioModule* m = nullptr;
  if (QorClient::CreateInstance(m_defaultEndpoint, IID_AudioModule, reinterpret_cast<void**>(&m), nullptr) >= 0 && m) {
    *module = m;
    return 0;
  }
  Guid clsid = kNullGuid;
  // GetNext reads a non-null module as the previous element and would release it, so the fallback
  // must start from null. It yields the first creatable endpoint without outputs, and the stored
  // default stays unchanged.
  m = nullptr;
  GetNextEndpoint(&m, &clsid);
  if (!m) return kErrNotFound;
  *module = m;
  return 0;
}
