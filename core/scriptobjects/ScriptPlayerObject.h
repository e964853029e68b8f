// ScriptPlayerObject: IScriptPlayer (IScriptPlayer.h), the script object of
// one player, made by the players container as the newest extension of the
// player engine, above the markup module's aggregated script object that
// carries its 32 methods (ScriptPlayerMethods.cpp) and its child "settings"
// (PlayerSettingsScriptObject.h). The methods find the object through the
// player they were called on (IID_ScriptPlayer), counted for the call.
//
// Events: the player's notifications (PlayerEvents.h) fire the callbacks of
// the same name, "PlayFailed" with a value holding the error's text, the
// others without data, on the player's notification thread under the
// object's delivery lock (so two notifications never run their scripts at
// the same time).
//
// Lifetime: made with extension count 0 and held by the engine's extension
// list; destroyed with the engine. The object counts the core from Attach.
#pragma once

#include <atomic>

#include "core/player/IPlayerListener.h"
#include "core/scriptobjects/IScriptPlayer.h"
#include "core/scriptobjects/ScriptExtension.h"

class PlayerSettingsScriptObject;

class ScriptPlayerObject final : public ScriptExtension<IScriptPlayer, IID_ScriptPlayer>, private IPlayerListener {
 public:
  // The object made for host and added as its newest extension, with its
  // script object (named "default") and settings child; null when either
  // cannot be made. Uncounted: the host holds it.
  static ScriptPlayerObject* Make(IExtensionHost* host);

  // Both faces' counting slots are the host's.
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
    return ScriptExtension::QueryInterface(iid, out, addRef, after);
  }
  int AddRef() override { return ScriptExtension::AddRef(); }
  int Release() override { return ScriptExtension::Release(); }

  // IScriptPlayer
  int Detach() override;
  int Attach(IPlayer* player, IMediaCore* core) override;
  int FindPlaylist(const Text& name, IPlaylist** out) override;

  // For the methods, which hold a count on the player for the call.
  IPlayer* Player() const { return m_player.load(); }
  bool Attached() const { return Player() != nullptr; }

 private:
  explicit ScriptPlayerObject(IExtensionHost* host) : ScriptExtension(host) {}
  ~ScriptPlayerObject() override;

  // IPlayerListener
  int OnEvent(IPlayer* player, int32_t code, const Text& text) override;

  std::atomic<IPlayer*> m_player{nullptr};  // not counted: the object is part of it
  CriticalSection m_coreLock;
  IMediaCore* m_core = nullptr;                      // counted
  CriticalSection m_delivery;                        // one notification at a time
  PlayerSettingsScriptObject* m_settings = nullptr;  // counted
};
