/*
 * Keeps named groups of windows showing the same visual with the same post effects, and offers
 * that control to native callers and to scripts. A script call arrives in Call, which finds the
 * control behind the called object and sends the selector on to a handler query or a group
 * operation. Group operations run under m_groupLock; one on a group without windows builds it from
 * its saved section, works on it, saves it and takes it down. The first window to join restores
 * the saved state, and the last to leave writes it. Joins and leaves are announced to listeners
 * and scripts once that lock is free.
 */
#include "gui/visual/VisualControl.h"

#include <algorithm>
#include <cstdio>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "gui/visual/PostEffectSettings.h"
#include "gui/visual/VisualScript.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "visual/IFullScreenVis.h"
#include "visual/IVisualHandler.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

using namespace visual_script;

constexpr char16_t kSectionPath[] = u"zimbrel/gui/visualcontrol";
constexpr char16_t kVisualName[] = u"VisualName";
constexpr char16_t kPostEffects[] = u"PostEffects";

// A null name counts as the empty one, so a group added under null is found again under "".
// ModuleNamed compares visual names with it too.
bool SameGroup(const unsigned short* a, const unsigned short* b) {
  return CompareTextW(a ? a : W(u""), b ? b : W(u""), false, -1) == 0;
}

QorPtr<IPrefs> OpenPrefs(const Text& path) {
  QorPtr<IPrefs> prefs;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk || !prefs ||
      prefs->OpenSection(path.Chars(), true) != kOk)
    return QorPtr<IPrefs>();
  return prefs;
}

// ID 0 means no module and gives null without asking the handler. On failure the pointer is reset,
// so callers need to test just the pointer.
QorPtr<IVisualInstance> InstanceOf(IVisualHandler* handler, uint32_t module) {
  QorPtr<IVisualInstance> instance;
  if (!module || handler->CreateInstanceById(module, reinterpret_cast<IVisualInstance**>(instance.Out())) != kOk)
    instance.Reset();
  return instance;
}

// The script methods.

enum Selector : int32_t {
  kGetVisualList,
  kGetVisualInfoList,
  kGetVisualInfo,
  kLoadVisual,
  kUnloadVisual,
  kGroupNextVisual,
  kGroupPrevVisual,
  kGroupSetVisual,
  kGroupIsPostEffectEnabled,
  kGroupEnablePostEffect,
  kGetPostEffectList,
  kRegisterGroupChangeCallback,
  kUnregisterGroupChangeCallback,
};

// A row of the script method table. Init registers it with its selector, which comes back in the
// call context and picks the case in Call or GroupMethod. A new method needs an enum value, a row
// and a case; without the case the call ends in kErrNotFound.
struct Method {
  const char16_t* name;
  const char16_t* help;
  Selector selector;
};
constexpr Method kMethods[] = {
    {u"GetVisualList", u"/zimbrel/help/visuals/GetVisualList", kGetVisualList},
    {u"GetVisualInfoList", u"/zimbrel/help/visuals/GetVisualInfoList", kGetVisualInfoList},
    {u"GetVisualInfo", u"/zimbrel/help/visuals/GetVisualInfo", kGetVisualInfo},
    {u"LoadVisual", u"/zimbrel/help/visuals/LoadVisual", kLoadVisual},
    {u"UnloadVisual", u"/zimbrel/help/visuals/UnloadVisual", kUnloadVisual},
    {u"GroupNextVisual", u"/zimbrel/help/visuals/GroupNextVisual", kGroupNextVisual},
    {u"GroupPrevVisual", u"/zimbrel/help/visuals/GroupPrevVisual", kGroupPrevVisual},
    {u"GroupSetVisual", u"/zimbrel/help/visuals/GroupSetVisual", kGroupSetVisual},
    {u"GroupIsPostEffectEnabled", u"/zimbrel/help/visuals/GroupIsPostEffectEnabled", kGroupIsPostEffectEnabled},
    {u"GroupEnablePostEffect", u"/zimbrel/help/visuals/GroupEnablePostEffect", kGroupEnablePostEffect},
    {u"GetPostEffectList", u"/zimbrel/help/visuals/GetPostEffectList", kGetPostEffectList},
    {u"RegisterGroupChangeCallback", u"/zimbrel/help/visuals/RegisterGroupChangeCallback",
     kRegisterGroupChangeCallback},
    {u"UnregisterGroupChangeCallback", u"/zimbrel/help/visuals/UnregisterGroupChangeCallback",
     kUnregisterGroupChangeCallback},
};

