// PlaylistEngine: one playlist of the media core (IPlaylist.h): the entries
// in their block list, the tables that find them, the shuffle order, the
// versions and change lists, the lock, and the worker thread that delivers
// each batch of changes to the listeners.
//
// Identity: an extension host (IPlaylistObject is its base face). Asking it
// for IID_ExtensionHost answers the base face; any other interface is asked
// of its extensions from the newest, with the `after` continuation of the
// framework's convention; its own extension, added at construction, answers
// IID_Playlist and IID_PlaylistObject; nothing found answers -1. Its counting
// and host slots are ExtensionHostObject's.
//
// Removed entries: an entry removed while references to it are held stays
// in the removed table, readable and navigable; it keeps the UIDs of the
// entries that stood before and after it, and its shuffle links. When a
// removed entry is finally let go, the links of the held entries that led to
// it are carried on to where its own links led, so navigation from a held
// entry never answers a UID that is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "framework/foundation/ListenerList.h"
#include "core/playlist/EntryBlockList.h"
#include "core/playlist/IPlaylist.h"
#include "core/playlist/IPlaylistObject.h"
#include "core/playlist/ItemPool.h"
#include "core/playlist/PlaylistEntry.h"
#include "core/playlist/PlaylistLock.h"
#include "core/playlist/PlaylistTables.h"
#include "core/services/IInstanceCounter.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "platform/Event.h"
#include "platform/Thread.h"

// A live entry's UID and list position, as removals and moves note them.
struct EntryPosition {
  PlaylistUID uid;
  uint32_t position;
  PlaylistEntry* entry = nullptr;
};

