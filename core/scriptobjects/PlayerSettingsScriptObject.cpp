/*
 * Lets scripts read and write a player's settings module by module, through a tree of script
 * objects kept in step with the player manager's module list. Attach puts the player into a link
 * shared with the children, registers as listener and builds the first children; later list
 * changes come back through Rebuild, which compares module names with child names and adds or
 * removes the difference. A script's Get or Set finds its setting object through the private face,
 * leaves the script executor and then uses the player under the link's lock. Detach undoes this in
 * order: listener off, owner and core forgotten, link cut, core released.
 */
#include "core/scriptobjects/PlayerSettingsScriptObject.h"

#include <new>

#include "core/managers/PlayerManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/player/IPlayer.h"
#include "core/scriptobjects/ScriptMethods.h"
#include "core/scriptobjects/ScriptValueForms.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace {

using core_script::Text;

bool SameName(const Text& a, const Text& b) { return CompareTextW(a.Chars(), b.Chars(), false) == 0; }

template <class List>
bool Holds(const List& names, const Text& name) {
  for (const Text& n : names)
    if (SameName(n, name)) return true;
  return false;
}

// The setting object the call was made on, counted.
QorPtr<PlayerSettingScriptObject> CalledSetting(const ScriptCallContext* context) {
  // GetInterface answers this private face with its own this as a void pointer, so the cast back
  // must name exactly that class.
  return QorPtr<PlayerSettingScriptObject>(
      static_cast<PlayerSettingScriptObject*>(core_script::CalledObject(context, IID_PlayerSettingHost)));
}

int Get(ScriptCallContext* context) {
  Text item;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &item) < 0) return kScriptBadArguments;
  QorPtr<PlayerSettingScriptObject> setting = CalledSetting(context);
  if (!setting) return core_script::kScriptMissing;
  const unsigned short* module = setting->Module().Chars();
  Text text;
  int32_t integer = 0;
  double real = 0;
  int rc = kOk;
  // Records which reader succeeded, because rc alone doesn't tell the three forms apart.
  enum { kText, kInt, kReal, kNone } found = kNone;
  {
    // The executor is left before WithPlayer waits for the link's lock, and the block's end takes
    // it back before the result is written to the context.
    ScriptExecutorPause pause(context->engine);
    rc = setting->WithPlayer([&](IPlayer* player) {
      int got = player->GetModuleString(module, item.Chars(), &text);
      // The comma stores the form and still returns got, so rc carries the reader's own code.
      if (got >= 0) return found = kText, got;
      got = player->GetModuleInt(module, item.Chars(), &integer);
      if (got >= 0) return found = kInt, got;
      got = player->GetModuleDouble(module, item.Chars(), &real);
      if (got >= 0) found = kReal;
      return got;
    });
  }
  switch (found) {
    case kText:
      core_script::SetResult(context, text);
      return kOk;
    case kInt:
      core_script::SetResult(context, core_script::IntText(integer));
      return kOk;
    case kReal: {
      Text formatted;
      formatted.Format(W(u"%lf"), real);
      core_script::SetResult(context, formatted);
      return kOk;
    }
    // rc is now the failure of GetModuleDouble, the last reader tried, or kErrNotFound from a cut
    // link, which ends like a missing item: kOk with no result set.
    case kNone:
      break;
  }
  // An item the module lacks (or a module without settings) is no error.
  if (rc == kErrNotFound) return kOk;
  return core_script::Reported(context, u"Unable to get setting value - ", rc);
}

int Set(ScriptCallContext* context) {
  Text item, value;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WW"), &item, &value) < 0) return kScriptBadArguments;
  QorPtr<PlayerSettingScriptObject> setting = CalledSetting(context);
  if (!setting) return core_script::kScriptMissing;
  const unsigned short* module = setting->Module().Chars();
  int rc = kOk;
  {
    ScriptExecutorPause pause(context->engine);
    rc = setting->WithPlayer([&](IPlayer* player) {
      // The order matters: a value such as "12" is stored as a number only when the module refuses
      // it as text. A value that reads as no number skips both numeric setters, so set still holds
      // the text setter's error.
      int set = player->SetModuleString(module, item.Chars(), value.Chars());
      if (set >= 0) return set;
      int32_t integer = 0;
      if (ReadTextLong(value, &integer) > 0) {
        set = player->SetModuleInt(module, item.Chars(), integer);
        if (set >= 0) return set;
      }
      double real = 0;
      if (ReadTextDouble(value, &real) > 0) set = player->SetModuleDouble(module, item.Chars(), real);
      return set;
    });
  }
  if (rc < 0) return core_script::ReportedError(context, rc);
  core_script::SetResult(context, u"set");
  return kOk;
}

constexpr core_script::Method kSettingMethods[] = {
    {u"Get", u"/zimbrel/help/playersetting/Get", &Get},
    {u"Set", u"/zimbrel/help/playersetting/Set", &Set},
};

}  // namespace