constexpr char16_t kInvalidId[] = u"Invalid ID";

// GetInterface hands out an IVisualControl pointer as void*, so the cast back has to pass through
// IVisualControl before it reaches VisualControl. With several base classes, a direct cast from
// void* could give a wrong address.
QorPtr<VisualControl> CalledControl(const ScriptCallContext* context) {
  void* face = nullptr;
  if (!context->target || context->target->QueryInterface(IID_VisualControl, &face, true, nullptr) != kOk || !face)
    return QorPtr<VisualControl>();
  return QorPtr<VisualControl>(static_cast<VisualControl*>(static_cast<IVisualControl*>(face)));
}

// A new element of the call's result array; null when none can be added.
IScriptObject* NewElement(const ScriptCallContext* context) {
  IScriptData* result = ResultOf(context);
  return result ? result->AddElement() : nullptr;
}

// The mark is ORed into those already set, so earlier marks on the value survive. A value without
// script data is left alone.
void MarkOutside(IScriptObject* value) {
  if (IScriptData* data = DataOf(value)) data->SetMarks(data->GetMarks() | kScriptMarkOutside);
}

// id, name, author and version of a module, from a temporary instance; false when none is made.
// The name and author come from the plug-in, so they are outside text.
bool DescribeVisual(IVisualHandler* handler, uint32_t id, IScriptObject* into) {
  QorPtr<IVisualInstance> instance = InstanceOf(handler, id);
  if (!instance) return false;
  Text name, author;
  instance->GetName(&name);
  instance->GetAuthor(&author);
  if (!SetMember(into, u"id", NumberText("%u", id)) || !SetMember(into, u"name", name) ||
      !SetMember(into, u"author", author) || !SetMember(into, u"version", NumberText("%g", instance->GetVersion())))
    return false;
  // The members are marked after SetMember has made them, because GetMember looks up the stored
  // values.
  MarkOutside(DataOf(into)->GetMember(Text(W(u"name"))));
  MarkOutside(DataOf(into)->GetMember(Text(W(u"author"))));
  return true;
}

// Serves both list methods: plain ID texts, or described objects. The walk starts from ID 0 and
// ends when the handler answers 0.
int VisualListMethod(ScriptCallContext* context, IVisualHandler* handler, bool described) {
  if (!NoArguments(context)) return kScriptBadArguments;
  for (uint32_t id = handler->GetNextModuleId(0); id; id = handler->GetNextModuleId(id)) {
    IScriptObject* element = NewElement(context);
    if (!element) break;
    if (!described) {
      DataOf(element)->SetText(NumberText("%u", id));
      MarkOutside(element);
    } else if (!DescribeVisual(handler, id, element)) {
      // The element was appended before the module could be described, so on failure that last
      // element is taken off again. With modules 1, 2 and 3 where 2 cannot be made, the script
      // gets entries for 1 and 3.
      IScriptData* result = ResultOf(context);
      result->RemoveElement(result->GetCount() - 1);
    }
  }
  return kOk;
}

int VisualInfoMethod(ScriptCallContext* context, IVisualHandler* handler) {
  uint32_t id = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("U"), &id) < 0) return kScriptBadArguments;
  if (!context->result || !DescribeVisual(handler, id, context->result)) return Fail(context, kInvalidId);
  return kOk;
}

int LoadVisualMethod(ScriptCallContext* context, IVisualHandler* handler) {
  Text pattern;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &pattern) < 0) return kScriptBadArguments;
  handler->LoadModules(pattern.Chars());
  return kOk;
}

