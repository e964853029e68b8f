/*
 * Gives scripts access to the settings of visual post effects by publishing a child object per
 * effect name under "posteffects". Refresh walks the handler's effects, at Init and on change
 * notices, and brings the children into line with the walk. A script call reaches Call with the
 * child as target; Call finds the container through the child's parent, creates an effect of that
 * name, loads the group's section into it, then reads or changes one setting. Filter messages skip
 * all that and go through the visual control to the group's windows. The entry list is shared
 * between Refresh and lookups under m_lock.
 */
#include "gui/visual/PostEffectSettings.h"

#include <algorithm>

#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "gui/visual/IVisualControl.h"
#include "gui/visual/VisualScript.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "zml/script/IScriptContainer.h"

namespace gui {

namespace {

using namespace visual_script;

// Also the answer when the container or the effect can't be had, and when an effect refuses the
// value given to Set.
constexpr char16_t kNotFound[] = u"The specified setting was not found.";
constexpr char16_t kRefused[] = u"Unable to send message; plugin returned an error.";

// Call treats a selector that is neither kSendFilterMessage nor kGet as a Set, so a new row in
// kMethods needs its own branch there.
enum Selector : int32_t { kGet, kSet, kSendFilterMessage };

struct Method {
  const char16_t* name;
  const char16_t* help;
  Selector selector;
};
constexpr Method kMethods[] = {
    {u"Get", u"/zimbrel/help/posteffects/Get", kGet},
    {u"Set", u"/zimbrel/help/posteffects/Set", kSet},
    {u"SendFilterMessage", u"/zimbrel/help/posteffects/SendFilterMessage", kSendFilterMessage},
};

// The face iid of the parent of object, counted; null when it has none or the parent lacks it.
template <class Face>
QorPtr<Face> ParentFace(IScriptObject* object, const Guid& iid) {
  IScriptObject* parent = nullptr;
  if (!object || !object->GetParent(&parent) || !parent) return QorPtr<Face>();
  // The pointer from GetParent carries a count, which held gives back on return.
  QorPtr<IScriptObject> held(parent);
  void* face = nullptr;
  if (parent->QueryInterface(iid, &face, true, nullptr) != kOk || !face) return QorPtr<Face>();
  return QorPtr<Face>(static_cast<Face*>(face));
}

// The parent answers IID_PostEffectSettings with its IExtensionHost face (see GetInterface), so
// the cast down must start from that same base. Detach hands the count on to the new pointer.
QorPtr<PostEffectSettings> ContainerOf(IScriptObject* child) {
  QorPtr<IExtensionHost> host = ParentFace<IExtensionHost>(child, IID_PostEffectSettings);
  return QorPtr<PostEffectSettings>(static_cast<PostEffectSettings*>(host.Detach()));
}

// The whole text read as a number by reader; false when anything is left over.
template <class Number, class Reader>
bool ReadWhole(const Text& text, Reader reader, Number* out) {
  // The reader's answer is compared with the text's length, so "12" passes but "12px" does not.
  return !text.IsEmpty() && reader(text, out) == text.Length();
}

// The caller doesn't know a setting's type, so the getters are tried in turn: string, double, then
// flag. The first that answers kOk decides the text; a double goes through "%lf", so 0.5 reads as
// 0.500000.
bool ValueOf(IVisualPostEffect* effect, const Text& setting, Text* out) {
  if (effect->GetString(setting.Chars(), out) == kOk) return true;
  double real = 0;
  if (effect->GetDouble(setting.Chars(), &real) == kOk) {
    *out = NumberText("%lf", real);
    return true;
  }
  int32_t flag = 0;
  if (effect->GetBool(setting.Chars(), &flag) != kOk) return false;
  *out = NumberText("%d", static_cast<int>(flag));
  return true;
}

// Tries the setters in the same order as ValueOf. Text that is no number, such as "on", can only
// be taken as a string; "1" may be taken as a string, a double or a flag, whichever the effect
// accepts first.
bool SetValue(IVisualPostEffect* effect, const Text& setting, const Text& value) {
  if (effect->SetString(setting.Chars(), value.Chars()) == kOk) return true;
  double real = 0;
  if (ReadWhole(value, [](const Text& t, double* o) { return ReadTextDouble(t, o); }, &real) &&
      effect->SetDouble(setting.Chars(), real) == kOk)
    return true;
  int32_t whole = 0;
  return ReadWhole(value, [](const Text& t, int32_t* o) { return ReadTextLong(t, o); }, &whole) &&
         effect->SetBool(setting.Chars(), whole) == kOk;
}

// The container's own parent has to supply the visual control. A group that isn't found is no
// script error: the call succeeds without a result, while a delivered message answers "sent".
int SendMethod(ScriptCallContext* context, IScriptObject* container) {
  Text group, message;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WW"), &group, &message) < 0) return kScriptBadArguments;
  QorPtr<IVisualControl> control = ParentFace<IVisualControl>(container, IID_VisualControl);
  if (!control) return Fail(context, kRefused);
  const int answer = control->SendFilterMessage(group.Chars(), message.Chars(), 0);
  if (answer == kErrNotFound) return kOk;  // no window of the group shows an effect
  if (answer < 0) return Fail(context, kRefused);
  SetResultText(context, u"sent");
  return kOk;
}

int Call(ScriptCallContext* context) {
  QorPtr<PostEffectSettings> container = ContainerOf(context->target);
  if (!container) return Fail(context, kNotFound);
  if (context->selector == kSendFilterMessage) return SendMethod(context, container->ScriptFace());
  Text group, setting, value;
  const int given = context->selector == kGet
                        ? UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WW"), &group, &setting)
                        : UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WWW"), &group, &setting, &value);
  if (given < 0) return kScriptBadArguments;
  Text name;
  context->target->GetName(name);
  QorPtr<IVisualPostEffect> effect = container->NewEffectNamed(name);
  if (!effect) return Fail(context, kNotFound);
  QorPtr<IPrefs> section = OpenEffectSection(group, effect.Get());
  // Loading first makes Get answer with the group's saved values, and lets Set change one setting
  // on top of them rather than on a new effect's defaults. Without a section the effect keeps its
  // initial values.
  if (section) effect->LoadSettings(section.Get());
  if (context->selector == kGet) {
    Text text;
    if (!ValueOf(effect.Get(), setting, &text)) return Fail(context, kNotFound);
    SetResultText(context, text);
    return kOk;
  }
  // A refused value returns here, before the section is written.
  if (!SetValue(effect.Get(), setting, value)) return Fail(context, kNotFound);
  if (section) effect->SaveSettings(section.Get());
  SetResultText(context, u"set");
  return kOk;
}

}  // namespace

// Group "main" and an effect whose "modulename" is "Blur" give "visuals/groups/main/Blur". The
// result is null for an empty group, a null or nameless effect, or a section that can't be opened,
// so callers must test it.
QorPtr<IPrefs> OpenEffectSection(const TString<unsigned short>& group, IVisualPostEffect* effect) {
  QorPtr<IPrefs> prefs;
  Text name;
  if (group.IsEmpty() || !effect || effect->GetString(W(u"modulename"), &name) != kOk || name.IsEmpty())
    return prefs;
  Text path(W(u"visuals/groups/"));
  path.Assign(group.Chars(), -1, false);
  path.Assign(W(u"/"), -1, false);
  path.Assign(name.Chars(), -1, false);
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk || !prefs ||
      prefs->OpenSection(path.Chars(), true) != kOk)
    prefs.Reset();
  return prefs;
}

