/*
 * Ties one player to the scripts that use it. Make builds the script object and tries to add a
 * settings child, Attach supplies the player and the core and starts the notifications, and
 * OnEvent turns a notification into a callback of the same name. FindPlaylist needs the core that
 * Attach stores. That pointer is swapped and copied under m_coreLock, while the player pointer is
 * atomic and stays set after Detach.
 */
#include "core/scriptobjects/ScriptPlayerObject.h"

#include <new>

#include "core/managers/IPlaylistManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/player/IPlayer.h"
#include "core/player/IPlayerSettingsSink.h"
#include "core/player/PlayerEvents.h"
#include "core/scriptobjects/PlayerSettingsScriptObject.h"
#include "core/scriptobjects/ScriptMethods.h"
#include "core/scriptobjects/ScriptPlayerMethods.h"
#include "core/scriptobjects/ScriptValueForms.h"
#include "framework/foundation/BasicErrors.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptObject.h"

ScriptPlayerObject* ScriptPlayerObject::Make(IExtensionHost* host) {
  if (!host) return nullptr;
  ScriptPlayerObject* made = new (std::nothrow) ScriptPlayerObject(host);
  if (!made) return nullptr;
  if (!made->Build(u"Script Player Object", script_player::kMethods, script_player::kMethodCount)) {
    delete made;
    return nullptr;
  }
  PlayerSettingsScriptObject* settings = new (std::nothrow) PlayerSettingsScriptObject;
  if (settings) {
    settings->AddRef();
    IScriptObject* script = settings->Build();
    auto* container = static_cast<IScriptContainer*>(made->m_script->QueryScriptInterface(IID_ScriptContainer));
    if (script && container) {
      script->Attach(nullptr);
      if (container->AddChild(script)) made->m_settings = settings;
    }
    // A failed settings child is not fatal: the count taken above is given back and the object is
    // returned without it, so the other methods test m_settings before using it.
    if (!made->m_settings) settings->Release();
  }
  return made;
}

ScriptPlayerObject::~ScriptPlayerObject() {
  if (m_settings) {
    m_settings->Detach();
    m_settings->Release();
  }
  if (m_core) m_core->Release();
}

int ScriptPlayerObject::Attach(IPlayer* player, IMediaCore* core) {
  if (!player || !core) return kErrInvalidParameter;
  // The object is part of one player: attaching it again (a new container
  // over the same registry) listens again.
  IPlayer* attached = nullptr;
  // A failed exchange writes the current player into attached, so the same player passes and a
  // different one is refused, even after Detach.
  if (!m_player.compare_exchange_strong(attached, player) && attached != player) return kErrAlreadyExists;
  {
    LockGuard guard(m_coreLock);
    // Counted before the old core is released, because both may be the same object and the release
    // could drop its last count.
    core->AddRef();
    if (m_core) m_core->Release();
    m_core = core;
  }
  player->SetListener(this, true);  // kErrAlreadyExists when it listens already
  if (m_settings) m_settings->Attach(player, core);
  void* sink = nullptr;
  if (player->QueryInterface(IID_PlayerSettingsSink, &sink, true, nullptr) == kOk && sink) {
    static_cast<IPlayerSettingsSink*>(sink)->AttachSettings(m_script);
    static_cast<IPlayerSettingsSink*>(sink)->Release();
  }
  return kOk;
}

int ScriptPlayerObject::Detach() {
  IPlayer* player = m_player.load();
  if (!player) return kErrNotFound;
  player->SetListener(this, false);
  if (m_settings) m_settings->Detach();
  return kOk;
}

int ScriptPlayerObject::FindPlaylist(const Text& name, IPlaylist** out) {
  IMediaCore* core = nullptr;
  {
    LockGuard guard(m_coreLock);
    core = m_core;
    // The extra count keeps the core alive once the lock is left, so Find runs without holding
    // m_coreLock even if Attach swaps the core meanwhile.
    if (core) core->AddRef();
  }
  if (!core) return kErrNotInitialized;
  const int rc = core->GetPlaylistManager()->Find(name, out);
  core->Release();
  return rc;
}

int ScriptPlayerObject::OnEvent(IPlayer*, int32_t code, const Text& text) {
  if (code < 0 || code >= kPlayerEventCount) return kOk;
  Text name;
  name.AssignA(PlayerEventName(code));
  LockGuard guard(m_delivery);
  if (code != kPlayerPlayFailed) {
    m_callbacks.Fire(name, nullptr);
    return kOk;
  }
  QorPtr<IScriptObject> data = core_script::NewValue();
  if (IScriptData* value = core_script::DataOf(data.Get())) value->SetText(text);
  m_callbacks.Fire(name, data.Get());
  return kOk;
}
