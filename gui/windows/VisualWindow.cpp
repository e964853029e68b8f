/*
 * Runs a visual inside a skin window, from reading its markup to painting it and answering
 * scripts. Configure reads the names, styles and blend words first; the attach notification then
 * fetches the handler and player, and either joins a group or starts a visual itself. From there a
 * timer asks the instance for news and triggers Draw. Script calls go through Call to the public
 * methods, which hand visual and effect changes to the group's control when there is one and
 * otherwise act on this window. The detach notification, or else the destructor, undoes the attach
 * step.
 */
#include "gui/windows/VisualWindow.h"

#include <cstdio>

#include "core/managers/IPlayerManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/player/IPlayer.h"
#include "gui/visual/PostEffectSettings.h"
#include "gui/visual/VisualControl.h"
#include "gui/windows/WindowKind.h"
#include "framework/IExtensionHost.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "ioworks/prefs/IPrefs.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/ISurface.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "gui/windows/WindowScriptMethods.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

using Text = TString<unsigned short>;

// {6E0C2B9D-7F43-4E51-9A0B-3C1D2E4F5A67}: the kind itself, found through its window's host.
constexpr Guid IID_VisualWindowKind = {0x6E0C2B9D, 0x7F43, 0x4E51, {0x9A, 0x0B, 0x3C, 0x1D, 0x2E, 0x4F, 0x5A, 0x67}};

// Draw compares the pixel flags with this value to choose whether the background goes under the
// visual or only stands in for a missing one.
constexpr uint32_t kPlainCopy = 15;
// Sent as the timer's data in Attached and compared in OnTimer, which passes timers with other
// data to the base class.
constexpr intptr_t kRedrawTimer = 0x7615;
// Image styles are drawn in every state (normal, hover, hit).
constexpr uint32_t kAllStates = 7;

VisualWindow* KindOf(IElement* window) { return FindWindowKind<VisualWindow>(window, IID_VisualWindowKind); }

// A null element and a missing attribute both give an empty text, so Configure treats an absent
// property like an empty one.
Text Attribute(IXmlElement* element, const char* name) {
  XmlAttribute* attribute = element ? element->FindAttribute(name) : nullptr;
  return attribute ? attribute->value : Text();
}

// A style that is not named or not found gives null, which Draw takes as nothing to paint. The
// interface is touched only when there is a name.
QorPtr<IZmlImageStyle> Style(IZmlInterfaceDefinition* interface, const Text& name) {
  QorPtr<IZmlImageStyle> style;
  if (name.IsEmpty() || interface->FindImageStyle(name.Chars(), reinterpret_cast<IZmlImageStyle**>(style.Out())) != kOk)
    style.Reset();
  return style;
}

// The script methods.

enum Selector : intptr_t {
  kGetAssociatedPlayer,
  kGetVisualGroup,
  kSetVisualGroup,
  kNextVisual,
  kPreviousVisual,
  kSetVisual,
  kGetVisual,
  kEnablePostEffect,
  kSetAssociatedPlayer,
};
// One row of the script table: the name a script calls and the selector that Call switches on.
struct Method {
  const char16_t* name;
  Selector selector;
};
constexpr Method kMethods[] = {
    {u"GetAssociatedPlayer", kGetAssociatedPlayer}, {u"GetVisualGroup", kGetVisualGroup},
    {u"SetVisualGroup", kSetVisualGroup},           {u"NextVisual", kNextVisual},
    {u"PreviousVisual", kPreviousVisual},           {u"SetVisual", kSetVisual},
    {u"GetVisual", kGetVisual},                     {u"EnablePostEffect", kEnablePostEffect},
    {u"SetAssociatedPlayer", kSetAssociatedPlayer},
};

void SetResult(const ScriptCallContext* context, const Text& text) {
  if (auto* result =
          context->result ? static_cast<IScriptData*>(context->result->QueryScriptInterface(IID_ScriptData)) : nullptr)
    result->SetText(text);
}