PostEffectSettings::PostEffectSettings() = default;

// Listening ends first, so that no change notice runs Refresh on an object being torn down. The
// checks let an object be destroyed whose Init failed or never ran.
PostEffectSettings::~PostEffectSettings() {
  if (m_listening) m_handler->SetListener(this, false);
  if (m_script)
    if (auto* children = static_cast<IScriptContainer*>(m_script->QueryScriptInterface(IID_ScriptContainer)))
      children->RemoveAllChildren();
  m_entries.clear();
  ReleaseExtensions();
}

// Must run before any Refresh, which uses m_handler and m_script unchecked. The AddRef is needed
// because QorPtr takes over a count instead of adding one. Listening starts before the first walk,
// so a change between the two isn't missed; a refused listener doesn't fail Init.
bool PostEffectSettings::Init(IVisualHandler* handler) {
  handler->AddRef();
  m_handler = QorPtr<IVisualHandler>(handler);
  m_script = AggregateScriptObject(this);
  if (!m_script) return false;
  m_script->SetName(Text(W(u"posteffects")));
  m_script->AddClassName(Text(W(u"PostEffect Settings")));
  m_script->SetVersion(kScriptVersion1);
  m_listening = m_handler->SetListener(this, true) == kOk;
  Refresh();
  return true;
}

