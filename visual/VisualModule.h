// VisualModule: one loaded visual: a first-version module of a library, or one component visual
// class of it. It keeps the library loaded (plainly for a first-version module, attached for a
// component visual), the renderers (one per player shown), the display name, and the state the
// handler's list keeps (marked for unloading, the number of live instances).
//
// Threading: the handler's list lock guards `marked` and `useCount`; the module's own lock the
// display name, the renderer list and the crash reports. The disabled flag is atomic: it is set
// once, by the thread whose call faulted, and read by every renderer before it calls the plug-in.
//
// Ownership: counted (the handler's list holds one reference, each instance one); the renderers are
// counted by the module and by the instances that use them, and never outlive the module.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/Guid.h"
#include "framework/foundation/RefCount.h"
#include "framework/foundation/TString.h"
#include "visual/IVisAudioStore.h"
#include "visual/PluginLibrary.h"

class IPlayer;

namespace visual {

class VisualHandler;
class VisualRenderer;

enum class ModuleKind { kFirstVersion, kComponent };

class VisualModule {
 public:
  VisualModule(VisualHandler* handler, IVisAudioStore* store, const std::string& path, ModuleKind kind,
               const Guid& clsid);
  VisualModule(const VisualModule&) = delete;
  VisualModule& operator=(const VisualModule&) = delete;

  void AddRef() { m_refs.Add(); }
  void Release();

  const std::string& Path() const { return m_path; }
  ModuleKind Kind() const { return m_kind; }
  bool IsFirstVersion() const { return m_kind == ModuleKind::kFirstVersion; }
  const Guid& ClassId() const { return m_clsid; }
  PluginLibrary& Library() { return m_library; }
  VisualHandler* Handler() const { return m_handler; }
  IVisAudioStore* Store() const { return m_store; }

  TString<unsigned short> DisplayName();
  void SetDisplayName(const TString<unsigned short>& name);
  bool Disabled() const { return m_disabled.load(std::memory_order_acquire); }

  // Runs call(context), a call into the plug-in, inside the crash guard. A fault disables the module
  // and is reported once, naming the module (the library's path for "query"); true when the call
  // returned.
  bool Guarded(const char* step, void (*call)(void*), void* context);

  // The renderer that shows player, counted for the caller: a renderer without a player yet, or the
  // one that already shows it, or a new one (bound first); null when a new one cannot be bound.
  VisualRenderer* RendererFor(IPlayer* player);
  // Takes over the renderer a load bound to recognise the module.
  void AdoptRenderer(VisualRenderer* renderer);
  // Unloading: every renderer, newest first, lets its plug-in go; then the module drops them. The
  // library stays loaded until the module's last reference goes or Library().Unload().
  void UnbindAll();

  uint32_t id = 0;           // from the handler's counter, once listed
  uint32_t version = 0;      // the record's version word (0 for a component visual)
  uint32_t recordFlags = 0;  // the record's flags (VIS_FLAG_...)
  uint8_t flags[3] = {};     // GetModuleFlag's bytes 1 to 3: nothing sets them
  bool marked = false;       // under the handler's list lock
  int32_t useCount = 0;      // under the handler's list lock

 private:
  ~VisualModule();

  RefCount m_refs{1};
  VisualHandler* const m_handler;
  IVisAudioStore* const m_store;  // counted
  const std::string m_path;
  const ModuleKind m_kind;
  const Guid m_clsid;
  PluginLibrary m_library;
  std::atomic<bool> m_disabled{false};
  CriticalSection m_lock;
  TString<unsigned short> m_name;
  std::vector<VisualRenderer*> m_renderers;  // counted, oldest first
};

}  // namespace visual
