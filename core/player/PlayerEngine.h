// PlayerEngine: one player of the media core (IPlayer.h). It owns a media
// chain, plays the entries of its associated playlist through it, carries
// out every command on its own thread in arrival order (folding bursts of
// moves and seeks, PlayerRequest.h), raises its events on its own event
// thread, and keeps its settings and DSP controls.
//
// Identity: an extension host. Asking it for IID_ExtensionHost answers the
// host face; every other interface is asked of its extensions from the
// newest, with the framework's `after` continuation; its own extension,
// added at construction, answers IID_Player, IID_ModuleProperties and
// IID_ModuleSettings (the settings face), IID_PlayerSettingsSink; nothing
// found answers -1. Its counting and host slots are ExtensionHostObject's.
//
// Locks: the request lock guards only the queue and is never held while a
// request runs. The playlist lock guards the flags (shuffle, repeat), the
// current and announced UIDs, the volume, the pending seek and the playlist
// pointer; it is taken before a playlist's own lock and never held while the
// media chain or a listener is called, nor while the player registers with a
// playlist (a playlist delivering its changes to the player would wait for it
// otherwise). Settling the current entry keeps the playlist's own lock, taken
// under the playlist lock, until its Stop and Play are queued. The listener
// lock guards the listener list alone. The DSP lock guards the control list.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/managers/PlayerOwner.h"
#include "core/player/EventPool.h"
#include "core/player/IDspControl.h"
#include "core/player/IMediaChain.h"
#include "core/player/IMediaChainOwner.h"
#include "core/player/IPlayer.h"
#include "core/player/IPlayerSettingsSink.h"
#include "core/player/PlayerRequest.h"
#include "core/playlist/IPlaylist.h"
#include "core/services/NotificationQueue.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/TArray.h"
#include "platform/Event.h"
#include "platform/Thread.h"

class IPrefs;

// One raised event: the code and its text.
struct PlayerEvent {
  int32_t code;
  TString<unsigned short> text;
};