// A module ID (decimal, or hexadecimal after "0x") marks that module to go with its last instance;
// any other text names a plug-in library whose modules go.
int UnloadVisualMethod(ScriptCallContext* context, IVisualHandler* handler) {
  Text text;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &text) < 0) return kScriptBadArguments;
  uint32_t id = 0;
  // The text is an ID when the number read covers its whole length. "12" is module 12, while
  // "12.dll" yields 2 characters of 6 and is taken as a library path. An empty text skips this
  // test and goes to the path branch.
  if (!text.IsEmpty() && ReadTextUnsigned(text, &id) == text.Length()) {
    // A temporary instance is the way to reach the module's mark. ID 0, or one the handler cannot
    // make, answers "Invalid ID".
    QorPtr<IVisualInstance> instance = InstanceOf(handler, id);
    if (!instance || instance->MarkModuleForUnload() != kOk) return Fail(context, kInvalidId);
    return kOk;
  }
  if (handler->UnloadModuleByPath(text.Chars()) < 0) return Fail(context, kInvalidId);
  return kOk;
}

int PostEffectListMethod(ScriptCallContext* context, IVisualHandler* handler) {
  if (!NoArguments(context)) return kScriptBadArguments;
  IVisualPostEffect* effect = nullptr;
  Guid clsid{};
  // The current effect is passed back in to get the next one, and a null effect ends the walk.
  // After a full walk nothing is held here, but an early break still holds the current effect and
  // has to release it.
  for (handler->GetNextPostEffect(&effect, &clsid); effect; handler->GetNextPostEffect(&effect, &clsid)) {
    Text name, description;
    effect->GetString(W(u"modulename"), &name);
    effect->GetString(W(u"moduledescription"), &description);
    IScriptObject* element = NewElement(context);
    if (!element || !SetMember(element, u"name", name) || !SetMember(element, u"description", description) ||
        !SetMember(element, u"factoryID", Text(clsid.ToStringA()))) {
      effect->Release();
      break;
    }
  }
  return kOk;
}

// An error from reading the arguments goes back to the script unchanged. Removal matches on the
// event filter and the object; the script text plays no part in it.
int CallbackMethod(ScriptCallContext* context, VisualControl* self, bool add) {
  ScriptCallbackArguments arguments;
  const int read = ReadScriptCallbackArguments(context, add, &arguments);
  if (read != kOk) return read;
  if (add)
    self->Callbacks().Add(arguments.event, arguments.object, arguments.script, arguments.engine);
  else
    self->Callbacks().Remove(arguments.event, arguments.object);
  SetResultText(context, add ? u"registered" : u"unregistered");
  return kOk;
}

// Handles the selectors that Call does not name itself. A selector unknown here too answers
// kErrNotFound.
int GroupMethod(ScriptCallContext* context, VisualControl* self) {
  Text group;
  switch (context->selector) {
    case kGroupNextVisual:
    case kGroupPrevVisual:
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &group) < 0) return kScriptBadArguments;
      return context->selector == kGroupNextVisual ? self->GroupNextVisual(group.Chars())
                                                   : self->GroupPrevVisual(group.Chars());
    case kGroupSetVisual: {
      uint32_t id = 0;
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WU"), &group, &id) < 0) return kScriptBadArguments;
      // An ID that cannot be made still answers success: GroupSetVisual then leaves the group as
      // it was.
      return self->GroupSetVisual(group.Chars(), id);
    }
    case kGroupIsPostEffectEnabled: {
      Guid clsid{};
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WM"), &group, &clsid) < 0) return kScriptBadArguments;
      SetResultText(context, self->GroupIsPostEffectEnabled(group.Chars(), clsid) ? u"true" : u"false");
      return kOk;
    }
    case kGroupEnablePostEffect: {
      Guid clsid{};
      bool enable = false;
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WMB"), &group, &clsid, &enable) < 0)
        return kScriptBadArguments;
      if (self->GroupEnablePostEffect(group.Chars(), clsid, enable) < 0)
        return Fail(context, u"Invalid Factory ID for post effect");
      SetResultText(context, enable ? u"enabled" : u"disabled");
      return kOk;
    }
  }
  return kErrNotFound;
}

