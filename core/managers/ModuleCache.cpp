#include "core/managers/ModuleCache.h"

#include "audio/system/contract/IAudioModule.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "platform/MilliClock.h"

void ModuleCache::Drop(CachedModule& entry) {
  if (entry.instance) entry.instance->Release();
  entry.instance = nullptr;
}

void ModuleCache::Refresh(IQorLibrary* library) {
  LockGuard guard(m_lock);
  ReleaseInstances();
  m_records.clear();
  if (library) {
    ListCategory(library, CATID_AudioDecoders, IID_AudioModule);
    ListCategory(library, CATID_OutputDevices, IID_AudioModule);
    ListCategory(library, CATID_StreamReaders, IID_StreamReader);
    ListCategory(library, CATID_AudioWriters, IID_AudioModule);
  }
  TArray<IModuleListListener*> round;
  for (IModuleListListener* l : m_listeners) round.Append(l);
  for (IModuleListListener* l : round)
    if (m_listeners.Find(l) >= 0) l->OnModuleListChanged();
}

void ModuleCache::ListCategory(IQorLibrary* library, const Guid& category, const Guid& iid) {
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
      m_records.push_back({TString<unsigned short>(name.Chars(), name.Length()), iid, clsid, {}});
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
  int at = m_listeners.Find(listener);
  if (add) {
    if (at >= 0) return kErrAlreadyExists;
    return m_listeners.Append(listener) ? kOk : kErrOutOfMemory;
  }
  if (at < 0) return kErrNotFound;
  m_listeners.RemoveAt(at);
  return kOk;
}

int ModuleCache::GetModule(const TString<unsigned short>& module, const TString<unsigned short>& key, IPrefs* settings,
                           IQorObject** out) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  LockGuard guard(m_lock);
  ModuleRecord* record = nullptr;
  for (ModuleRecord& r : m_records)
    if (CompareTextW(r.name.Chars(), module.Chars(), false) == 0) {
      record = &r;
      break;
    }
  if (!record) return kErrNotFound;
  CachedModule* entry = nullptr;
  for (CachedModule& e : record->instances)
    if (CompareTextW(e.key.Chars(), key.Chars(), false) == 0) {
      entry = &e;
      break;
    }
  if (!entry) {
    record->instances.push_back({key, nullptr, 0});
    entry = &record->instances.back();
  }
  entry->lastUse = platform::MilliClockNow();
  if (!entry->instance) {
    void* made = nullptr;
    int rc = QorClient::CreateInstance(record->clsid, record->iid, &made, nullptr);
    if (rc < 0) return rc;
    if (!made) return kErrOutOfMemory;
    entry->instance = static_cast<IQorObject*>(made);
    IModuleSettings* moduleSettings = nullptr;
    rc = entry->instance->QueryInterface(IID_ModuleSettings, reinterpret_cast<void**>(&moduleSettings), false, nullptr);
    if (rc >= 0) rc = moduleSettings->LoadSettings(settings);
    if (rc < 0) {
      Drop(*entry);
      return rc;
    }
  }
  entry->instance->AddRef();
  *out = entry->instance;
  return kOk;
}

void ModuleCache::ExpireUnused() {
  LockGuard guard(m_lock);
  const uint32_t now = platform::MilliClockNow();
  for (ModuleRecord& r : m_records)
    for (CachedModule& e : r.instances)
      if (e.instance && static_cast<uint32_t>(now - e.lastUse) > kUnusedLifetimeMs) Drop(e);
}

void ModuleCache::ReleaseInstances() {
  LockGuard guard(m_lock);
  for (ModuleRecord& r : m_records)
    for (CachedModule& e : r.instances) Drop(e);
}

int ModuleCache::InstanceCount() {
  LockGuard guard(m_lock);
  int n = 0;
  for (const ModuleRecord& r : m_records)
    for (const CachedModule& e : r.instances) n += e.instance ? 1 : 0;
  return n;
}
