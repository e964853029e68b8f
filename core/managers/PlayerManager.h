// PlayerManager: the media core's players by name (IPlayerManager.h), the
// loading and saving of each player's settings, and the cache of audio
// module instances its players share (ModuleCache.h), which the one-second
// ticker trims.
#pragma once

#include "core/managers/IPlayerManager.h"
#include "core/managers/ModuleCache.h"
#include "core/managers/NamedRegistry.h"
#include "core/managers/PlayerOwner.h"
#include "core/services/ITicker.h"

class PlayerManager final : public NamedRegistry<IPlayerManager, IPlayer>, public PlayerOwner {
 public:
  // core: the media core's count, which every player holds while it runs;
  // listener: the core's face that every player reports its events to. Lists
  // the audio modules, and joins the ticker and the framework's registry
  // listeners.
  PlayerManager(IQorObject* core, IPlayerListener* listener);
  // Leaves the ticker, drops every cached instance, saves the settings of the
  // players still listed and releases them.
  ~PlayerManager();

  // PlayerOwner
  IQorObject* Identity() override { return &m_identity; }
  int GetModuleNames(StringArray<unsigned short>* out) override { return m_modules.GetModuleNames(out); }
  int SetModuleListListener(IModuleListListener* listener, bool add) override {
    return m_modules.SetListener(listener, add);
  }
  int GetModule(const TString<unsigned short>& module, const TString<unsigned short>& key, IPrefs* settings,
                IQorObject** out) override {
    return m_modules.GetModule(module, key, settings, out);
  }

  // The ticker's round (once a second): unused module instances go.
  ITickClient* TickClient() { return &m_tick; }
  ModuleCache& Modules() { return m_modules; }
  // Lists the modules again (the framework's registry changed).
  void RefreshModules();

 private:
  // The face through which players count the core: no interface of its own.
  class CoreIdentity final : public IQorObject {
   public:
    explicit CoreIdentity(IQorObject* core) : m_core(core) {}
    int QueryInterface(const Guid&, void** out, bool, void*) override {
      if (out) *out = nullptr;
      return kErrUnknownType;
    }
    int AddRef() override { return m_core->AddRef(); }
    int Release() override { return m_core->Release(); }

   private:
    IQorObject* m_core;
  };
  class TickFace final : public ITickClient {
   public:
    explicit TickFace(ModuleCache& modules) : m_modules(modules) {}
    void Tick() override { m_modules.ExpireUnused(); }

   private:
    ModuleCache& m_modules;
  };
  // The framework calls slot 0, without arguments, when its class registry
  // changes.
  class LibraryListener final {
   public:
    explicit LibraryListener(PlayerManager& owner) : m_owner(owner) {}
    virtual void OnLibraryChanged() { m_owner.RefreshModules(); }

   private:
    PlayerManager& m_owner;
  };

  int CreateEngine(IPlayer** out, NameOrigin origin) override;
  void OnAdded(IPlayer* player) override;
  void OnRemoved(IPlayer* player) override;
  // A new accessor open on "zimbrel/gui/player" (created); null without one.
  static IPrefs* OpenPlayerSection();

  CoreIdentity m_identity;
  IPlayerListener* m_listener;
  ModuleCache m_modules;
  TickFace m_tick{m_modules};
  LibraryListener m_libraryListener{*this};
  ITicker* m_ticker = nullptr;
  IQorLibrary* m_library = nullptr;
};