void* PostEffectSettings::GetInterface(const Guid& iid) {
  return iid == IID_PostEffectSettings ? static_cast<IExtensionHost*>(this) : nullptr;
}

void PostEffectSettings::OnVisualsChanged() { Refresh(); }

// The lock covers only the lookup. The class ID is copied out so that the effect is created with
// the lock released and its creation code can't hold up or re-enter Refresh.
QorPtr<IVisualPostEffect> PostEffectSettings::NewEffectNamed(const TString<unsigned short>& name) {
  Guid clsid{};
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto at = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == name; });
    if (at == m_entries.end()) return QorPtr<IVisualPostEffect>();
    clsid = at->clsid;
  }
  QorPtr<IVisualPostEffect> effect;
  if (QorClient::CreateInstance(clsid, IID_VisualPostEffect, effect.Out(), nullptr) != kOk) effect.Reset();
  return effect;
}

// Matches a new walk against the old list. If A and B were listed and the walk gives B and C, A's
// child is removed, B's stays untouched and C gets a new one.
void PostEffectSettings::Refresh() {
  std::lock_guard<std::mutex> guard(m_lock);
  auto* children = static_cast<IScriptContainer*>(m_script->QueryScriptInterface(IID_ScriptContainer));
  if (!children) return;
  // The category walked again; a class listed already keeps its object (and what was set on it).
  std::vector<Entry> walked;
  IVisualPostEffect* effect = nullptr;
  Guid clsid{};
  // The walk starts from a null effect, passes the last answer back in as its position, and ends
  // when the effect comes back null.
  for (m_handler->GetNextPostEffect(&effect, &clsid); effect; m_handler->GetNextPostEffect(&effect, &clsid)) {
    if (std::any_of(walked.begin(), walked.end(), [&](const Entry& e) { return e.clsid == clsid; })) continue;
    auto kept = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.clsid == clsid; });
    if (kept != m_entries.end()) {
      walked.push_back(*kept);
      continue;
    }
    Entry entry{clsid, QorPtr<IVisualPostEffect>(effect), Text()};
    // The walk's pointer is borrowed; this count is the one the entry's QorPtr releases.
    effect->AddRef();
    effect->GetString(W(u"modulename"), &entry.name);
    walked.push_back(entry);
  }
  // Children follow names, not classes: if another class takes over a name, the child stays and
  // NewEffectNamed finds the new class through the list.
  auto named = [](const std::vector<Entry>& list, const Text& name) {
    return std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
  };
  for (const Entry& gone : m_entries)
    if (!named(walked, gone.name)) children->RemoveChild(gone.name);
  for (size_t i = 0; i < walked.size(); ++i) {
    const Text& name = walked[i].name;
    // Of several effects sharing a name only the first gets a child, matching NewEffectNamed,
    // which also takes the first.
    const bool earlier = std::any_of(walked.begin(), walked.begin() + static_cast<std::ptrdiff_t>(i),
                                     [&](const Entry& e) { return e.name == name; });
    if (name.IsEmpty() || earlier || named(m_entries, name)) continue;
    if (QorPtr<IScriptObject> child = NewChild(name)) children->AddChild(child.Get());
  }
  // Swapped last because both loops above compare with the old list.
  m_entries.swap(walked);
}

// Builds a plain script object whose methods all lead to Call, told apart by selector. Its name is
// the key Call later looks the effect up by, so it must equal the entry's name exactly.
QorPtr<IScriptObject> PostEffectSettings::NewChild(const TString<unsigned short>& name) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptObject, &made, nullptr) != kOk || !made)
    return QorPtr<IScriptObject>();
  QorPtr<IScriptObject> child(static_cast<IScriptObject*>(made));
  auto* methods = static_cast<IScriptContainer*>(child->QueryScriptInterface(IID_ScriptContainer));
  if (!methods) return QorPtr<IScriptObject>();
  Text className(name);
  className.Assign(W(u" control interface"), -1, false);
  child->SetName(name);
  child->AddClassName(className);
  child->SetVersion(kScriptVersion1);
  for (const Method& m : kMethods)
    methods->RegisterMethod(Text(W(m.name)), Text(W(m.help)), true, &Call, child.Get(), 0, m.selector);
  return child;
}

}  // namespace gui
