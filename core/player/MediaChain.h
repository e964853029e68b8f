// MediaChain: a player's control over the audio chains of the audio system
// (IMediaChain.h holds the contract). It builds one chain per playlist entry
// (Open), keeps the chains of the player in a list with their roles, swaps
// them once a new one has buffered, joins them through a mixer (Seamless) or
// fades them against each other (Crossfade), and reports what is heard.
//
// Files: MediaChain.cpp the object, the numbering of chains and instances,
// the chain list and Open; MediaChainPlayback.cpp starting, stopping,
// swapping, the chains' notifications and the joined transitions;
// MediaChainInfo.cpp stream information, properties, seeks, volume and the
// entry records a chain fills.
//
// Locks: the state lock, then the chain-list lock, then the open lock, never
// the other way. Chains leave the list under the locks but are stopped of
// their callbacks and released with no lock held, since letting go of a
// chain waits for a notification of it in progress, which may itself wait
// for a lock. The owner is called with no lock held, except SetCurrentUID at
// the start of a move and OnCurrentChanged at a crossfade's start.
//
// Ownership: counts its chains, its mixer, the module prefs and the error
// registry; the owner and the owner player are not counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "audio/system/contract/IAudioChain.h"
#include "audio/system/contract/IAudioMixer.h"
#include "audio/system/contract/IAudioSystem.h"
#include "audio/system/contract/ICallbackSink.h"
#include "audio/system/contract/IModuleSettings.h"
#include "core/player/IMediaChain.h"
#include "core/player/IMediaChainOwner.h"
#include "core/player/IPlayer.h"
#include "framework/IErrorStrings.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/QorObject.h"

// The roles of the chains in the list.
enum ChainRole : int32_t { kRoleRetiring = 0, kRoleCurrent = 1, kRoleSuccessor = 2, kRolePrepared = 3 };
// What Open builds.
enum ChainOpenMode : int32_t {
  kOpenPlay = 0,         // the default endpoint (a mixer input in Seamless playback)
  kOpenScan = 1,         // the silent dummy output, no filters, nothing extra
  kOpenWriteOnly = 2,    // the wave writer as the endpoint
  kOpenWriteAndPlay = 3  // the default endpoint and the wave writer in the chain
};
// The tags of timed events, in the low four bits of their context.
enum ChainEventTag : int32_t { kTagPrepareCrossfade = 1, kTagStartCrossfade = 2, kTagPrepareSeamless = 3 };

// Process-wide numbering: chain ids 16, 32, 48 ...; instance ids 1, 2, 3 ...
int32_t NextChainId();
uint32_t NextInstanceId();

// The scan cost limit that lets every reader in.
constexpr int32_t kAnyScanCost = 0x7FFFFFFF;
// The buffer level a new chain reaches before it is heard.
constexpr double kSwapBufferLevel = 0.75;
// "warmuptime" of a chain that does not answer it.
constexpr double kDefaultWarmupSeconds = 5.0;

class MediaChain final : public QorObject<MediaChain, IMediaChain, IModuleSettings, ICallbackSink> {
 public:
  static constexpr Face kFaces[] = {
      Face::Of<IMediaChain>(IID_MediaChain),
      Face::Of<IModuleSettings>(IID_ModuleProperties),
      Face::Of<IModuleSettings>(IID_ModuleSettings),
  };

  MediaChain();

  // IMediaChain
  int SetOwnerPlayer(IPlayer* player) override;
  TString<unsigned short>* GetFileExtensions(TString<unsigned short>* out) override;
  int GetFileTypes(FileTypeList* list) override;
  int SetOwner(IMediaChainOwner* owner) override;
  int GetPlaybackMethod(int32_t* method, double* seconds) override;
  int SetPlaybackMethod(int32_t method, double seconds) override;
  int Start(double seconds, ChainStartMode mode) override;
  int Stop() override;
  int Pause() override;
  int Play(PlaylistUID uid, double seconds) override;
  int SeekTime(double seconds, int32_t flag) override;
  int32_t GetState() override;
  int SetVolume(double volume) override;
  int SetBalance(double balance) override;
  int ScanItem(const PlaylistItemInfo& info, ScanDepth depth, int32_t maxScanCost) override;
  int DropPrepared() override;
  int GetStreamInfo(ChainStreamInfo* out) override;
  int GetString(const unsigned short* name, TString<unsigned short>* out) override;
  int GetInt(const unsigned short* name, int32_t* out) override;
  int GetDouble(const unsigned short* name, double* out) override;
  int EnumProperties(PropertyList* list) override;
  int SetString(const unsigned short* name, const unsigned short* value) override;
  int SetInt(const unsigned short* name, int32_t value) override;
  int SetDouble(const unsigned short* name, double value) override;
  int SetModulePrefs(IPrefs* prefs) override;
  int Reserved28(int32_t, int32_t) override { return kOk; }
  int SendFilterMessage(const unsigned short* text, int32_t value) override;
  int GetCurrentChain(IAudioChain** out, int32_t* chainId) override;
  int UpdateItemInfo(PlaylistItemInfo* inOut) override;
  int SetPendingPosition(double seconds) override;
  int Open(const PlaylistItemInfo& info, int32_t chainId, IAudioChain** out, int32_t mode,
           int32_t maxScanCost) override;
  int ItemInfoFromChain(PlaylistItemInfo* out, IAudioChain* chain) override;
  int ReleasePendingPosition() override;