int Call(ScriptCallContext* context) {
  // The counted pointer keeps the control alive for the whole call, even if the script drops the
  // last other reference meanwhile. The plain handler pointer below relies on that.
  QorPtr<VisualControl> self = CalledControl(context);
  if (!self) return kErrNotFound;
  IVisualHandler* handler = self->Handler();
  switch (context->selector) {
    case kGetVisualList:
      return VisualListMethod(context, handler, false);
    case kGetVisualInfoList:
      return VisualListMethod(context, handler, true);
    case kGetVisualInfo:
      return VisualInfoMethod(context, handler);
    case kLoadVisual:
      return LoadVisualMethod(context, handler);
    case kUnloadVisual:
      return UnloadVisualMethod(context, handler);
    case kGetPostEffectList:
      return PostEffectListMethod(context, handler);
    case kRegisterGroupChangeCallback:
    case kUnregisterGroupChangeCallback:
      return CallbackMethod(context, self.Get(), context->selector == kRegisterGroupChangeCallback);
    default:
      return GroupMethod(context, self.Get());
  }
}

std::mutex g_sharedLock;
VisualControl* g_shared = nullptr;  // not counted: cleared by its destructor

}  // namespace

// The lookup and the making happen under one lock, so two callers cannot each make a control. Init
// runs with that lock held, so nothing it calls may ask for Shared or destroy a VisualControl on
// the same thread: the mutex is not recursive.
QorPtr<IVisualControl> VisualControl::Shared() {
  VisualControl* refused = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_sharedLock);
    if (g_shared) {
      g_shared->AddRef();
      return QorPtr<IVisualControl>(static_cast<IVisualControl*>(g_shared));
    }
    auto* control = new (std::nothrow) VisualControl;
    if (!control) return QorPtr<IVisualControl>();
    control->AddRef();
    // The pointer is published after Init succeeds, so no caller is handed a half-built control.
    if (control->Init()) {
      g_shared = control;
      return QorPtr<IVisualControl>(static_cast<IVisualControl*>(control));
    }
    refused = control;
  }
  // Released outside the lock: the destructor takes it.
  refused->Release();
  return QorPtr<IVisualControl>();
}

VisualControl::VisualControl() = default;

VisualControl::~VisualControl() {
  {
    std::lock_guard<std::mutex> guard(g_sharedLock);
    // A control whose Init failed was never published, so the comparison keeps it from clearing
    // another control's entry.
    if (g_shared == this) g_shared = nullptr;
  }
  m_fullScreen.Reset();
  m_section.Reset();
  // Windows still in a group are told to drop its effects while m_groups still holds the effect
  // objects. No group is saved here; that happens in Remove.
  for (auto& group : m_groups)
    for (Effect& effect : group->effects)
      for (IVisualGroupWindow* window : group->windows) window->SetPostEffect(effect.clsid, nullptr);
  m_groups.clear();
  m_postEffects.Reset();
  ReleaseExtensions();
  m_handler.Reset();
}

// Only a missing handler makes this fail. Without a settings section, groups are neither restored
// nor saved; without a script object, the native interface still works.
bool VisualControl::Init() {
  if (QorClient::CreateInstance(CLSID_VisualHandler, IID_VisualHandler, m_handler.Out(), nullptr) != kOk || !m_handler)
    return false;
  m_section = OpenPrefs(Text(W(kSectionPath)));
  m_script = AggregateScriptObject(this);
  if (!m_script) return true;
  auto* container = static_cast<IScriptContainer*>(m_script->QueryScriptInterface(IID_ScriptContainer));
  m_script->SetName(Text(W(u"visuals")));
  m_script->AddClassName(Text(W(u"visuals")));
  m_script->SetVersion(kScriptVersion1);
  if (container)
    for (const Method& m : kMethods)
      container->RegisterMethod(Text(W(m.name)), Text(W(m.help)), true, &Call, m_script, 0, m.selector);
  if (QorClient::CreateInstance(CLSID_VisualHandler, IID_FullScreenVis, m_fullScreen.Out(), nullptr) == kOk &&
      m_fullScreen)
    m_fullScreen->AddScriptMethods(m_script);
  auto* settings = new (std::nothrow) PostEffectSettings;
  if (settings) {
    m_postEffects = QorPtr<PostEffectSettings>(settings);
    settings->AddRef();
    // The settings' Init must run before ScriptFace is asked for, because it makes that script
    // object. If it fails, or there is no container to take the child, the settings object is
    // dropped and "posteffects" is absent.
    if (settings->Init(m_handler.Get()) && container)
      container->AddChild(settings->ScriptFace());
    else
      m_postEffects.Reset();
  }
  return true;
}

