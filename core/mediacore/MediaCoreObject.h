// MediaCoreObject: the core object (IMediaCore.h) and the player-listener
// face every player reports its events to; it relays them to the core
// listeners on its notification thread.
#pragma once

#include <memory>

#include "framework/foundation/ListenerList.h"
#include "core/managers/PlayerManager.h"
#include "core/managers/PlaylistManager.h"
#include "core/mediacore/CommandSink.h"
#include "core/mediacore/IMediaCore.h"
#include "core/player/IPlayerListener.h"
#include "core/services/NotificationQueue.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/QorObject.h"
#include "framework/foundation/TArray.h"

// One relayed event: the code, a copy of the text, the player (uncounted).
struct CoreEvent {
  int32_t code;
  TString<unsigned short> text;
  IPlayer* player;
};

class MediaCoreObject final : public QorObject<MediaCoreObject, IMediaCore, IPlayerListener> {
 public:
  // QueryInterface answers -15 for every identifier; the player-listener face
  // is handed to players directly and counts the core.
  static constexpr Face kFaces[] = {Face::None()};

  // The playlist manager (reads its idle-scan settings), the player manager
  // (lists the audio modules, joins the ticker), then the notification queue
  // with its thread.
  MediaCoreObject();

  int SetApplicationPath(const TString<unsigned short>& path) override;
  int Shutdown() override;
  int GetApplicationPath(TString<unsigned short>* out) override;
  int GetVersion(TString<unsigned short>* out) override;
  int GetBuildDate(TString<unsigned short>* out) override;
  TString<unsigned short>* ScrambleProxyPassword(TString<unsigned short>* out, const TString<unsigned short>& text,
                                                 bool unscramble) override;
  int ApplyProxySettings(INetStream* stream) override;
  int CreateCommandSink(ICoreCommandSink** out, int32_t id, int32_t unused1, int32_t unused2, int32_t unused3,
                        int32_t flag) override;
  int RemoveCommandSink(ICoreCommandSink* sink) override;
  IPlaylistManager* GetPlaylistManager() override { return &m_playlists; }
  IPlayerManager* GetPlayerManager() override { return &m_players; }
  int SetCoreListener(ICoreListener* listener, bool add) override;

  // IPlayerListener: queues the event and returns at once.
  int OnEvent(IPlayer* player, int32_t code, const TString<unsigned short>& text) override;

  IPlayerListener* PlayerListenerFace() { return this; }
  PlayerManager& Players() { return m_players; }
  PlaylistManager& Playlists() { return m_playlists; }

 private:
  friend QorObject;
  // The queue first (its thread ends), then the sinks, the player manager
  // (saves and releases its remaining players) and the playlist manager
  // (saves the idle-scan settings).
  ~MediaCoreObject();
  void Relay(CoreEvent& event);

  PlaylistManager m_playlists;
  PlayerManager m_players;
  ListenerList<ICoreListener> m_listeners;
  CriticalSection m_sinkLock;
  TArray<CommandSink*> m_sinks;  // one reference each
  CriticalSection m_pathLock;
  TString<unsigned short> m_applicationPath;
  // Last, so that it is built after and stopped before everything it uses.
  NotificationQueue<CoreEvent> m_events{[this](CoreEvent& e) { Relay(e); }};
};
