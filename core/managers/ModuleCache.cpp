#include "core/managers/ModuleCache.h"

#include "audio/system/contract/IAudioModule.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "platform/MilliClock.h"

// The framework is always called with the module lock left: it takes its own
// load lock inside, and it holds that lock when it unloads a library (whose
// teardown may end the player manager and this cache), so holding the module
// lock around a call into it could deadlock.

void ModuleCache::Refresh(IQorLibrary* library) {
  std::vector<ModuleRecord> fresh;
  if (library) {
    ListCategory(library, CATID_AudioDecoders, IID_AudioModule, &fresh);
    ListCategory(library, CATID_OutputDevices, IID_AudioModule, &fresh);
    ListCategory(library, CATID_StreamReaders, IID_StreamReader, &fresh);
    ListCategory(library, CATID_AudioWriters, IID_AudioModule, &fresh);
  }
  std::vector<IQorObject*> dropped;
  {
    LockGuard guard(m_lock);
    TakeInstances(&dropped);
    m_records.swap(fresh);
    TArray<IModuleListListener*> round;
    for (IModuleListListener* l : m_listeners) round.Append(l);
    for (IModuleListListener* l : round)
      if (m_listeners.Find(l) >= 0) l->OnModuleListChanged();
  }
  for (IQorObject* m : dropped) m->Release();
}

void ModuleCache::ListCategory(IQorLibrary* library, const Guid& category, const Guid& iid,
                               std::vector<ModuleRecord>* out) {
  int count = 0;
  if (library->GetAnalogCount(category, &count) != kOk) return;
  for (int i = 0; i < count; ++i) {
    Guid clsid = kNullGuid;
    if (library->GetAnalog(category, i, &clsid, nullptr) != kOk) continue;
    void* made = nullptr;
    if (QorClient::CreateInstance(clsid, iid, &made, nullptr) != kOk || !made) continue;
    IQorObject* module = static_cast<IQorObject*>(made);
    IModuleSettings* settings = nullptr;
    if (module->QueryInterface(IID_ModuleSettings, reinterpret_cast<void**>(&settings), false, nullptr) == kOk &&
        settings) {
      TString<unsigned short> name;
      settings->GetString(W(u"modulename"), &name);
      // A copy in a block of this library's own: the module's block would be
      // freed through its library, which may be unloaded before the record.
      out->push_back({TString<unsigned short>(name.Chars(), name.Length()), iid, clsid, {}});
    }
    module->Release();
  }
}

int ModuleCache::GetModuleNames(StringArray<unsigned short>* out) {
  if (!out) return kErrInvalidParameter;
  LockGuard guard(m_lock);
  out->RemoveAll();
  for (const ModuleRecord& r : m_records) out->Append(r.name);
  return kOk;
}

int ModuleCache::SetListener(IModuleListListener* listener, bool add) {
  LockGuard guard(m_lock);
  return SetListed(m_listeners, listener, add);
}

ModuleCache::ModuleRecord* ModuleCache::FindRecord(const TString<unsigned short>& module) {
  for (ModuleRecord& r : m_records)
    if (CompareTextW(r.name.Chars(), module.Chars(), false) == 0) return &r;
  return nullptr;
}

ModuleCache::CachedModule* ModuleCache::FindEntry(ModuleRecord& record, const TString<unsigned short>& key) {
  for (CachedModule& e : record.instances)
    if (CompareTextW(e.key.Chars(), key.Chars(), false) == 0) return &e;
  record.instances.push_back({key, nullptr, 0});
  return &record.instances.back();
}

int ModuleCache::GetModule(const TString<unsigned short>& module, const TString<unsigned short>& key, IPrefs* settings,
                           IQorObject** out) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  Guid clsid, iid;
  {
    LockGuard guard(m_lock);
    ModuleRecord* record = FindRecord(module);
    if (!record) return kErrNotFound;
    CachedModule* entry = FindEntry(*record, key);
    entry->lastUse = platform::MilliClockNow();
    if (entry->instance) {
      entry->instance->AddRef();
      *out = entry->instance;
      return kOk;
    }
    clsid = record->clsid;
    iid = record->iid;
  }
  // Made and given its settings with the lock left; a thread that made the
  // same instance meanwhile wins, and this one goes.
  void* made = nullptr;
  int rc = QorClient::CreateInstance(clsid, iid, &made, nullptr);
  if (rc < 0) return rc;
  if (!made) return kErrOutOfMemory;
  IQorObject* instance = static_cast<IQorObject*>(made);
  IModuleSettings* moduleSettings = nullptr;
  rc = instance->QueryInterface(IID_ModuleSettings, reinterpret_cast<void**>(&moduleSettings), false, nullptr);
  if (rc >= 0) rc = moduleSettings->LoadSettings(settings);
  if (rc < 0) {
    instance->Release();
    return rc;
  }
  IQorObject* loser = nullptr;
  {
    LockGuard guard(m_lock);
    ModuleRecord* record = FindRecord(module);
    if (!record) {
      loser = instance;  // the list was read again meanwhile
      rc = kErrNotFound;
    } else {
      CachedModule* entry = FindEntry(*record, key);
      if (entry->instance) {
        loser = instance;
      } else {
        entry->instance = instance;
        instance->AddRef();  // the cache's
      }
      entry->lastUse = platform::MilliClockNow();
      entry->instance->AddRef();
      *out = entry->instance;
    }
  }
  if (loser) loser->Release();
  if (rc < 0) return rc;
  // The caller's reference was taken above; the creator's goes unless the
  // cache keeps this very instance.
  if (!loser) instance->Release();
  return kOk;
}

void ModuleCache::TakeInstances(std::vector<IQorObject*>* out) {
  for (ModuleRecord& r : m_records)
    for (CachedModule& e : r.instances)
      if (e.instance) {
        out->push_back(e.instance);
        e.instance = nullptr;
      }
}

void ModuleCache::ExpireUnused() {
  std::vector<IQorObject*> expired;
  {
    LockGuard guard(m_lock);
    const uint32_t now = platform::MilliClockNow();
    for (ModuleRecord& r : m_records)
      for (CachedModule& e : r.instances)
        if (e.instance && static_cast<uint32_t>(now - e.lastUse) > kUnusedLifetimeMs) {
          expired.push_back(e.instance);
          e.instance = nullptr;
        }
  }
  for (IQorObject* m : expired) m->Release();
}

void ModuleCache::ReleaseInstances() {
  std::vector<IQorObject*> dropped;
  {
    LockGuard guard(m_lock);
    TakeInstances(&dropped);
  }
  for (IQorObject* m : dropped) m->Release();
}

int ModuleCache::InstanceCount() {
  LockGuard guard(m_lock);
  int n = 0;
  for (const ModuleRecord& r : m_records)
    for (const CachedModule& e : r.instances) n += e.instance ? 1 : 0;
  return n;
}