void* VisualControl::GetInterface(const Guid& iid) {
  // The pointer must be the IVisualControl base, since CalledControl casts it back from void* on
  // that assumption.
  return iid == IID_VisualControl ? static_cast<IVisualControl*>(this) : nullptr;
}

bool VisualControl::AddVisualFile(const unsigned short* path) { return m_handler->LoadModules(path) >= 0; }

int VisualControl::GetGroupNames(StringArray<unsigned short>* out) {
  if (!out) return kErrInvalidParameter;
  std::lock_guard<std::mutex> guard(m_groupLock);
  // Lists the groups that exist now. A group known just from its saved section is not among them,
  // nor is one made by OnGroup, which is gone before the lock is free.
  for (const auto& group : m_groups) out->Append(group->name);
  return kOk;
}

// Call with m_groupLock held. The groups sit behind unique_ptr, so the answer stays valid while
// m_groups grows, until Remove erases that group.
VisualControl::Group* VisualControl::Find(const unsigned short* name) {
  for (auto& group : m_groups)
    if (SameGroup(group->name.Chars(), name)) return group.get();
  return nullptr;
}

// The return type is deduced, so this body has to stand above the methods that use it. Work runs
// with m_groupLock held and must not call the public group methods, which take the same lock. A
// group made here goes through Add and Remove directly, so no join or leave is announced.
template <class Work>
auto VisualControl::OnGroup(const unsigned short* name, Work work) {
  std::lock_guard<std::mutex> guard(m_groupLock);
  Group* group = Find(name);
  const bool made = !group;
  if (made) {
    // Add restores the saved state before work sees the group. For a windowless group "main" saved
    // with effect A, enabling B gives {A, B}, and the Remove below writes both.
    Add(nullptr, name);
    group = Find(name);
  }
  // The answer is taken before Remove, which may destroy the group that work looked at.
  auto answer = work(group);
  if (made) Remove(nullptr, name);
  return answer;
}

int VisualControl::GroupNextVisual(const unsigned short* name) {
  return OnGroup(name, [&](Group* group) {
    uint32_t next = m_handler->GetNextModuleId(group->module);
    // Past the last module the walk starts again at the first: with modules 3, 5 and 9, the one
    // after 9 is 3. With a single module the wrap lands on the current one, and nothing is
    // switched.
    if (!next) next = m_handler->GetNextModuleId(0);
    if (next && next != group->module) SwitchAll(group, next);
    return kOk;
  });
}

int VisualControl::GroupPrevVisual(const unsigned short* name) {
  return OnGroup(name, [&](Group* group) {
    // A group without a module goes straight to the last one; the first module wraps round to the
    // last too.
    uint32_t prev = group->module ? m_handler->GetPrevModuleId(group->module) : 0;
    if (!prev) prev = m_handler->GetPrevModuleId(0);
    if (prev && prev != group->module) SwitchAll(group, prev);
    return kOk;
  });
}

int VisualControl::GroupSetVisual(const unsigned short* name, uint32_t moduleId) {
  return OnGroup(name, [&](Group* group) {
    // The temporary instance proves that the ID can be made. Otherwise the group keeps its visual,
    // and the answer is still kOk.
    if (InstanceOf(m_handler.Get(), moduleId)) SwitchAll(group, moduleId);
    return kOk;
  });
}

int VisualControl::GroupEnablePostEffect(const unsigned short* name, Guid clsid, bool enable) {
  return OnGroup(name, [&](Group* group) { return Enable(group, clsid, enable); });
}