// The name set here is the one ListChildNames later gives Rebuild to match with the module list,
// so it must be the module's name unchanged.
IScriptObject* PlayerSettingScriptObject::Build() {
  IScriptObject* script = core_script::MakeScriptObject(this, {u"", u"Script Player Setting Object"}, kSettingMethods);
  if (script) script->SetName(m_module);
  return script;
}

// The link is made once and never replaced, so children built at different times share it and one
// cut reaches them all.
PlayerSettingsScriptObject::PlayerSettingsScriptObject() : m_link(std::make_shared<PlayerLink>()) {}

// Detach runs first, so no list change can call into this object while its extensions are being
// released. After an earlier Detach it finds no owner and no core and changes nothing.
PlayerSettingsScriptObject::~PlayerSettingsScriptObject() {
  Detach();
  ReleaseExtensions();
}

IScriptObject* PlayerSettingsScriptObject::Build() {
  // Kept for Rebuild, which does nothing without it; Build therefore has to come before Attach for
  // children to appear.
  m_script = core_script::MakeScriptObject(this, {u"settings", u"Script Player Settings Object"},
                                           static_cast<const core_script::Method*>(nullptr), 0);
  return m_script;
}

int PlayerSettingsScriptObject::Attach(IPlayer* player, IMediaCore* core) {
  if (!player || !core) return kErrInvalidParameter;
  // The core's player manager keeps the list; it is the player's owner,
  // reached directly so that the listener can be taken off again after the
  // player's shutdown, which cuts the player from its owner.
  PlayerOwner* owner = static_cast<PlayerManager*>(core->GetPlayerManager());
  {
    LockGuard guard(m_lock);
    // A non-null m_core is the mark of being attached; it is tested and set under the same lock,
    // so of two concurrent calls one is refused.
    if (m_core) return kErrAlreadyExists;
    {
      std::lock_guard<std::mutex> hold(m_link->lock);
      m_link->player = player;
    }
    core->AddRef();
    m_core = core;
    m_owner = owner;
  }
  // Outside the lock: the owner calls its listeners holding its own lock.
  owner->SetModuleListListener(this, true);
  // Follows the registration, so a change arriving in between isn't lost; running twice does no
  // harm, since names that have a child are skipped.
  Rebuild();
  return kOk;
}

void PlayerSettingsScriptObject::Detach() {
  PlayerOwner* owner = nullptr;
  {
    LockGuard guard(m_lock);
    owner = m_owner;
  }
  // Outside the lock: the owner calls its listeners holding its own lock,
  // and takes it to remove one.
  if (owner) owner->SetModuleListListener(this, false);
  IMediaCore* core = nullptr;
  {
    LockGuard guard(m_lock);
    m_owner = nullptr;
    core = m_core;
    m_core = nullptr;
  }
  {
    std::lock_guard<std::mutex> hold(m_link->lock);
    m_link->player = nullptr;
  }
  // Released last and outside both locks, so whatever the core tears down with its final reference
  // doesn't run under them.
  if (core) core->Release();
}

void PlayerSettingsScriptObject::OnModuleListChanged() { Rebuild(); }

// The list is read before the lock is taken: a refresh tells its listeners
// holding the owner's lock, so the owner's lock always comes first.
void PlayerSettingsScriptObject::Rebuild() {
  if (!m_script) return;
  auto* container = static_cast<IScriptContainer*>(m_script->QueryScriptInterface(IID_ScriptContainer));
  if (!container) return;
  PlayerOwner* owner = nullptr;
  {
    LockGuard guard(m_lock);
    owner = m_owner;
  }
  StringArray<unsigned short> modules;
  if (!owner || owner->GetModuleNames(&modules) < 0) return;
  LockGuard guard(m_lock);
  // The owner was used without m_lock held, so a Detach may have run since; adding children now
  // would undo its end state.
  if (m_owner != owner) return;  // detached meanwhile
  StringArray<unsigned short> children;
  m_script->ListChildNames(children, kScriptContainer, false);
  // With children A and B and modules B and C, this loop adds C and the next one removes A.
  for (const Text& module : modules) {
    if (Holds(children, module)) continue;
    PlayerSettingScriptObject* made = new (std::nothrow) PlayerSettingScriptObject(module, m_link);
    if (!made) continue;
    // This reference covers construction only. An attached script object keeps its setting object
    // alive, so after a failed Build or AddChild the Release below lets it go.
    made->AddRef();
    if (IScriptObject* script = made->Build()) {
      script->Attach(nullptr);
      if (!container->AddChild(script)) script->Detach(nullptr);
    }
    made->Release();
    // Recorded even when the child couldn't be added, so a name listed twice isn't tried again in
    // this pass; the next rebuild lists the real children afresh.
    children.Append(module);
  }
  for (const Text& child : children) {
    if (Holds(modules, child)) continue;
    IScriptObject* gone = nullptr;
    if (!m_script->FindChild(child, &gone) || !gone) continue;
    // The reference from FindChild keeps the object valid through removal and Detach, and is given
    // back last.
    container->RemoveChildObject(gone);
    gone->Detach(nullptr);
    gone->Release();
  }
}
