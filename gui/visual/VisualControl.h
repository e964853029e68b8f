// VisualControl: the visual groups of the user interface (gui/visual/IVisualControl.h) and the
// script object "visuals" under the root object (:zimbrel.visuals), with the methods
//
//   GetVisualList()                      every module ID ("%u")
//   GetVisualInfoList()                  {id, name, author, version ("%g")} of every module
//   GetVisualInfo("U" module ID)         the same for one; "Invalid ID" (-4) when none is made
//   LoadVisual("W" path pattern)         IVisualHandler::LoadModules
//   UnloadVisual("W" module ID or library path)   the module goes with its last instance, or the
//                                        library's modules go; "Invalid ID" (-4) when unknown
//   GetPostEffectList()                  {name, description, factoryID} of every post effect
//   RegisterGroupChangeCallback("WWw" group filter, script, object)   "registered"
//   UnregisterGroupChangeCallback("Ww" group filter, object)          "unregistered"
//       a registered script runs on its object (default: the caller's) whenever a window joins or
//       leaves a group whose name equals the filter (with regard to case; an empty filter: any),
//       with params {group name, {name: group, what: "add" or "remove"}}
//   GroupNextVisual("W" group), GroupPrevVisual("W"), GroupSetVisual("WU" group, module ID)
//   GroupIsPostEffectEnabled("WM" group, class ID)        "true" or "false"
//   GroupEnablePostEffect("WMB" group, class ID, enable)  "enabled" or "disabled";
//                                        "Invalid Factory ID for post effect" (-4) when not made
//   LaunchFullScreenVis, GetDeviceList, SetDisplayDevice  (visual/IFullScreenVis.h)
//
// and the child container "posteffects" (gui/visual/PostEffectSettings.h).
//
// Bad arguments answer -3 ("Invalid Parameters. See Help()").
//
// A group's visual is kept by its display name. A first-version module is named only once it has
// been started, so the name is asked of an instance attached to a window's player when the handler
// does not know it yet, and a saved name is looked up the same way.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "framework/IExtensionHost.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/ScriptCallbackList.h"
#include "gui/visual/IVisualControl.h"

class IFullScreenVis;
class IPrefs;
class IScriptObject;
class IVisualHandler;

namespace gui {

class PostEffectSettings;

class VisualControl final
    : public ExtensionHostObject<VisualControl, IVisualControl, IExtensionHost, OwnExtension> {
 public:
  VisualControl();
  ~VisualControl();

  // The handler, the settings section and the script object; false when the handler is missing.
  bool Init();
  // The control of the process, counted for the caller: made at the first request and shared
  // while anyone holds it (the application, the windows of the groups), so every window joins the
  // same groups. Null when it cannot be made. Taken and let go on the GUI thread.
  static QorPtr<IVisualControl> Shared();

  void* GetInterface(const Guid& iid) override;

  // IVisualHandler::LoadModules(path); true when that answers 0 or more (the add-files worker
  // hands every ".zvp" file here).
  bool AddVisualFile(const unsigned short* path);

  int GetGroupNames(StringArray<unsigned short>* out) override;
  int GroupNextVisual(const unsigned short* group) override;
  int GroupPrevVisual(const unsigned short* group) override;
  int GroupSetVisual(const unsigned short* group, uint32_t moduleId) override;
  int GroupEnablePostEffect(const unsigned short* group, Guid clsid, bool enable) override;
  bool GroupIsPostEffectEnabled(const unsigned short* group, const Guid& clsid) override;
  int SendFilterMessage(const unsigned short* group, const unsigned short* message, int32_t value) override;
  int SetGroupListener(IVisualGroupListener* listener, bool add) override;
  void AddWindow(IVisualGroupWindow* window, const unsigned short* group) override;
  void RemoveWindow(IVisualGroupWindow* window, const unsigned short* group) override;

  IVisualHandler* Handler() const { return m_handler.Get(); }
  // The scripts told of group changes, by group filter.
  ScriptCallbackList& Callbacks() { return m_callbacks; }

 private:
  struct Effect {
    Guid clsid;
    QorPtr<IVisualPostEffect> effect;
  };
  struct Group {
    TString<unsigned short> name;
    std::vector<IVisualGroupWindow*> windows;
    std::vector<Effect> effects;  // in enabling order; one object per class for the whole group
    uint32_t module = 0;
  };

  Group* Find(const unsigned short* name);
  // Under the group lock. Remove answers whether the leave is announced (the group exists).
  void Add(IVisualGroupWindow* window, const unsigned short* name);
  bool Remove(IVisualGroupWindow* window, const unsigned short* name);
  void Restore(Group* group, IVisualGroupWindow* window);
  void Save(const Group& group, IVisualGroupWindow* window);
  void SwitchAll(Group* group, uint32_t module);
  int Enable(Group* group, const Guid& clsid, bool enable);
  void Announce(const unsigned short* name, bool added);
  // Runs work on the named group, made for the call (from the saved settings) when none exists
  // and saved and taken down again afterwards.
  template <class Work>
  auto OnGroup(const unsigned short* name, Work work);

  uint32_t ModuleNamed(const TString<unsigned short>& name, IPlayer* player);
  TString<unsigned short> NameOf(uint32_t module, IPlayer* player);
  QorPtr<IPrefs> GroupSection(const unsigned short* name);

  QorPtr<IVisualHandler> m_handler;
  std::mutex m_groupLock;
  std::vector<std::unique_ptr<Group>> m_groups;  // in creation order
  std::mutex m_listenerLock;
  std::vector<IVisualGroupListener*> m_listeners;
  QorPtr<IFullScreenVis> m_fullScreen;
  QorPtr<IPrefs> m_section;  // "zimbrel/gui/visualcontrol"; null when it cannot be opened
  QorPtr<PostEffectSettings> m_postEffects;
  ScriptCallbackList m_callbacks;
  IScriptObject* m_script = nullptr;  // the aggregated script object, held by the host
};

}  // namespace gui
