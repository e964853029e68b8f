// PlayerSettingsScriptObject: the child "settings" of a player's script
// object (class "Script Player Settings Object", no methods), with one
// child per audio module that has settings (PlayerSettingScriptObject,
// class "Script Player Setting Object", named by the module), through which
// scripts read and change the player's own settings of that module:
//
//   :zimbrel.players.default.settings.<module>.Get(item)
//   :zimbrel.players.default.settings.<module>.Set(item, value)
//
// Get tries the item as a text, then as an integer ("%d"), then as a real
// ("%lf"); an item the module lacks answers an empty result. Set tries the
// text, then the text read as an integer (decimal, or hexadecimal after
// "0x"), then as a real; the last failure is reported.
//
// The children follow the player manager's list of modules with settings:
// Attach builds them, and every change of the list rebuilds them (a module
// without a child gets one, a child whose module went is removed and
// detached; names compare without regard to case).
//
// Faces: the host face and the aggregated script object. A setting object
// answers its private face IID_PlayerSettingHost to its own methods.
//
// Lifetime: the player is not counted (the settings object is part of the
// player's script object, which is part of the player). The settings object
// and its children share a link to the player that Detach cuts, so a setting
// object a script still holds after its player went reaches nothing (its
// calls answer "not found"); a call in progress finishes before the link is
// cut. Attach counts the core (whose player manager keeps the list and its
// listener) until Detach.
//
// Threading: rebuilds run under the settings object's lock, on the thread
// that attaches or on the thread that refreshed the module list; Get and Set
// run on the script's thread and leave the script executor while they wait
// for the player.
#pragma once

#include <memory>
#include <mutex>

#include "core/managers/IModuleListListener.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/TString.h"

class IMediaCore;
class IPlayer;
class IScriptObject;
class PlayerOwner;

// {4D1C2A37-8E0B-4F65-9C3A-7B2E51D6A944}: a setting object's private face.
inline constexpr Guid IID_PlayerSettingHost = {
    0x4D1C2A37, 0x8E0B, 0x4F65, {0x9C, 0x3A, 0x7B, 0x2E, 0x51, 0xD6, 0xA9, 0x44}};

// The player the settings objects reach, cut by Detach; a holder of the
// lock may use the player.
struct PlayerLink {
  std::mutex lock;
  IPlayer* player = nullptr;  // not counted
};

class PlayerSettingScriptObject final
    : public ExtensionHostObject<PlayerSettingScriptObject, IExtensionHost, OwnExtension> {
 public:
  using Text = TString<unsigned short>;

  PlayerSettingScriptObject(const Text& module, std::shared_ptr<PlayerLink> link)
      : m_module(module), m_link(std::move(link)) {}
  // Once counted: the script object with Get and Set; null without the
  // markup module. Uncounted: the object holds it.
  IScriptObject* Build();

  void* GetInterface(const Guid& iid) override { return iid == IID_PlayerSettingHost ? this : nullptr; }

  const Text& Module() const { return m_module; }
  // Runs use(player) under the link's lock; kErrNotFound once the player
  // went.
  template <class Use>
  int WithPlayer(Use use) {
    std::lock_guard<std::mutex> hold(m_link->lock);
    return m_link->player ? use(m_link->player) : kErrNotFound;
  }

 private:
  friend class ExtensionHostObject<PlayerSettingScriptObject, IExtensionHost, OwnExtension>;
  ~PlayerSettingScriptObject() { ReleaseExtensions(); }

  const Text m_module;
  const std::shared_ptr<PlayerLink> m_link;
};

class PlayerSettingsScriptObject final
    : public ExtensionHostObject<PlayerSettingsScriptObject, IExtensionHost, OwnExtension>,
      private IModuleListListener {
 public:
  PlayerSettingsScriptObject();
  // Once counted: the script object "settings"; null without the markup
  // module. Uncounted: the object holds it.
  IScriptObject* Build();

  // Follows the modules of the core's player manager for the player (0;
  // kErrAlreadyExists when attached already, kErrInvalidParameter for a null
  // player or core).
  int Attach(IPlayer* player, IMediaCore* core);
  // Stops following them and cuts the children's link to the player.
  void Detach();

  void* GetInterface(const Guid&) override { return nullptr; }

 private:
  friend class ExtensionHostObject<PlayerSettingsScriptObject, IExtensionHost, OwnExtension>;
  ~PlayerSettingsScriptObject();

  void OnModuleListChanged() override;
  void Rebuild();

  IScriptObject* m_script = nullptr;  // the extension's face, uncounted
  std::shared_ptr<PlayerLink> m_link;
  CriticalSection m_lock;          // serialises rebuilds; guards m_owner and m_core
  PlayerOwner* m_owner = nullptr;  // the core's player manager while attached
  IMediaCore* m_core = nullptr;    // counted while attached
};