bool VisualControl::GroupIsPostEffectEnabled(const unsigned short* name, const Guid& clsid) {
  return OnGroup(name, [&](Group* group) {
    return std::any_of(group->effects.begin(), group->effects.end(),
                       [&](const Effect& effect) { return effect.clsid == clsid; });
  });
}

// Does not go through OnGroup: with no windows there is nobody to receive the message, so a
// missing group answers kErrNotFound.
int VisualControl::SendFilterMessage(const unsigned short* name, const unsigned short* message, int32_t value) {
  std::lock_guard<std::mutex> guard(m_groupLock);
  Group* group = Find(name);
  if (!group) return kErrNotFound;
  for (IVisualGroupWindow* window : group->windows) {
    const int answer = window->SendFilterMessage(message, value);
    // The first refusal ends the round; windows later in the list do not get the message.
    if (answer < 0) return answer;
  }
  return kOk;
}

// Listeners are kept as plain pointers and not counted, so one must be removed before it is
// destroyed. Adding it twice answers kErrAlreadyExists.
int VisualControl::SetGroupListener(IVisualGroupListener* listener, bool add) {
  if (!listener) return kErrInvalidParameter;
  std::lock_guard<std::mutex> guard(m_listenerLock);
  auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (add) {
    if (at != m_listeners.end()) return kErrAlreadyExists;
    m_listeners.push_back(listener);
  } else {
    if (at == m_listeners.end()) return kErrNotFound;
    m_listeners.erase(at);
  }
  return kOk;
}

// Joins and leaves are announced after the group lock is left: a listener or a script callback may
// call the control again (a callback that switches the group it was told of).
void VisualControl::AddWindow(IVisualGroupWindow* window, const unsigned short* name) {
  {
    std::lock_guard<std::mutex> guard(m_groupLock);
    Add(window, name);
  }
  if (window) Announce(name, true);
}

void VisualControl::RemoveWindow(IVisualGroupWindow* window, const unsigned short* name) {
  bool known = false;
  {
    std::lock_guard<std::mutex> guard(m_groupLock);
    // Remove answers true when the group exists, even if the window was not in it, so such a leave
    // is announced as well.
    known = Remove(window, name);
  }
  if (window && known) Announce(name, false);
}

// Call with m_groupLock held. An existing group imposes its state on the joining window; a new
// group takes its first state from the window and then lets the saved settings override it. A null
// window makes a group without members, as OnGroup needs.
void VisualControl::Add(IVisualGroupWindow* window, const unsigned short* name) {
  if (Group* group = Find(name)) {
    if (window) {
      group->windows.push_back(window);
      // A window joining a running group takes its effects as well as its visual: the group's
      // windows always show the same picture.
      TArray<Guid> own;
      // The window's effects are read once, before any change, and both loops compare with that
      // list. With own effects {A, B} and group effects {B, C}, A is taken off, C is set to the
      // group's object, and B keeps the object the window already has.
      window->GetPostEffects(&own);
      for (const Guid& clsid : own)
        if (std::none_of(group->effects.begin(), group->effects.end(),
                         [&](const Effect& effect) { return effect.clsid == clsid; }))
          window->SetPostEffect(clsid, nullptr);
      for (const Effect& effect : group->effects)
        if (std::find(own.begin(), own.end(), effect.clsid) == own.end())
          window->SetPostEffect(effect.clsid, effect.effect.Get());
    }
    // The visual is set again on the earlier members too, not just on the new window.
    SwitchAll(group, group->module);
  } else {
    auto made = std::make_unique<Group>();
    made->name.Assign(name ? name : W(u""));
    group = made.get();
    m_groups.push_back(std::move(made));
    group->module = window ? window->GetCurrentVisual() : 0;
    // No window, or one showing nothing, starts the group at the handler's first module. The ID
    // stays 0 when there are no modules.
    if (!group->module) {
      group->module = m_handler->GetNextModuleId(0);
      if (window && group->module) window->SetVisual(group->module);
    }
    if (window) {
      // The window's own effects become the group's (the window keeps the objects it holds; the
      // group makes its own for later members).
      TArray<Guid> own;
      window->GetPostEffects(&own);
      for (const Guid& clsid : own) {
        QorPtr<IVisualPostEffect> effect;
        if (QorClient::CreateInstance(clsid, IID_VisualPostEffect, effect.Out(), nullptr) == kOk && effect)
          group->effects.push_back(Effect{clsid, effect});
      }
      group->windows.push_back(window);
    }
    // Runs after the window is in the list, so that the saved visual and effects reach it through
    // SwitchAll and Enable.
    Restore(group, window);
  }
}