  // IModuleSettings: 3-9 are the slots above; LoadSettings keeps the prefs
  // for new chains; SaveSettings has nothing to save; SendMessage is the
  // filter message.
  int LoadSettings(IPrefs* prefs) override { return SetModulePrefs(prefs); }
  int SaveSettings(IPrefs*) override { return kOk; }
  int SendMessage(const unsigned short* text, int32_t value) override { return SendFilterMessage(text, value); }

  // ICallbackSink: the chains' notifications.
  int Notify(IAudioChain* source, int32_t code, intptr_t context, int32_t value) override;

  // For tests: the roles of the listed chains in list order, and their ids.
  std::vector<int32_t> Roles();
  std::vector<int32_t> ChainIds();

 private:
  friend QorObject;
  ~MediaChain();

  struct ChainEntry {
    IAudioChain* chain;  // counted
    int32_t chainId;
    PlaylistUID streamId;
    int32_t role;
    int32_t predecessor;  // chain id, 0 none
  };
  // A timed event added to a chain, taken back before the chain is let go.
  struct TimedEventRecord {
    IAudioChain* chain;  // not counted
    uint32_t instanceId;
    double time;
    intptr_t context;
  };

  // The chain list, under m_listLock.
  ChainEntry* FindById(int32_t chainId);
  ChainEntry* FindByPredecessor(int32_t chainId);
  ChainEntry* FindRole(int32_t role);
  ChainEntry* FindForStream(PlaylistUID uid, bool currentOrPrepared);
  // Takes the entry out of the list; its chain goes to `out` for Discard.
  void Unlist(ChainEntry* entry, std::vector<IAudioChain*>* out);
  void UnlistRole(int32_t role, std::vector<IAudioChain*>* out);
  bool Append(IAudioChain* chain, int32_t chainId, PlaylistUID uid, int32_t role, int32_t predecessor);
  // With no lock held: the chain's timed events and callback taken back,
  // then the reference dropped.
  void Discard(IAudioChain* chain);
  void DiscardAll(std::vector<IAudioChain*>& chains);
  // The chains let go on event threads, released (off those threads).
  void ReleaseGraveyard();
  // Marks a thread while it delivers a chain's notification.
  class NotifyScope {
   public:
    NotifyScope();
    ~NotifyScope();
    NotifyScope(const NotifyScope&) = delete;
    NotifyScope& operator=(const NotifyScope&) = delete;
    static bool Inside();
  };

  // Open's steps.
  int AddTimedEvent(IAudioChain* chain, uint32_t instanceId, double time, intptr_t context);
  int BuildOn(IAudioChain* chain, IAudioModule* endpoint, const PlaylistItemInfo& info, int32_t chainId,
              int32_t maxScanCost, uint32_t* instanceId);
  int OpenSeamless(IAudioSystem* system, IAudioChain* chain, const PlaylistItemInfo& info, int32_t chainId);
  void InsertExtras(IAudioChain* chain, const PlaylistItemInfo& info, int32_t mode);
  void AttachChainOwner(IQorObject* host);
  void ShowWarning(const char* text);
  static double WarmupOf(IAudioChain* chain);

