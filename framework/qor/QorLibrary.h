// QorLibrary: the registry of classes and categories, its own class factory
// and its registration face, as one object with one count (see IQorLibrary.h
// for the threading contract).
//
// Entries are counted records: a lookup takes a reference under the list's
// read lock and works on the entry after leaving it, so a registration that
// removes the entry meanwhile only drops the list's reference. Lookups hand
// their reference out in a QorEntryRef, which drops it on every path. Entry fields
// (factory, library, path, name, analogs) are read and written under the load
// lock. Lock order: the load lock may be held while the list lock is taken (a
// library's DLLAttach calls back into QCreateInstance while it is loaded), so
// no thread ever waits for the load lock while it holds the list lock.
#pragma once

#include <atomic>

#include "framework/IQorLibrary.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/RefCount.h"
#include "framework/foundation/DllHandle.h"
#include "framework/foundation/QorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/ThreadMap.h"
#include "platform/RwLock.h"

class ErrorStrings;

struct AnalogRecord {
  Guid clsid;
  TString<unsigned short> name;
};

struct QorLibraryEntry {
  QorLibraryEntry() = default;
  // The last reference: the factory is released, then the library detached
  // (DLLAttach(-1)) and freed by the DllHandle.
  ~QorLibraryEntry() { DropFactory(); }
  QorLibraryEntry(const QorLibraryEntry&) = delete;
  QorLibraryEntry& operator=(const QorLibraryEntry&) = delete;

  // The count starts at 1, for whoever made the entry.
  int AddRef() { return refs.Add(); }
  int Release() {
    int n = refs.Drop();
    if (n == 0) delete this;
    return n;
  }
  bool IsCategory() const { return analogs.Count() > 0; }
  // Releases the factory unless it is the own face (load lock held).
  void DropFactory() {
    if (factory && !ownFactory) factory->Release();
    factory = nullptr;
    ownFactory = false;
  }

  Guid guid;
  IQorFactory* factory = nullptr;  // counted, unless ownFactory
  bool ownFactory = false;         // the library's own factory face
  DllHandle dll;
  TString<unsigned short> path;
  TString<unsigned short> name;
  TArray<AnalogRecord> analogs;
  RefCount refs{1};
};

// An owning reference on an entry: the entry has the AddRef/Release shape, so
// the framework's reference holder serves.
using QorEntryRef = QorPtr<QorLibraryEntry>;

class QorLibrary final : public QorObject<QorLibrary, IQorLibrary, IQorFactory, IQorRegistrar> {
 public:
  // Any face answers the first and the third; the own factory face has no ID.
  static constexpr Face kFaces[] = {Face::Of<IQorLibrary>(IID_QorLibrary), Face::Of<IQorRegistrar>(IID_QorRegistrar)};

  // target kRegisterIntoThisRegistry: the process-wide library;
  // kRegisterIntoConfigDirectory keeps writes away from the file named by
  // QOR_LIBRARY_PATH. The count starts at 0.
  explicit QorLibrary(int target);
  ~QorLibrary();

  // IQorObject (all three faces): the face table's answer; kErrInvalidParameter
  // for a null out, which could not carry a counted answer.
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;

  // IQorLibrary
  int RegisterFactory(const Guid& clsid, IQorFactory* factory) override;
  int UnregisterFactory(const Guid& clsid) override;
  int GetFactory(const Guid& clsid, IQorFactory** out) override;
  int CreateInstance(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer) override;
  int GetAnalogCount(const Guid& category, int* count) override;
  int GetAnalog(const Guid& category, int index, Guid* clsid, TString<unsigned short>* name) override;
  int SetListener(void* listener, bool add) override;
  int GetDllPath(const Guid& clsid, TString<unsigned short>* path) override;

  // IQorFactory: the library's own factory
  int CreateInstance(const Guid& iid, void** out, IQorObject* outer) override;

  // IQorRegistrar
  int RegisterLibrary(bool add, const unsigned short* path, int target, const unsigned short* configDirectory) override;
  int AddFactory(bool add, const Guid& clsid, const unsigned short* path, const char* name) override;
  int AddAnalog(bool add, const Guid& category, const Guid& clsid, const char* name) override;
  void SetPersistent(bool persistent) override;
  bool IsPersistent() override;
  int LoadConfig() override;
  int UnloadAll() override;
  int SetConfigDirectory(const unsigned short* directory) override;

  IQorLibrary* LibraryFace() { return this; }
  IQorRegistrar* RegistrarFace() { return this; }
  IQorFactory* FactoryFace() { return this; }

  // The library configuration file (QorConfigFile.cpp).
  void LoadConfigLocked();  // LoadConfigFiles under the mutex "QorLibraryConfig"
  void LoadConfigFiles();
  void ParseConfigLine(const char* line);
  bool WriteFactoryLine(bool add, const Guid& clsid, const unsigned short* path, const char* name);
  bool WriteAnalogLine(bool add, const Guid& category, const Guid& clsid, const char* name);

  int Target() const { return m_target; }
  TString<unsigned short> ConfigDirectory() const;

 private:
  // A reference on the entry for guid; empty when there is none.
  QorEntryRef FindEntry(const Guid& guid) const;
  // A reference on the entry for guid, made and appended when absent; empty
  // when it could not be made.
  QorEntryRef FindOrAddEntry(const Guid& guid);
  // The first entry for guid, uncounted (list lock held); null when none.
  QorLibraryEntry* FindLocked(const Guid& guid) const;
  // Drops the list's references on entries, from the last to the first.
  static void ReleaseEntries(TArray<QorLibraryEntry*>& entries);
  // Loads the entry's library and asks it for its factory (load lock held).
  bool LoadEntryFactory(QorLibraryEntry* entry);
  bool ReadConfigFile(const TString<unsigned short>& path);
  bool OpenConfigForWrite(class TFile& file);
  template <typename Edit>
  bool RewriteConfig(Edit edit);

  const int m_target;
  TString<unsigned short> m_configDirectory;
  mutable platform::RwLock m_listLock;
  TArray<QorLibraryEntry*> m_entries;  // each holds the list's reference
  std::atomic<int> m_loadConfigCount{0};
  TArray<void*> m_listeners;
  ThreadMap m_persistent;  // values point to one-byte flags
  mutable CriticalSection m_loadLock;
  ErrorStrings* m_errors = nullptr;
};

// Process-wide state of the framework library.
// DLLAttach: the first attach creates the mutex "QorLibraryConfig" and the
// process-wide QorLibrary; the last detach releases both.
int QorAttach(int op);
// QCreateInstance of the process-wide library; -4 outside an attach.
int QorCreateInstance(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer);
// The process-wide error registry, made when none exists; counted.
ErrorStrings* AcquireErrorStrings();