// The one entry point of all the script methods. The context value is the VisualWindow pointer
// that RegisterMethods passed in, so both places must use exactly that type.
int Call(ScriptCallContext* context) {
  auto* self = reinterpret_cast<VisualWindow*>(context->context);
  // Unpacking with an empty format tests for a call without arguments. Methods that take some
  // ignore this answer and unpack again with their own format.
  const bool none = UnpackScriptArguments(context, ZB_SCRIPT_ARGS("")) >= 0;
  switch (context->selector) {
    case kGetAssociatedPlayer:
      if (!none) return kScriptBadArguments;
      SetResult(context, self->PlayerName());
      return kOk;
    case kGetVisualGroup:
      if (!none) return kScriptBadArguments;
      SetResult(context, self->GroupName());
      return kOk;
    case kSetVisualGroup: {
      Text group;
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &group) < 0) return kScriptBadArguments;
      self->SetGroup(group);
      return kOk;
    }
    case kNextVisual:
    case kPreviousVisual:
      if (!none) return kScriptBadArguments;
      self->NextVisual(context->selector == kNextVisual);
      return kOk;
    case kSetVisual: {
      uint32_t id = 0;
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("U"), &id) < 0) return kScriptBadArguments;
      self->ScriptSetVisual(id);
      return kOk;
    }
    case kGetVisual: {
      if (!none) return kScriptBadArguments;
      // The largest 32-bit number has ten digits, so sixteen characters hold it with its
      // terminator.
      char digits[16];
      std::snprintf(digits, sizeof digits, "%u", self->GetCurrentVisual());
      Text text;
      text.AssignA(digits);
      SetResult(context, text);
      return kOk;
    }
    case kEnablePostEffect: {
      Guid clsid{};
      bool enable = false;
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("MB"), &clsid, &enable) < 0) return kScriptBadArguments;
      const int answer = self->EnablePostEffect(clsid, enable);
      // Any answer that is not negative counts as success; a negative one is reported to the
      // script with its number.
      if (answer >= 0) return kOk;
      char message[96];
      std::snprintf(message, sizeof message, "Unable to enable/disable post-effect - error %d", answer);
      Text text;
      text.AssignA(message);
      ReportScriptError(context, text);
      return kErrNotFound;
    }
    case kSetAssociatedPlayer:
      // Its arguments and effect are not settled: the player is the one the window was made with.
      return kScriptBadArguments;
  }
  return kErrNotFound;
}

}  // namespace

VisualWindow::VisualWindow(IQorObject* outer) : ElementBase(&IID_Element, outer) {}

// Does the work for a window that goes away while still attached; after a detach the handler is
// null and this does nothing.
VisualWindow::~VisualWindow() { Destroyed(); }

IElement* VisualWindow::Make(IExtensionHost* host) { return MakeWindowKind<VisualWindow>(host); }

bool VisualWindow::Configure(IElement* window, IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interface) {
  VisualWindow* self = KindOf(window);
  if (!self) return false;
  IXmlElement* element = definition ? definition->GetPropertyElement() : nullptr;
  self->m_playerName = Attribute(element, "player");
  // Attached looks the player up by this name, so it has to be filled in before the window is
  // attached.
  if (self->m_playerName.IsEmpty()) self->m_playerName.Assign(W(u"default"));
  self->m_groupName = Attribute(element, "group");
  self->m_background = Style(interface, Attribute(element, "background"));
  self->m_foreground = Style(interface, Attribute(element, "foreground"));
  const Text blend = Attribute(element, "blendmode");
  uint64_t mode = kPlainCopy;
  if (!blend.IsEmpty() && interface->ParseBlendMode(blend.Chars(), &mode) == kOk) {
    // The parsed mode packs two words: the low 32 bits are the pixel flags and the high 32 bits
    // the alpha flags.
    self->m_blend.pixelFlags = static_cast<uint32_t>(mode);
    self->m_blend.alphaFlags = static_cast<uint32_t>(mode >> 32);
  }
  const Text opacity = Attribute(element, "opacity");
  double value = 1.0;
  // The test against 1 comes before the clamping. So "0.5" is stored as 128, while "2" is clamped
  // to 1 and stored as 256 but still gets the alpha flag, which makes Draw treat the window as not
  // plain.
  if (!opacity.IsEmpty() && ReadTextDouble(opacity.Chars(), opacity.Length(), &value) > 0 && value != 1.0) {
    if (value < 0) value = 0;
    if (value > 1) value = 1;
    self->m_blend.opacity = static_cast<uint32_t>(value * 256);
    self->m_blend.alphaFlags |= 0x1000;
  }
  return true;
}

