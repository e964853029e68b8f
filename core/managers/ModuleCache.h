// ModuleCache: the audio modules the player manager lists (every decoder,
// endpoint, stream reader and writer whose module answers IModuleSettings,
// by its "modulename") and the instances its players keep of them, one per
// module and key (a player's name as a rule). An instance unused for more
// than kUnusedLifetimeMs is released at the next tick and made anew, with its
// settings loaded again, on the next request.
//
// Threading: any thread; the module lock guards the records, the instances
// and the listeners. It is never held while the framework is called (lists
// are read and instances made with it left) nor while an instance is
// released. The ticker calls ExpireUnused under its own lock, so the order is
// ticker lock, then module lock.
//
// Ownership: the cache holds one reference per instance; GetModule counts the
// one it hands out. Listeners are not counted.
#pragma once

#include <cstdint>
#include <vector>

#include "core/managers/IModuleListListener.h"
#include "framework/IQorObject.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

class IPrefs;
class IQorLibrary;

class ModuleCache {
 public:
  static constexpr uint32_t kUnusedLifetimeMs = 5000;

  ModuleCache() = default;
  ~ModuleCache() { ReleaseInstances(); }
  ModuleCache(const ModuleCache&) = delete;
  ModuleCache& operator=(const ModuleCache&) = delete;

  // Forgets every record and instance and lists the modules of the four
  // categories (decoders, endpoints, stream readers, writers) anew through
  // the framework's library; then tells every listener.
  void Refresh(IQorLibrary* library);
  int GetModuleNames(StringArray<unsigned short>* out);
  int SetListener(IModuleListListener* listener, bool add);
  // PlayerOwner::GetModule; the entry's last use becomes now.
  int GetModule(const TString<unsigned short>& module, const TString<unsigned short>& key, IPrefs* settings,
                IQorObject** out);
  // Releases every instance whose last use lies more than kUnusedLifetimeMs
  // back (compared by unsigned difference, so the clock's wrap is harmless).
  void ExpireUnused();
  void ReleaseInstances();
  // The instances kept now (for tests).
  int InstanceCount();

 private:
  struct CachedModule {
    TString<unsigned short> key;
    IQorObject* instance;  // counted, or null
    uint32_t lastUse;
  };
  struct ModuleRecord {
    TString<unsigned short> name;
    Guid iid;
    Guid clsid;
    std::vector<CachedModule> instances;
  };
  static void ListCategory(IQorLibrary* library, const Guid& category, const Guid& iid, std::vector<ModuleRecord>* out);
  ModuleRecord* FindRecord(const TString<unsigned short>& module);
  // The entry of the key, made (without an instance) when absent.
  static CachedModule* FindEntry(ModuleRecord& record, const TString<unsigned short>& key);
  // Moves every instance out of the records (to be released with the lock left).
  void TakeInstances(std::vector<IQorObject*>* out);

  CriticalSection m_lock;  // the module lock
  std::vector<ModuleRecord> m_records;
  TArray<IModuleListListener*> m_listeners;
};