class PlaylistEngine final : public ExtensionHostObject<PlaylistEngine, IPlaylistObject, IPlaylist, OwnExtension>,
                             private PlaylistLockOwner {
 public:
  // The draws a new entry makes for a place in the shuffle order before it
  // takes the end of the order.
  static constexpr int kShuffleDraws = 16;

  // A play time: seconds and how sure they are.
  struct PlayTime {
    double seconds;
    DurationType type;
  };

  PlaylistEngine();

  // IPlaylistObject (its IExtensionHost slots are the base's)
  int Reserved5() override { return kErrNotImplemented; }
  int GetPlayTime(double* seconds, int32_t* durationType, PlaylistUID stopUid) override;

  // IPlaylist
  int Shutdown() override;
  int GetName(TString<unsigned short>* out) override;
  int SetName(const TString<unsigned short>& name) override;
  int AddItems(const PlaylistItemInfoList& items, PlaylistUID idAfter, PlaylistUIDList* newUids) override;
  int RemoveItems(const PlaylistUIDList& uids) override;
  int RemoveAll() override;
  int MoveItem(PlaylistUID uid, PlaylistUID idAfter) override;
  int MoveItems(const PlaylistUIDList& uids, PlaylistUID idAfter) override;
  int AddRefItems(const PlaylistUIDList& uids) override;
  int ReleaseItems(const PlaylistUIDList& uids) override;
  int GetFirstUID(PlaylistUID* out, bool shuffled) override;
  int GetNextUID(PlaylistUID uid, PlaylistUID* out, bool shuffled) override;
  int GetPrevUID(PlaylistUID uid, PlaylistUID* out, bool shuffled) override;
  int Reshuffle() override;
  int Sort(int32_t key, bool ascending, const TString<unsigned short>& tokenName) override;
  int RandomizeList() override;
  int Reverse() override;
  int Lock(int32_t* key) override;
  int Unlock(int32_t key) override;
  int UpdateLock(int32_t key) override;
  uint32_t GetCurrentVersion() override;
  int GetCurrentInfoList(PlaylistItemInfoList* out, uint32_t* version) override;
  int GetCurrentList(PlaylistUIDList* out, uint32_t* version) override;
  int GetChangeList(PlaylistUIDList* out, bool* structureChanged, uint32_t since, uint32_t* version) override;
  int32_t GetCount() override;
  int GetUIDIndex(PlaylistUID uid) override;
  int GetUIDAtIndex(int32_t index, PlaylistUID* out) override;
  int GetUIDForURL(const TString<unsigned short>& url, PlaylistUID* out) override;
  int GetTotalPlayTime(double* seconds, int32_t* durationType) override;
  int GetSongAtTime(double time, bool fraction, PlaylistUID* uid, double* offset) override;
  int GetPlayTimeBefore(double* seconds, int32_t* durationType, PlaylistUID uid) override;
  int UpdateItems(const PlaylistItemInfoList& items) override;
  int UpdateItem(PlaylistUID uid, const PlaylistItemInfo& info) override;
  int GetUIDInfos(PlaylistItemInfoList* inOut) override;
  int GetUIDInfo(PlaylistUID uid, PlaylistItemInfo* out) override;
  int GetTokenList(TArray<TokenCount>* out) override;
  int CopyFrom(IPlaylist* source, bool append) override;
  int SetListener(IPlaylistListener* listener, bool add, bool wantsChanges) override;
  int StartIdleScan() override;
  int StopIdleScan() override;
  bool CurrentlyIdleScanning() override;
  bool IdleScanningIsActive() override;
  int SetIdleScan(int32_t type, bool startImmediately) override;
  int Debug() override;

  // For tests: the storage as it stands (read under the test's own care).
  const EntryBlockList& BlockList() const { return m_list; }
  PlaylistUID ShuffleFirst() const { return m_shuffleFirst; }
  // The shuffle order walked from its first entry under one holding
  // (bounded by the count, so a broken order shows as a wrong answer).
  std::vector<PlaylistUID> ShuffleWalk();
  int32_t TokenCountOf(const TString<unsigned short>& name) const { return m_tokens.CountOf(name); }
  uint32_t RemovedCount() const { return m_removed.Size(); }
  int32_t IdleCursor() const { return m_idleCursor; }
  PlaylistLock& PlaylistLockForTests() { return m_lock; }

 private:
  friend class ExtensionHostObject<PlaylistEngine, IPlaylistObject, IPlaylist, OwnExtension>;
  ~PlaylistEngine();

  // The engine's own extension.
  void* GetInterface(const Guid& iid) override;

  // PlaylistLockOwner
  PlaylistChangeList* TakePendingChanges() override;
  void DeliverChanges(PlaylistChangeList* changes) override;

  // Worker
  static unsigned WorkerMain(void* self);
  void DeliverQueued();

  // Changes, recorded under the lock.
  PlaylistChangeList& Pending();
  void AdvanceVersions();
  void RecordRun(PlaylistChangeType type, const std::vector<PlaylistEntry*>& run, PlaylistUID idAfter);
  void RecordRun(PlaylistChangeType type, const PlaylistUID* run, size_t n, PlaylistUID idAfter);
  void RecordAllRemoved();
  void RecordAllMoved();
  void RecordUpdated(PlaylistUID uid);
  void ResetIdleCursor() { m_idleCursor = kIdleCursorStart; }

  // Entries
  PlaylistEntry* Live(PlaylistUID uid) const { return uid ? m_live.Find(uid) : nullptr; }
  PlaylistEntry* LiveOrRemoved(PlaylistUID uid) const;
  bool InUse(PlaylistUID uid) const { return m_live.Find(uid) || m_removed.Find(uid); }
  PlaylistUID IssueUid(const std::unordered_set<PlaylistUID>& supplied);
  void CountTokens(const PlaylistEntry* e);
  void UncountTokens(const PlaylistEntry* e);
  // An entry leaves the live order: token counts, shuffle order, removed
  // table, removed flag (the URL and UID tables are left to the caller).
  void Retire(PlaylistEntry* e);
  // Drops one reference of each; the entries that reach none are let go
  // (the links of the held ones carried past them first).
  void DropReferences(const std::vector<PlaylistEntry*>& entries);
  // The steps of RemoveItems and MoveItems (PlaylistEngine.cpp).
  struct Runs;
  bool LivePositions(const PlaylistUIDList& uids, std::vector<EntryPosition>* pairs) const;
  static Runs RunsOf(const std::vector<EntryPosition>& pairs);
  bool AnyHeld(const Runs& removal) const;
  void NoteRemovalNeighbours(const Runs& removal);
  void TakeOut(const Runs& removal, bool letGo);
  void RetireRange(const std::vector<PlaylistEntry*>& entries, size_t from, size_t to);
  void RecordRemovedRuns(const Runs& removal);
  void RecordMovedRuns(const Runs& moved, PlaylistUID idAfter);
  // A removed entry that somebody besides the list holds goes into the
  // removed table.
  void KeepIfHeld(PlaylistEntry* e);
  // The links of the held removed entries that lead to entries about to go
  // are carried on past them.
  void CarryLinksPast(const std::vector<PlaylistEntry*>& going);
  int Navigate(PlaylistUID uid, PlaylistUID* out, bool shuffled, bool forward);
  void Rebuild(const std::vector<PlaylistEntry*>& order);
  int UpdateLocked(PlaylistEntry* e, const PlaylistItemInfo& info);

  // Play time (PlaylistPlayTime.cpp), under the lock: the seconds of the
  // entries before stopUid (kNoUID: all) and how sure they are.
  PlayTime PlayTimeLocked(PlaylistUID stopUid) const;
  // Copying and the debug dump (PlaylistRecords.cpp).
  static int SnapshotOf(IPlaylist* source, PlaylistItemInfoList* out);
  TString<char> DebugText();

  // Shuffle order (PlaylistOrdering.cpp)
  void ShuffleInsert(PlaylistEntry* e, uint32_t bound);
  void ShuffleRemove(PlaylistEntry* e);

  static constexpr int32_t kIdleCursorStart = -1;

  // Idle scan (PlaylistIdleScan.cpp).
  static unsigned IdleScanMain(void* self);
  void RunIdleScan();
  // Under the playlist lock: the next entry from the cursor that needs a
  // scan of the type; at the end of a pass the cursor is parked.
  bool FindEntryToScan(int32_t type, PlaylistItemInfo* out);
  // Codes 6 to 10, each queued as a batch of its own.
  void RecordIdle(PlaylistChangeType type);

  CriticalSection m_idleLock;
  int32_t m_idleType = kIdleScanQuick;          // m_idleLock
  bool m_idleStartImmediately = false;          // m_idleLock
  bool m_idleRestart = false;                   // m_idleLock
  bool m_idleRunning = false;                   // m_idleLock
  std::unique_ptr<platform::Thread> m_scanner;  // m_idleLock
  std::atomic<bool> m_idleScanning{false};      // written by the scanner thread only
  platform::Event m_idleStop{platform::EventReset::Auto};

  CriticalSection m_nameLock;
  TString<unsigned short> m_name;
  ListenerList<IPlaylistListener, bool> m_listeners;  // with wantsChanges

  std::mutex m_queueLock;
  std::deque<std::unique_ptr<PlaylistChangeList>> m_queue;
  platform::Event m_workerEvent{platform::EventReset::Auto};
  std::atomic<bool> m_stop{false};
  std::unique_ptr<platform::Thread> m_worker;  // the constructor's and Shutdown's only
  bool m_workerStarted = false;                // fixed once constructed

  // Everything below is guarded by m_lock.
  std::unique_ptr<PlaylistChangeList> m_pending;
  ItemPool<PlaylistEntry> m_pool;
  EntryBlockList m_list;
  PlaylistUID m_shuffleFirst = kNoUID;
  PlaylistUID m_shuffleLast = kNoUID;
  uint32_t m_insertions = 0;
  UidTable m_live;
  UrlTable m_urls;
  UidTable m_removed;
  TokenTable m_tokens;
  uint32_t m_version = 0;
  uint32_t m_structureVersion = 0;
  int32_t m_idleCursor = kIdleCursorStart;
  PlaylistLock m_lock;
  IInstanceCounter* m_counter = nullptr;
};
