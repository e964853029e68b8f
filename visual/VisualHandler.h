// VisualHandler: the process's visual host (IVisualHandler.h): the module list, the shared audio
// store, the ID counter that module IDs and instance keys both come from (so no two are equal and
// none is used twice), the handler's listeners and the crash reports.
//
// Loading one file (LoadModule):
//   1. the path is made absolute against the current directory (which nothing changes);
//   2. the library is loaded plainly (a file whose QueryModule faulted before is not loaded again);
//   3. a library already loaded as a first-version module only loses its mark: -6;
//   4. a library exporting QueryModule whose record is of this interface version becomes a
//      first-version module;
//   5. the library is registered with the framework's registrar, and every member of the category of
//      component visuals it serves that is not loaded yet becomes a component visual (last member
//      first), each with an attached load of its own; members loaded already lose their mark;
//   6. 0 when a module was added; else -6 when members were loaded already; else the load's answer
//      (0 for a library without visuals).
//
// Threading: see IVisualHandler.h. The module-list lock is held by loading, look-ups, creation and
// unloading; it is taken before a module's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/IQorLibrary.h"
#include "framework/foundation/CriticalSection.h"
#include "visual/IVisualHandler.h"
#include "visual/store/VisAudioStore.h"

namespace visual {

class VisualModule;

class VisualHandler final : public IVisualHandler {
 public:
  // The library's handler, made at the first call; null when it cannot be made.
  static VisualHandler* Instance();
  // The library's last detach: the handler goes with every module.
  static void DestroyInstance();

  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override;
  int Release() override;

  int32_t GetModuleCount() override;
  uint32_t GetNextModuleId(uint32_t id) override;
  uint32_t GetPrevModuleId(uint32_t id) override;
  int32_t GetModuleFlag(uint32_t id, int32_t index) override;
  int CreateInstanceById(uint32_t id, IVisualInstance** out) override;
  int CreateInstanceByName(const unsigned short* name, IVisualInstance** out) override;
  int LoadModules(const unsigned short* pattern) override;
  int LoadAllModules(int32_t unused) override;
  int UnloadModuleById(uint32_t id) override;
  int UnloadModuleByPath(const unsigned short* path) override;
  int UnloadUnused() override;
  int GetAudioStore(IVisAudioStore** out) override;
  int GetNextPostEffect(IVisualPostEffect** effect, Guid* clsid) override;
  int SetListener(IVisualHandlerListener* listener, bool add) override;
  int UnloadModules(bool force) override;

  IVisAudioStore* Store() { return m_store; }
  // The settings file of first-version modules, and the making of its folder before they open it.
  const std::string& SettingsFile() const { return m_settingsFile; }
  void PrepareSettingsFolder();
  // "Visual '<name>' crashed! (in <step>)" on the GUI object's status line; dropped without one.
  void ReportCrash(const std::string& name, const char* step);
  // An instance of the module went; a marked module goes with its last one.
  void ReleaseUse(VisualModule* module);
  void MarkForUnload(VisualModule* module);

 private:
  // The face the handler registers with the framework's registry of classes.
  class RegistryListener final : public IVisualHandlerListener {
   public:
    explicit RegistryListener(VisualHandler* owner) : m_owner(owner) {}
    void OnVisualsChanged() override { m_owner->TellListeners(); }

   private:
    VisualHandler* m_owner;
  };

  VisualHandler();
  ~VisualHandler();

  uint32_t NextId();
  void TellListeners();
  // Under the list lock.
  // What the loads of one LoadModules gave: whether any added a module, the last failure.
  struct LoadAnswers {
    bool added = false;
    int failure = 0;
  };
  int LoadModule(const std::string& path, bool* added);
  bool AddFirstVersion(VisualModule* module);
  // The component visuals of the library not loaded yet; those loaded lose their mark.
  int AddComponents(const std::string& path, bool* loadedBefore);
  VisualModule* Find(uint32_t id);
  size_t IndexOf(uint32_t id);
  bool Usable(const VisualModule* module) const;
  int NewInstance(VisualModule* module, IVisualInstance** out);
  void Unload(size_t index);
  VisualModule* LoadedAs(const std::string& path, const Guid& clsid);
  void LoadMatching(const std::string& folder, const TString<unsigned short>& name, LoadAnswers* answers);

  IQorLibrary* m_library = nullptr;
  VisAudioStore* m_store;
  RegistryListener m_registryListener{this};
  std::string m_settingsFile;
  CriticalSection m_idLock;
  uint32_t m_nextId = 1;
  CriticalSection m_listLock;
  std::vector<VisualModule*> m_modules;     // counted, in load order
  std::vector<std::string> m_faultedFiles;  // files whose QueryModule faulted
  CriticalSection m_listenerLock;
  std::vector<IVisualHandlerListener*> m_listeners;
};

}  // namespace visual