void* VisualWindow::GetInterface(const Guid& iid) {
  // Hands out the object under its own class type, not as one of its bases, because KindOf asks
  // for a VisualWindow. Other identifiers go to the base class.
  if (iid == IID_VisualWindowKind) return this;
  return ElementBase::GetInterface(iid);
}

// Runs at every attach, but the flag keeps a window that is attached again from registering twice.
// After a failed registration the flag stays false and the next attach tries again.
void VisualWindow::RegisterMethods() {
  if (!m_methods)
    m_methods = RegisterWindowMethods(this, u"Quarn Visual Window", u"/zimbrel/help/VisWin/", kMethods, &Call,
                                      reinterpret_cast<intptr_t>(this));
}

// Both steps run before the base class hears of the notification, so the window's own state is set
// up or torn down by then.
int32_t VisualWindow::Notify(int32_t code, intptr_t value) {
  if (code == kNotifyAttached) Attached();
  if (code == kNotifyDetached) Destroyed();
  return ElementBase::Notify(code, value);
}

void VisualWindow::Attached() {
  RegisterMethods();
  QorClient::CreateInstance(CLSID_VisualHandler, IID_VisualHandler, m_handler.Out(), nullptr);
  // Without a handler there is no group, no visual and no timer. Destroyed relies on this when it
  // takes a null handler to mean that nothing needs undoing.
  if (!m_handler) return;
  QorPtr<IMediaCore> core;
  if (QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, core.Out(), nullptr) == kOk && core)
    if (IPlayerManager* players = core->GetPlayerManager()) {
      IPlayer* player = nullptr;
      // The smart pointer takes over the reference that Find hands out. If no player is found the
      // window still works, with instances left unattached.
      if (players->Find(m_playerName, &player) == kOk) m_player = QorPtr<IPlayer>(player);
    }
  if (!m_groupName.IsEmpty()) {
    // The control is called with neither lock held, because its calls back into the window, such
    // as SetVisual and GetPostEffects, take them and the mutexes are not recursive.
    m_control = Control();
    if (m_control) m_control->AddWindow(this, m_groupName.Chars());
  }
  // Only a window outside a group picks its own first visual, starting the handler's sequence from
  // 0. In a group the choice is left to the control.
  if (!m_control) {
    std::lock_guard<std::mutex> guard(m_visualLock);
    SwitchTo(m_handler->GetNextModuleId(0));
  }
  HandleEvent(kEventTimer, 0, -1, reinterpret_cast<void*>(kRedrawTimer), static_cast<IElement*>(this), 0, 0);
}

// Safe to call twice, since the handler is cleared last and tested first. The timer is cancelled
// and the group left before the locks are taken; then the visual lock comes before the settings
// lock, the order used throughout.
void VisualWindow::Destroyed() {
  if (!m_handler) return;
  CancelEvent(kEventTimer, 0, -1, nullptr, kCancelSameSource, nullptr, 0);
  if (m_control) {
    m_control->RemoveWindow(this, m_groupName.Chars());
    m_control.Reset();
  }
  std::lock_guard<std::mutex> visual(m_visualLock);
  std::lock_guard<std::mutex> settings(m_settingsLock);
  m_instance.Reset();
  m_module = 0;
  // The list holds plain pointers with a reference each, so every effect must be released before
  // the entries are dropped.
  for (PostEffectEntry& entry : m_effects) entry.effect->Release();
  m_effects.RemoveAll();
  m_player.Reset();
  m_handler.Reset();
}

QorPtr<IVisualControl> VisualWindow::Control() {
  return VisualControl::Shared();
}

