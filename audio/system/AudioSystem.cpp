#include "audio/system/AudioSystem.h"

#include <new>

#include "audio/system/AudioChain.h"
#include "audio/system/AudioMixer.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "audio/system/DummyOutput.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/prefs/IPrefs.h"
#include "ioworks/IIoWorksModule.h"

namespace {

const unsigned short* kDefaultItem = W(u"DefaultEndpointFactory");

bool IsWindows95(const platform::OsVersion& os) {
  // Platform 1 (9x) not above 4.0: a major above 4, or 4 with any minor, is later.
  return os.platformId == 1 && (os.major < 4 || (os.major == 4 && os.minor == 0));
}

bool IsWindowsNT4(const platform::OsVersion& os) { return os.platformId == 2 && os.major == 4; }

}  // namespace

Guid ChooseDefaultEndpoint(const platform::OsVersion& os) {
  return IsWindows95(os) || IsWindowsNT4(os) ? CLSID_WaveOutEndpoint : CLSID_DirectSoundEndpoint;
}

AudioSystem::AudioSystem() {
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&m_prefs), nullptr) != 0)
    m_prefs = nullptr;
  if (m_prefs && m_prefs->OpenSection(W(u"AudioSystem"), true) < 0) {
    m_prefs->Release();
    m_prefs = nullptr;
  }
  if (m_prefs) {
    m_prefs->EnsureGuid(kDefaultItem, ChooseDefaultEndpoint(platform::GetOsVersion()));
    if (m_prefs->GetGuid(kDefaultItem, m_defaultEndpoint) < 0) m_defaultEndpoint = kNullGuid;
  }
}

AudioSystem::~AudioSystem() {
  if (m_prefs) m_prefs->Release();
}

int AudioSystem::QueryInterface(const Guid&, void** out, bool, void*) {
  if (out) *out = nullptr;
  return -15;
}

int AudioSystem::Release() {
  int n = --m_refs;
  if (n == 0) delete this;
  return n;
}

int AudioSystem::CreateInstance(const Guid& iid, void** out, IQorObject*) {
  if (!out) return -9;
  *out = nullptr;
  if (iid == IID_AudioSystem) {
    AddRef();
    *out = static_cast<IAudioSystem*>(this);
    return 0;
  }
  if (iid == IID_AudioMixer) {
    IAudioMixer* mixer = CreateAudioMixer(&m_pool);
    if (!mixer) return -3;
    mixer->AddRef();
    *out = mixer;
    return 0;
  }
  if (iid == IID_PacketAllocator) {
    m_pool.AddRef();
    *out = static_cast<IPacketAllocator*>(&m_pool);
    return 0;
  }
  if (iid == IID_DummyOutput) {
    IAudioModule* dummy = CreateDummyOutput();
    if (!dummy) return -3;
    dummy->AddRef();
    *out = dummy;
    return 0;
  }
  return -15;
}

IAudioChain* AudioSystem::CreateChain(bool withFilters) {
  AudioChain* chain = new (std::nothrow) AudioChain;
  if (!chain) return nullptr;
  chain->AddRef();
  IQorLibrary* library = nullptr;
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

int AudioSystem::GetNext(const Guid& category, const Guid& iid, Accept accept, IAudioModule** module,
                         Guid* classId) {
  if (!module || !classId) return -9;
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
      const bool accepted = accept == Accept::Always ||
                            (accept == Accept::WithOutputs) == (m->GetOutputCount() > 0);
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
  if (m_prefs) m_prefs->SetGuid(kDefaultItem, classId);
  return 0;
}

int AudioSystem::GetDefaultEndpoint(Guid* classId) {
  if (!classId) return -9;
  LockGuard guard(m_lock);
  *classId = m_defaultEndpoint;
  return 0;
}

int AudioSystem::CreateDefaultEndpoint(IAudioModule** module) {
  if (!module) return -9;
  LockGuard guard(m_lock);
  IAudioModule* m = nullptr;
  if (QorClient::CreateInstance(m_defaultEndpoint, IID_AudioModule, reinterpret_cast<void**>(&m), nullptr) >= 0 && m) {
    *module = m;
    return 0;
  }
  Guid clsid = kNullGuid;
  m = nullptr;
  GetNextEndpoint(&m, &clsid);
  if (!m) return -5;
  *module = m;
  return 0;
}
