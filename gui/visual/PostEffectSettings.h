// PostEffectSettings: the script container "posteffects" of :zimbrel.visuals (class name
// "PostEffect Settings"). It holds one effect object per class of the post-effect category and one
// child per effect, named by the effect's "modulename" (class name "<name> control interface"),
// with the methods
//
//   Get("WW" group, setting)           the value: a text, else a real ("%lf"), else a flag ("%d")
//   Set("WWW" group, setting, value)   a text, else a real (decimal, or hexadecimal after "0x"),
//                                      else a flag; saved into the group's section; "set"
//   SendFilterMessage("WW" group, message)   to every effect of the group's windows; "sent"
//
// Get and Set work on a new effect of the child's class that has loaded the group's settings from
// "visuals/groups/<group>/<modulename>", so they read and change what the group's windows load,
// and a group that saved nothing reads the defaults rather than what another group set last. A
// setting the effect does not have answers "The specified setting was not found." (-4); a filter
// message an effect refuses answers "Unable to send message; plugin returned an error." (-4), and
// one for a group without windows answers nothing. Bad arguments answer -3.
//
// The children follow the category: the container listens to the visual handler and walks the
// category again whenever the handler says the framework's classes changed.
//
// Threading: script methods on the GUI thread; the handler's notice may come on any thread. The
// container's lock guards its effects and children; no effect is called under it.
//
// Ownership: made and counted by the visual control, whose script object holds the container's
// as its child. Each child's methods find the container through their parent, counted for the
// call, so a child a script kept after the container let it go answers an error instead of calling
// into nothing.
#pragma once

#include <mutex>
#include <vector>

#include "framework/IExtensionHost.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/Guid.h"
#include "framework/foundation/TString.h"
#include "visual/IVisualHandler.h"

class IPrefs;
class IScriptObject;
struct ScriptCallContext;

namespace gui {

// {BDF0E597-3FAC-4E50-9898-655A0D99F6FF}: the container's own face (answered to its methods only).
inline constexpr Guid IID_PostEffectSettings = {
    0xBDF0E597, 0x3FAC, 0x4E50, {0x98, 0x98, 0x65, 0x5A, 0x0D, 0x99, 0xF6, 0xFF}};

// The section of an effect's settings for a group, "visuals/groups/<group>/<modulename>" (made when
// absent); null without a group, without a module name or when the settings cannot be opened.
QorPtr<IPrefs> OpenEffectSection(const TString<unsigned short>& group, IVisualPostEffect* effect);

class PostEffectSettings final : public ExtensionHostObject<PostEffectSettings, IExtensionHost, OwnExtension>,
                                 public IVisualHandlerListener {
 public:
  PostEffectSettings();
  ~PostEffectSettings();

  // Makes the script object "posteffects", listens to the handler and fills the children; false
  // when the script object cannot be made.
  bool Init(IVisualHandler* handler);
  IScriptObject* ScriptFace() const { return m_script; }

  void* GetInterface(const Guid& iid) override;
  void OnVisualsChanged() override;

  // A new effect of the class the child of that name stands for, counted; null when there is none.
  QorPtr<IVisualPostEffect> NewEffectNamed(const TString<unsigned short>& name);

 private:
  struct Entry {
    Guid clsid;
    QorPtr<IVisualPostEffect> effect;
    TString<unsigned short> name;
  };

  void Refresh();
  static QorPtr<IScriptObject> NewChild(const TString<unsigned short>& name);

  QorPtr<IVisualHandler> m_handler;
  std::mutex m_lock;
  std::vector<Entry> m_entries;  // in category order; one per class
  IScriptObject* m_script = nullptr;  // the aggregated script object, held by the host
  bool m_listening = false;
};

}  // namespace gui
