// IPlaylist: one playlist of the media core, an ordered list of entries
// (PlaylistItemInfo records, each with its PlaylistUID), with versions and
// change lists, a second order for shuffled play, a lock that makes several
// operations atomic, change delivery to listeners and a background scan of
// its entries.
//
// Threading: any thread may call any slot. Every slot that reads or changes
// entries (6-19, 23-39, 46) holds the playlist's lock for its length; the lock
// is re-entrant for its owner thread, and Lock/Unlock (20, 21) let a caller
// hold it across several calls. A keyed holding taken through Lock expires 15
// seconds after it was taken or refreshed (UpdateLock), but never while its
// owner is inside an operation. The changes made under one holding are
// delivered as one batch on the playlist's worker thread after the outermost
// unlock (IPlaylistListener.h). Slots 0-5 and 40-45 do not take the lock.
//
// Ownership: records, UID lists and texts passed in are the caller's and are
// copied; out arguments are filled for the caller. An entry removed while
// somebody holds a reference to it (AddRefItems) stays readable and navigable
// until the last reference is dropped (ReleaseItems).
//
// Answers: 0 or a count for success; "Zimbrel Playlist Control" errors by
// position (PlaylistErrors.h), Basic Errors -5 (not found, lock not held), -6
// and -5 for listeners, -20 for UpdateLock; -9 for an unknown idle-scan type.
// IDAfter arguments: kBeforeFirst (0) before the first entry, kAfterLast (-1)
// after the last, any other value a live entry's UID.
#pragma once

#include <cstdint>

#include "core/playlist/IPlaylistListener.h"
#include "core/playlist/PlaylistChange.h"
#include "core/playlist/PlaylistItemInfo.h"
#include "framework/IQorObject.h"

// {BB64E2AF-9A3A-4A1D-BDE5-62D6CB827990}
inline constexpr Guid IID_Playlist = {0xBB64E2AF, 0x9A3A, 0x4A1D, {0xBD, 0xE5, 0x62, 0xD6, 0xCB, 0x82, 0x79, 0x90}};

// A token name in use and the number of live entries that carry it.
struct TokenCount {
  TString<unsigned short> name;
  int32_t count;
};

// Sort keys.
enum PlaylistSortKey : int32_t { kSortByTitle = 0, kSortByArtist = 1, kSortByToken = 2 };
// Idle-scan kinds.
enum IdleScanType : int32_t { kIdleScanQuick = 0, kIdleScanThorough = 1 };