class PlayerEngine final : public ExtensionHostObject<PlayerEngine, IExtensionHost, IPlayer, IModuleSettings,
                                                      IPlayerSettingsSink, OwnExtension>,
                           private IMediaChainOwner,
                           private IPlaylistListener {
 public:
  // Transition times are kept within this many seconds.
  static constexpr double kMaxTransitionSeconds = 60.0;
  static constexpr double kDefaultCrossfadeSeconds = 5.0;
  // The scan cost limit of the scan a new entry's information waits for.
  static constexpr int32_t kQuickScanCost = 767;

  // owner: the player manager (its identity is counted until Shutdown; may be
  // null); chain: the media chain, counted by the player (may be null: every
  // playback command then answers player error 6).
  PlayerEngine(PlayerOwner* owner, IMediaChain* chain);

  // IPlayer
  int Shutdown() override;
  int GetName(TString<unsigned short>* out) override;
  int SetName(const TString<unsigned short>& name) override;
  TString<unsigned short>* GetFileExtensions(TString<unsigned short>* out) override;
  int GetFileTypes(FileTypeList* list) override;
  int Play(PlayerCall call) override;
  int WaveWrite(WaveWriteMode mode, PlayerCall call) override;
  int Stop(PlayerCall call) override;
  int Pause(PlayerCall call) override;
  int Next(PlayerCall call) override;
  int Previous(PlayerCall call) override;
  int SeekTo(PlaylistUID uid, double time, uint32_t options, PlayerCall call) override;
  int SeekToIndex(int32_t index, double time, uint32_t options, PlayerCall call) override;
  int Scan(double seconds, uint32_t options, PlayerCall call) override;
  int GetInfo(PlayerStatus* out) override;
  int GetChainInfo(PlayerStatus* out, IAudioChain* chain) override;
  int GetPlayProgress(double* out) override;
  int GetShuffle(bool* out) override;
  int SetShuffle(bool on) override;
  int GetRepeat(int32_t* out) override;
  int SetRepeat(int32_t mode) override;
  int GetVolume(double* out) override;
  int SetVolume(double volume) override;
  int GetPlaybackMethod(int32_t* method, double* seconds) override;
  int SetPlaybackMethod(int32_t method, double seconds) override;
  int SetAssociatedPlaylist(IPlaylist* playlist) override;
  int GetAssociatedPlaylist(IPlaylist** inOut) override;
  int SetListener(IPlayerListener* listener, bool add) override;
  // IPlayer 31-37 and IModuleSettings 3-9: the chain's properties.
  int GetString(const unsigned short* name, TString<unsigned short>* out) override;
  int GetInt(const unsigned short* name, int32_t* out) override;
  int GetDouble(const unsigned short* name, double* out) override;
  int EnumProperties(PropertyList* list) override;
  int SetString(const unsigned short* name, const unsigned short* value) override;
  int SetInt(const unsigned short* name, int32_t value) override;
  int SetDouble(const unsigned short* name, double value) override;
  // IPlayer 38, 39 and IModuleSettings 10, 11.
  int LoadSettings(IPrefs* prefs) override;
  int SaveSettings(IPrefs* prefs) override;
  int SendFilterMessage(const unsigned short* text, int32_t value) override;
  int GetModuleNames(StringArray<unsigned short>* out) override;
  int SetModuleListener(IModuleListListener* listener, bool add) override;
  int GetModuleString(const unsigned short* module, const unsigned short* property,
                      TString<unsigned short>* out) override;
  int GetModuleDouble(const unsigned short* module, const unsigned short* property, double* out) override;
  int GetModuleInt(const unsigned short* module, const unsigned short* property, int32_t* out) override;
  int SetModuleString(const unsigned short* module, const unsigned short* property,
                      const unsigned short* value) override;
  int SetModuleDouble(const unsigned short* module, const unsigned short* property, double value) override;
  int SetModuleInt(const unsigned short* module, const unsigned short* property, int32_t value) override;
  int QueryDspControl(const Guid& iid, void** out) override;

  // IModuleSettings 12: the chain's filter message.
  int SendMessage(const unsigned short* text, int32_t value) override { return SendFilterMessage(text, value); }

  // IPlayerSettingsSink
  int AttachSettings(IScriptObject* parent) override;

  // For tests: the chain owner's face and the playlist listener face (what
  // the media chain and the playlist call), and the thread that runs requests.
  IMediaChainOwner* ChainOwnerFace() { return this; }
  IPlaylistListener* PlaylistListenerFace() { return this; }
  uint32_t PlayerThreadId() const { return m_threadId.load(); }
  int DspControlCount();
  int QueuedRequests();

 private:
  friend class ExtensionHostObject<PlayerEngine, IExtensionHost, IPlayer, IModuleSettings, IPlayerSettingsSink,
                                   OwnExtension>;
  ~PlayerEngine();

  // The engine's own extension.
  void* GetInterface(const Guid& iid) override;

  // IMediaChainOwner (PlayerCommands.cpp)
  int GetCurrentItem(PlaylistItemInfo* out) override;
  int Advance() override;
  int SetCurrentUID(PlaylistUID uid) override;
  int OnCurrentChanged(PlaylistUID uid) override;
  int OnChainFailed(const TString<unsigned short>& text) override;
  int ClearPendingPosition() override;

  // IPlaylistListener (PlayerCommands.cpp)
  void OnPlaylistChanged(const PlaylistChangeList* changes) override;

  // Requests
  int Submit(PlayerRequest request, PlayerCall call);
  // Queues up to two requests back to back, as one run.
  int Queue(const PlayerRequest* requests, size_t count);
  static unsigned PlayerMain(void* self);
  void RunRequests();
  void Complete(PlayerRequest* request);
  int Execute(PlayerRequest& request);

  // Execution (PlayerCommands.cpp)
  int ExecutePlay(ChainStartMode mode);
  int ExecuteStop();
  int ExecutePause();
  int ExecuteStep(bool forward);
  int ExecuteSeekToIndex(const PlayerRequest& request);
  int ExecuteScan(const PlayerRequest& request);
  int ExecuteSetPlaylist(IPlaylist* playlist);
  int SeekEntry(PlaylistUID uid, int32_t steps, double time, bool chainFlag, bool playAfter);
  int PlayEntry(PlaylistUID uid, double time);
  void RaiseFailure(int code);
  // Settles the current entry after the playlist changed (also run by Play
  // and SetPlaylist): Stop and Play when it had to move. A Play being run
  // settles in place: it stops the chain itself and goes on to start the
  // new entry, ahead of the requests queued behind it.
  enum class Settle { kQueued, kInPlace };
  void SettleCurrent(Settle how = Settle::kQueued);

  // Events
  void Raise(int32_t code, const TString<unsigned short>& text = TString<unsigned short>());
  void Deliver(PlayerEvent& event);
  TString<unsigned short> TextOf(int code);

  // Settings (PlayerSettings.cpp)
  void LoadDspControls();
  void DropDspControls();
  IPrefs* NewPrefs();
  int WithModule(const unsigned short* module, const std::function<int(IModuleSettings*, IPrefs*)>& use);

  // The playlist held for a call, counted (null when none).
  IPlaylist* HeldPlaylist();
  bool HeldPlaylistPresent();
  // Whether code is the "MediaSystem" error of that position.
  static bool MediaSystemIs(int code, int index);

  CriticalSection m_nameLock;
  TString<unsigned short> m_name;

  // Guarded by m_playlistLock.
  CriticalSection m_playlistLock;
  bool m_shuffle = false;
  int32_t m_repeat = kRepeatOff;
  PlaylistUID m_current = kNoUID;
  bool m_currentHeld = false;  // the current entry is counted in m_playlist
  PlaylistUID m_announced = kNoUID;
  double m_volume = 1.0;
  double m_pendingSeek = 0.0;  // 0: none
  IPlaylist* m_playlist = nullptr;
  uint32_t m_advances = 0;  // Advances past a current entry since one was heard or a stopped chain started

  IMediaChain* m_chain;
  CriticalSection m_listenerLock;
  TArray<IPlayerListener*> m_listeners;  // not counted

  std::mutex m_requestLock;
  std::deque<PlayerRequest*> m_queue;
  platform::Event m_requestEvent{platform::EventReset::Auto};
  EventPool m_waiters;
  std::unique_ptr<platform::Thread> m_thread;
  std::atomic<uint32_t> m_threadId{0};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_shutDown{false};

  CriticalSection m_dspLock;
  TArray<IDspControl*> m_dspControls;  // counted

  double m_seamlessSeconds = 0.0;
  double m_crossfadeSeconds = kDefaultCrossfadeSeconds;
  PlayerOwner* m_owner;
  IQorObject* m_ownerIdentity = nullptr;  // counted until Shutdown
  IPrefs* m_prefs = nullptr;              // the player's section after LoadSettings

  NotificationQueue<PlayerEvent> m_events{[this](PlayerEvent& e) { Deliver(e); }};
  std::atomic<bool> m_eventsOpen{true};
};