  // Playback (MediaChainPlayback.cpp).
  int PlayEntry(PlaylistUID uid, double seconds, bool forced);
  // A move to an entry, carried from step to step.
  struct Move {
    PlaylistUID uid = kNoUID;
    double seconds = 0;
    bool forced = false;
    IMediaChainOwner* owner = nullptr;
    PlaylistItemInfo entry;
    int32_t chainId = 0;
    int32_t mode = kOpenPlay;
    uint32_t stops = 0;            // the Stops before the chain was built
    IAudioChain* chain = nullptr;  // counted until listed
    int32_t oldId = 0;             // the chain it takes over from
    bool ended = false;            // played out while it buffered, before it was listed
    int rc = kOk;
    std::vector<IAudioChain*> letGo;  // to be discarded with no lock held
  };
  enum class MoveStart { kDone, kTellOnly, kBuild };
  // PlayEntry's steps. Under the state lock: the owner's entry set and the
  // prepared chains let go; then nothing more while stopped (the owner told
  // of an entry chosen), the current chain started again when it plays the
  // entry, else a chain to build, with its id, the open mode and the Stops
  // so far.
  MoveStart BeginMove(Move& move);
  // With no lock held: the entry's chain opened, an entry that cannot be
  // opened skipped; false when the owner has none left. Then the chain buffered
  // (and sought) while the old one plays on.
  bool OpenForMove(Move& move);
  void BufferForMove(Move& move);
  // Under the state lock: the new chain listed as the current one, the old
  // one retiring and a successor let go; false (the new chain let go) when
  // it failed or a Stop came while it buffered.
  bool ListMoved(Move& move);
  // Under the state lock: the new chain started and the old one stopped
  // (Seamless starts the new one first, into the mixer both feed); true
  // when the owner is to be told of the entry.
  bool StartMoved(Move& move);
  int RestartInPlace(PlaylistUID uid, double seconds);
  void ApplyDeferredMethod();  // under the state lock
  void OnPlayedOut(int32_t chainId);
  // The announcement lock for a scope, or until it is left earlier.
  class AnnouncementHold {
   public:
    explicit AnnouncementHold(CriticalSection& lock) : m_lock(lock) { m_lock.Enter(); }
    ~AnnouncementHold() { Leave(); }
    AnnouncementHold(const AnnouncementHold&) = delete;
    AnnouncementHold& operator=(const AnnouncementHold&) = delete;
    void Leave() {
      if (m_held) m_lock.Leave();
      m_held = false;
    }

   private:
    CriticalSection& m_lock;
    bool m_held = true;
  };
  void OnInstanceChanged(int32_t chainId);
  // Counts a seek done; true when the pending position is to go now.
  bool SeekDone();
  // Under the state lock: false when nothing plays; else the method change is deferred.
  bool BeginJoin();
  void PrepareCrossfade(int32_t chainId);
  void StartCrossfade(int32_t chainId);
  void PrepareSeamless(int32_t chainId);
  void StopAndTell(const TString<unsigned short>& text);
  TString<unsigned short> ErrorText(int32_t code);
  static int32_t IntOf(IAudioChain* chain, const char16_t* name, int32_t fallback);
  static double DoubleOf(IAudioChain* chain, const char16_t* name, double fallback);

  // Info (MediaChainInfo.cpp): the chain properties are read from, counted
  // (the first Current, else the first Prepared), and its id.
  IAudioChain* ChosenChain(int32_t* chainId);
  int ToEveryChain(int (*call)(IModuleSettings*, const void*), const void* args);

  CriticalSection m_stateLock;
  CriticalSection m_listLock;
  CriticalSection m_openLock;
  CriticalSection m_timedLock;
  // Taken before the state lock: an entry's start and the end of playback
  // reach the owner one after the other, in the order they happened.
  CriticalSection m_announceLock;
  std::vector<ChainEntry> m_chains;              // m_listLock
  std::vector<TimedEventRecord> m_timedEvents;   // m_timedLock
  std::vector<std::pair<IAudioChain*, intptr_t>> m_registrations;  // m_timedLock: this sink's contexts
  std::vector<IAudioChain*> m_graveyard;                           // m_timedLock: counted, stopped
  IAudioChain* m_building = nullptr;             // m_listLock: the chain a move is buffering (not counted)
  int32_t m_buildingId = 0;                      // m_listLock: its id
  bool m_buildingEnded = false;                  // m_listLock: it played out while it buffered
  uint32_t m_stops = 0;                          // m_stateLock: Stops so far
  int32_t m_state = kChainStopped;               // m_stateLock
  IMediaChainOwner* m_owner = nullptr;
  bool m_methodDeferred = false;
  std::atomic<double> m_balance{0.0};
  std::atomic<double> m_volume{1.0};
  std::atomic<double> m_pendingPosition{kNoPendingPosition};
  std::atomic<int32_t> m_pendingHolds{0};
  // Seeks handed to the chains so far, those done (flushed, or refused), and
  // how many had been handed on when the pending position was set: it is
  // cleared once every seek is done and one of them came after it.
  std::atomic<uint64_t> m_seeksIssued{0};
  std::atomic<uint64_t> m_seeksDone{0};
  std::atomic<uint64_t> m_seeksBeforePending{0};
  int32_t m_method = 0;  // PlaybackMethod
  double m_crossfadeSeconds = 5.0;
  double m_seamlessSeconds = 0.0;
  int32_t m_pendingMethod = 0;
  int32_t m_openMode = kOpenPlay;
  IPrefs* m_modulePrefs = nullptr;  // m_openLock
  IPlayer* m_player = nullptr;
  IAudioMixer* m_mixer = nullptr;  // m_openLock
  IErrorStrings* m_errors = nullptr;
};