// The caller holds the visual lock. The new instance is created before the settings lock is taken,
// so painting can go on with the old one meanwhile. The module number is written under both locks
// here and in Destroyed, so holding either one is enough to read it.
bool VisualWindow::SwitchTo(uint32_t moduleId) {
  if (!m_handler || !moduleId) return false;
  QorPtr<IVisualInstance> made;
  if (m_handler->CreateInstanceById(moduleId, reinterpret_cast<IVisualInstance**>(made.Out())) != kOk || !made)
    return false;
  std::lock_guard<std::mutex> guard(m_settingsLock);
  // Without a player the instance is kept unattached: the window draws its styles or black.
  if (m_player && !made->Attach(m_player.Get(), kVisualRendering)) made.Reset();
  // When attaching to the player failed, this stores null but the module number is still recorded.
  // SetVisual with the same number then tries again, as it returns early only if an instance
  // exists.
  m_instance = made;
  m_module = moduleId;
  return true;
}

void VisualWindow::Redraw() { HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0); }

bool VisualWindow::Draw(ISurface* target, const DrawContext* context) {
  TPoint size{0, 0};
  QueryInfo(kInfoContentSize, &size, sizeof(size));
  const TRect area{0, 0, size.x, size.y};
  // Any alpha flag, including the one an opacity adds, makes the window not plain.
  const bool plain = m_blend.pixelFlags == kPlainCopy && m_blend.alphaFlags == 0;
  const ZmlDrawState state{1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
  bool drew = false;
  {
    // Held through the whole render, so that neither the instance nor the effect list can change
    // while they are in use.
    std::lock_guard<std::mutex> guard(m_settingsLock);
    IVisualRender* face = m_instance ? m_instance->GetRenderFace() : nullptr;
    // A blended visual lets what is beneath show through, so the background has to be painted
    // first. A plain copy gets it only when there is no visual to render.
    if (!plain && m_background) drew = m_background->Draw(&area, target, kAllStates, &state, 1.0f);
    if (face) {
      drew = face->Render(target, area, &m_effects, m_blend) >= 0;
      // The render face comes with a reference of its own, which is given back after each paint.
      face->Release();
    } else if (plain && m_background) {
      drew = m_background->Draw(&area, target, kAllStates, &state, 1.0f) || drew;
    }
    if (m_foreground) drew = m_foreground->Draw(&area, target, kAllStates, &state, 1.0f) || drew;
  }
  // Nothing was painted, so the area is filled with colour 0, using the same blend words and
  // opacity as the visual.
  if (!drew) {
    const TRectF all{0.0f, 0.0f, float(size.x), float(size.y)};
    target->FillRect(&all, 0, m_blend.pixelFlags, m_blend.alphaFlags, m_blend.opacity, false, nullptr);
  }
  ElementBase::Draw(target, context);
  return true;
}

void VisualWindow::OnTimer(const TimerRecord* record) {
  if (!record || record->data != kRedrawTimer) return ElementBase::OnTimer(record);
  bool due = false;
  {
    // The lock covers only the question to the instance and is released before the redraw is
    // requested.
    std::lock_guard<std::mutex> guard(m_settingsLock);
    due = m_instance && m_instance->NeedsRender();
  }
  if (due) Redraw();
}

uint32_t VisualWindow::GetCurrentVisual() {
  std::lock_guard<std::mutex> guard(m_settingsLock);
  return m_module;
}

void VisualWindow::SetVisual(uint32_t moduleId) {
  {
    std::lock_guard<std::mutex> guard(m_visualLock);
    // The number alone is not enough: without an instance the same visual is made again.
    if (moduleId == m_module && m_instance) return;
    if (!SwitchTo(moduleId)) return;
  }
  Redraw();
}

// In a group the request goes to the control, so that the group's windows change together, and not
// just this one.
void VisualWindow::ScriptSetVisual(uint32_t moduleId) {
  if (m_control) {
    m_control->GroupSetVisual(m_groupName.Chars(), moduleId);
    return;
  }
  SetVisual(moduleId);
}

void VisualWindow::NextVisual(bool forward) {
  if (m_control) {
    if (forward)
      m_control->GroupNextVisual(m_groupName.Chars());
    else
      m_control->GroupPrevVisual(m_groupName.Chars());
    return;
  }
  if (!m_handler) return;
  {
    std::lock_guard<std::mutex> guard(m_visualLock);
    // Going back with no module yet skips the first query and goes straight to the wrap below.
    uint32_t id = forward ? m_handler->GetNextModuleId(m_module) : (m_module ? m_handler->GetPrevModuleId(m_module) : 0);
    // An answer of 0 means the end was reached, so the search wraps round. With modules 3, 5 and
    // 9, going forward from 9 gives 0 and then, asked from 0, 3.
    if (!id) id = forward ? m_handler->GetNextModuleId(0) : m_handler->GetPrevModuleId(0);
    // If the only module is already shown, wrapping finds it again and its instance is kept.
    if (id && id != m_module) SwitchTo(id);
  }
  Redraw();
}

// Keeps at most one effect for each class ID: an existing one saves its settings and is released
// before the new one is appended. A null effect just removes, and passing the effect already
// listed changes nothing.
void VisualWindow::SetPostEffect(const Guid& clsid, IVisualPostEffect* effect) {
  std::lock_guard<std::mutex> guard(m_settingsLock);
  for (int i = 0; i < m_effects.Count(); ++i)
    if (m_effects[i].clsid == clsid) {
      if (effect == m_effects[i].effect) return;
      if (QorPtr<IPrefs> section = OpenEffectSection(m_groupName, m_effects[i].effect))
        m_effects[i].effect->SaveSettings(section.Get());
      m_effects[i].effect->Release();
      m_effects.RemoveAt(i);
      break;
    }
  if (!effect) return;
  // Settings are loaded before the effect joins the list, so it is first rendered with them. The
  // section depends on the group name as well as the effect.
  if (QorPtr<IPrefs> section = OpenEffectSection(m_groupName, effect)) effect->LoadSettings(section.Get());
  effect->AddRef();
  m_effects.Append(PostEffectEntry{clsid, effect});
}

void VisualWindow::GetPostEffects(TArray<Guid>* clsids) {
  std::lock_guard<std::mutex> guard(m_settingsLock);
  for (const PostEffectEntry& entry : m_effects) clsids->Append(entry.clsid);
}

// Stops at the first effect that answers with an error; those before it have already received the
// message.
int VisualWindow::SendFilterMessage(const unsigned short* message, int32_t value) {
  std::lock_guard<std::mutex> guard(m_settingsLock);
  for (const PostEffectEntry& entry : m_effects) {
    const int answer = entry.effect->SendFilterMessage(message, value);
    if (answer < 0) return answer;
  }
  return kOk;
}

// The pointer is lent without a reference of its own, and the window lets go of the player when it
// is detached.
IPlayer* VisualWindow::GetAssociatedPlayer() { return m_player.Get(); }

TString<unsigned short> VisualWindow::PlayerName() { return m_playerName; }

TString<unsigned short> VisualWindow::GroupName() {
  std::lock_guard<std::mutex> guard(m_settingsLock);
  return m_groupName;
}

void VisualWindow::SetGroup(const TString<unsigned short>& group) {
  // The window must leave under the old name, before that name is overwritten below.
  if (m_control) m_control->RemoveWindow(this, m_groupName.Chars());
  m_control.Reset();
  {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_groupName = group;
  }
  // Without a handler the new name is only remembered, and the next attach joins that group. An
  // emptied name leaves the window on its own with the visual it has.
  if (group.IsEmpty() || !m_handler) return;
  m_control = Control();
  if (m_control) m_control->AddWindow(this, group.Chars());
}

int VisualWindow::EnablePostEffect(const Guid& clsid, bool enable) {
  if (m_control) return m_control->GroupEnablePostEffect(m_groupName.Chars(), clsid, enable);
  {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    bool listed = false;
    for (const PostEffectEntry& entry : m_effects) listed = listed || entry.clsid == clsid;
    // Already in the wanted state, so enabling twice does not create a second effect. The lock
    // ends with this block because SetPostEffect takes it again.
    if (listed == enable) return kOk;
  }
  if (!enable) {
    SetPostEffect(clsid, nullptr);
    return kOk;
  }
  QorPtr<IVisualPostEffect> effect;
  const int made = QorClient::CreateInstance(clsid, IID_VisualPostEffect, effect.Out(), nullptr);
  if (made != kOk || !effect) return made != kOk ? made : kErrUnknownType;
  // The list takes its own reference, so the local one can end with this method.
  SetPostEffect(clsid, effect.Get());
  return kOk;
}

}  // namespace gui