class IPlaylist : public IQorObject {
 public:
  virtual int Shutdown() = 0;                                    // 3: 0
  virtual int GetName(TString<unsigned short>* out) = 0;         // 4: 0
  virtual int SetName(const TString<unsigned short>& name) = 0;  // 5: 0
  // 6: the items become one run after idAfter, each with a new UID unless it
  // brings its own (kItemHasUid); their UIDs in list order go to newUids when
  // given. 0; playlist error 0 (idAfter unknown), 4 (an item without fields or
  // URL), 5 (a supplied UID that is in use): nothing is added then.
  virtual int AddItems(const PlaylistItemInfoList& items, PlaylistUID idAfter, PlaylistUIDList* newUids) = 0;
  // 7: the number removed; playlist error 0 (a UID not live) or 1 (listed
  // twice): nothing is removed then.
  virtual int RemoveItems(const PlaylistUIDList& uids) = 0;
  virtual int RemoveAll() = 0;                                     // 8: 0
  virtual int MoveItem(PlaylistUID uid, PlaylistUID idAfter) = 0;  // 9: as MoveItems
  // 10: the entries become consecutive after idAfter in their old relative
  // order; the number moved; playlist error 0, 1, 2 (idAfter is one of them)
  // or 3 (idAfter unknown).
  virtual int MoveItems(const PlaylistUIDList& uids, PlaylistUID idAfter) = 0;
  virtual int AddRefItems(const PlaylistUIDList& uids) = 0;   // 11: 0; playlist error 0
  virtual int ReleaseItems(const PlaylistUIDList& uids) = 0;  // 12: 0; playlist error 0
  // 13-15: kNoUID at the end (start) of the order; in list order or, with
  // shuffled, in the shuffle order; a held removed entry continues where it
  // stood. 14 and 15: playlist error 0 for an unknown UID.
  virtual int GetFirstUID(PlaylistUID* out, bool shuffled) = 0;
  virtual int GetNextUID(PlaylistUID uid, PlaylistUID* out, bool shuffled) = 0;
  virtual int GetPrevUID(PlaylistUID uid, PlaylistUID* out, bool shuffled) = 0;
  virtual int Reshuffle() = 0;  // 16: a new shuffle order; 0
  // 17: by PlaylistSortKey (kSortByToken: the value of the token of that
  // name), in natural order; 0.
  virtual int Sort(int32_t key, bool ascending, const TString<unsigned short>& tokenName) = 0;
  virtual int RandomizeList() = 0;           // 18: 0
  virtual int Reverse() = 0;                 // 19: 0
  virtual int Lock(int32_t* key) = 0;        // 20: the key in force; 0
  virtual int Unlock(int32_t key) = 0;       // 21: 0; -5 not locked; a wrong key changes nothing
  virtual int UpdateLock(int32_t key) = 0;   // 22: 0; -20 not the owner or not the key in force
  virtual uint32_t GetCurrentVersion() = 0;  // 23
  // 24, 25: every entry (24: only its UID is written), in list order, and the
  // version. The list always ends with the playlist's count: an empty playlist
  // empties it (never hands back what the caller's list held). 0.
  virtual int GetCurrentInfoList(PlaylistItemInfoList* out, uint32_t* version) = 0;
  virtual int GetCurrentList(PlaylistUIDList* out, uint32_t* version) = 0;
  // 26: the UIDs of the entries added after version since (the list emptied
  // first, also for an empty playlist), whether the order changed after it,
  // and the version. 0.
  virtual int GetChangeList(PlaylistUIDList* out, bool* structureChanged, uint32_t since, uint32_t* version) = 0;
  virtual int32_t GetCount() = 0;                                                      // 27: live entries
  virtual int GetUIDIndex(PlaylistUID uid) = 0;                                        // 28: position; playlist error 0
  virtual int GetUIDAtIndex(int32_t index, PlaylistUID* out) = 0;                      // 29: negative from the end; -5
  virtual int GetUIDForURL(const TString<unsigned short>& url, PlaylistUID* out) = 0;  // 30: -5
  // 31: the seconds of every entry and their DurationType: an entry without
  // a usable length counts as the mean of the others (the answer is then an
  // estimate); Verified for an empty list; Unknown (0 seconds) when no entry
  // has a length; Infinite when any entry never ends. Either out may be null. 0.
  virtual int GetTotalPlayTime(double* seconds, int32_t* durationType) = 0;
  // 32: the entry playing at time seconds (with fraction: at that fraction
  // of the total) and how far into it; uid kNoUID past the end (offset left).
  // 0; playlist error 6 when the total is Unknown or Infinite (nothing written).
  virtual int GetSongAtTime(double time, bool fraction, PlaylistUID* uid, double* offset) = 0;
  // 33: as 31 for the entries before uid (all of them for a UID not listed).
  virtual int GetPlayTimeBefore(double* seconds, int32_t* durationType, PlaylistUID uid) = 0;
  // 34: every record names a live UID (else playlist error 0, nothing
  // changed); each is applied as 35; the number updated.
  virtual int UpdateItems(const PlaylistItemInfoList& items) = 0;
  // 35: the fields present in info replace the entry's (tokens by name,
  // without regard to case, new names appended); the UID and version bits are
  // ignored. 0; playlist error 0 for a UID not live.
  virtual int UpdateItem(PlaylistUID uid, const PlaylistItemInfo& info) = 0;
  // 36: 37 for each record's UID in order; the first failure. 0.
  virtual int GetUIDInfos(PlaylistItemInfoList* inOut) = 0;
  // 37: the entry's fields and presence bits, also of a removed entry still
  // held. 0; playlist error 0.
  virtual int GetUIDInfo(PlaylistUID uid, PlaylistItemInfo* out) = 0;
  // 38: each token name in use and the number of live entries carrying it. 0.
  virtual int GetTokenList(TArray<TokenCount>* out) = 0;
  // 39: the source's entries as they stand at one moment, appended (or, without
  // append, in place of this playlist's) as new entries with fresh UIDs, in
  // runs of 16 under one holding of this playlist's lock. The source's lock is
  // let go before this one is taken, so copies in both directions at once
  // cannot deadlock. Onto itself without append: unchanged. 0 or the failure.
  virtual int CopyFrom(IPlaylist* source, bool append) = 0;
  // 40: 0; -6 already registered; -5 not registered. Removing waits for a
  // delivery to that listener in progress on another thread.
  virtual int SetListener(IPlaylistListener* listener, bool add, bool wantsChanges) = 0;
  // 41-45: the idle scan, a thread at the lowest priority that scans one
  // entry lacking information per 100 ms through a media chain of its own
  // (never a network entry: its scan cost limit keeps the URL reader out) and
  // writes the result back; codes 6 to 10 are delivered as batches of their own.
  virtual int StartIdleScan() = 0;                                   // 41: 0
  virtual int StopIdleScan() = 0;                                    // 42: 0, waits for the thread
  virtual bool CurrentlyIdleScanning() = 0;                          // 43: started and not stopped
  virtual bool IdleScanningIsActive() = 0;                           // 44: a pass is finding work
  // 45: IdleScanType; with startImmediately the scanner starts and stays,
  // scanning new entries as they come. 0.
  virtual int SetIdleScan(int32_t type, bool startImmediately) = 0;
  // 46: writes the entries by position and walked both ways to the file
  // "playlist.debug" of the user's data folder, made anew (a link there is
  // replaced, never followed). 0, also when it cannot be written.
  virtual int Debug() = 0;

 protected:
  ~IPlaylist() = default;
};