// Replaces the group's starting state with the saved one. An unnamed group has no section and
// keeps what Add gave it.
void VisualControl::Restore(Group* group, IVisualGroupWindow* window) {
  QorPtr<IPrefs> section = GroupSection(group->name.Chars());
  if (!section) return;
  Text visual;
  // An empty saved name counts as none, and a name that matches no module leaves the current
  // visual in place.
  if (section->GetStringW(W(kVisualName), visual) == kOk && !visual.IsEmpty()) {
    const uint32_t module = ModuleNamed(visual, window ? window->GetAssociatedPlayer() : nullptr);
    if (module && module != group->module) SwitchAll(group, module);
  }
  TArray<Guid> saved;
  // Without a readable list the window's own effects stay. A list that reads as empty turns them
  // all off.
  if (section->GetGuidList(W(kPostEffects), saved) != kOk) return;
  // Walks backwards because Enable erases the entry, which would shift the later ones under a
  // forward index. With effects A, B, C and B saved, C goes at 2, B stays at 1 and A goes at 0.
  // The class ID is passed as a copy, so it does not point into the erased entry.
  for (size_t i = group->effects.size(); i-- > 0;)
    if (std::find(saved.begin(), saved.end(), group->effects[i].clsid) == saved.end())
      Enable(group, Guid(group->effects[i].clsid), false);
  // Effects that survived the loop above are already on, and Enable leaves them alone. The others
  // are added at the end in saved order.
  for (const Guid& clsid : saved) Enable(group, clsid, true);
}

// Call with m_groupLock held. A null window takes down a group without members and leaves one with
// members as it is.
bool VisualControl::Remove(IVisualGroupWindow* window, const unsigned short* name) {
  auto at = std::find_if(m_groups.begin(), m_groups.end(),
                         [&](const std::unique_ptr<Group>& group) { return SameGroup(group->name.Chars(), name); });
  if (at == m_groups.end()) return false;
  Group* group = at->get();
  if (window) {
    auto member = std::find(group->windows.begin(), group->windows.end(), window);
    if (member == group->windows.end()) return true;
    // The last member saves the group before it leaves, while its player can still be used to
    // learn the visual's name.
    if (group->windows.size() == 1) Save(*group, window);
    group->windows.erase(member);
    // The leaving window drops the group's effects. It is already out of the list, and the group's
    // own effect list is unchanged for the windows that remain.
    for (const Effect& effect : group->effects) window->SetPostEffect(effect.clsid, nullptr);
  }
  if (group->windows.empty()) {
    // A group emptied by its last window was saved above; this covers the group OnGroup made,
    // which has no player to ask.
    if (!window) Save(*group, nullptr);
    m_groups.erase(at);
  }
  return true;
}

// Stores the visual by name and the effects by class ID in enabling order, which is the order
// Restore adds them in.
void VisualControl::Save(const Group& group, IVisualGroupWindow* window) {
  QorPtr<IPrefs> section = GroupSection(group.name.Chars());
  if (!section) return;
  section->SetStringW(W(kVisualName), NameOf(group.module, window ? window->GetAssociatedPlayer() : nullptr));
  TArray<Guid> clsids;
  for (const Effect& effect : group.effects) clsids.Append(effect.clsid);
  section->SetGuidList(W(kPostEffects), clsids);
}

void VisualControl::SwitchAll(Group* group, uint32_t module) {
  // The module is recorded even without windows, so a switch on a group made for one call is still
  // there for Save to write.
  group->module = module;
  for (IVisualGroupWindow* window : group->windows) window->SetVisual(module);
}

// Call with m_groupLock held. Asking for the state an effect already has changes nothing and
// answers kOk.
int VisualControl::Enable(Group* group, const Guid& clsid, bool enable) {
  auto at = std::find_if(group->effects.begin(), group->effects.end(),
                         [&](const Effect& effect) { return effect.clsid == clsid; });
  if (enable) {
    if (at != group->effects.end()) return kOk;
    QorPtr<IVisualPostEffect> effect;
    const int made = QorClient::CreateInstance(clsid, IID_VisualPostEffect, effect.Out(), nullptr);
    // The effect is made before the group or a window is touched, so a failure leaves both as they
    // were. A successful answer without an object is reported as kErrUnknownType.
    if (made != kOk || !effect) return made != kOk ? made : kErrUnknownType;
    group->effects.push_back(Effect{clsid, effect});
    // Every window of the group gets the same effect object, which the group's list holds.
    for (IVisualGroupWindow* window : group->windows) window->SetPostEffect(clsid, effect.Get());
  } else if (at != group->effects.end()) {
    // The windows let the effect go before the group drops its own reference to the object.
    for (IVisualGroupWindow* window : group->windows) window->SetPostEffect(clsid, nullptr);
    group->effects.erase(at);
  }
  return kOk;
}

// The native listeners first; then every script registered for the group (or for all groups) runs
// with params {group name, {name: group, what: "add" or "remove"}}.
void VisualControl::Announce(const unsigned short* name, bool added) {
  {
    std::lock_guard<std::mutex> guard(m_listenerLock);
    for (IVisualGroupListener* listener : m_listeners) listener->OnGroupChanged(name, added);
  }
  // With no scripts registered, the change object is not built. The scripts run after the listener
  // lock is left, and AddWindow and RemoveWindow have already left the group lock.
  if (m_callbacks.Count() == 0) return;
  const Text group(name ? name : W(u""));
  QorPtr<IScriptObject> change = NewData();
  if (!change || !SetMember(change.Get(), u"name", group) ||
      !SetMember(change.Get(), u"what", Text(W(added ? u"add" : u"remove"))))
    return;
  m_callbacks.Fire(group, change.Get());
}

// Answers 0 when no module has the name. The handler's own lookup comes first because the fallback
// makes an instance of one module after another, and without a player it is not tried.
uint32_t VisualControl::ModuleNamed(const TString<unsigned short>& name, IPlayer* player) {
  QorPtr<IVisualInstance> instance;
  if (m_handler->CreateInstanceByName(name.Chars(), reinterpret_cast<IVisualInstance**>(instance.Out())) == kOk &&
      instance)
    return instance->GetModuleId();
  if (!player) return 0;
  // Not started yet: each module is started on the player to be asked its name.
  for (uint32_t id = m_handler->GetNextModuleId(0); id; id = m_handler->GetNextModuleId(id))
    if (SameGroup(NameOf(id, player).Chars(), name.Chars())) return id;
  return 0;
}

// Gives an empty text when no instance can be made, or when the module has no name yet and there
// is no player to attach to. The instance is temporary and is released on return.
TString<unsigned short> VisualControl::NameOf(uint32_t module, IPlayer* player) {
  Text name;
  QorPtr<IVisualInstance> instance = InstanceOf(m_handler.Get(), module);
  if (!instance) return name;
  instance->GetName(&name);
  if (name.IsEmpty() && player && instance->Attach(player, kVisualRendering)) instance->GetName(&name);
  return name;
}

// Builds the path of a group's section: "main" gives "zimbrel/gui/visualcontrol/main". A null or
// empty name gives null, as does a control whose own section did not open, so Restore and Save
// both do nothing then.
QorPtr<IPrefs> VisualControl::GroupSection(const unsigned short* name) {
  if (!m_section || !name || !*name) return QorPtr<IPrefs>();
  Text path(W(kSectionPath));
  // Passing false makes Assign append to the path instead of replacing it.
  path.Assign(W(u"/"), -1, false);
  path.Assign(name, -1, false);
  return OpenPrefs(path);
}

}  // namespace gui
