// What a player reports about what it plays: its status record (the entry's
// record, the chain's state, the entry's place in the playlist and the
// stream time), the record of any chain it plays, and the play progress
// through the whole playlist.
#include "audio/system/contract/IAudioChain.h"
#include "core/player/PlayerEngine.h"
#include "core/player/PlayerErrors.h"

namespace {

// Holds the playlist's lock for a scope.
class PlaylistHolding {
 public:
  // Lock fills m_key and Unlock needs it back, so a copy would unlock with the same key twice. No
  // reference is taken here: the holder must end before its user releases the playlist.
  explicit PlaylistHolding(IPlaylist* playlist) : m_playlist(playlist) { m_playlist->Lock(&m_key); }
  ~PlaylistHolding() { m_playlist->Unlock(m_key); }
  PlaylistHolding(const PlaylistHolding&) = delete;
  PlaylistHolding& operator=(const PlaylistHolding&) = delete;

 private:
  IPlaylist* m_playlist;
  int32_t m_key = 0;
};

}  // namespace

// Reports the entry the chain is playing, or m_current when the chain names none. If the entry's
// lookup fails, streamTime is already written but state, uid, count and index keep what the caller
// had in them.
int PlayerEngine::GetInfo(PlayerStatus* out) {
  if (!out) return kErrInvalidParameter;
  IPlaylist* playlist = HeldPlaylist();
  if (!playlist) return PlayerError(kPlayerErrNoPlaylist);
  ChainStreamInfo stream = {kChainStopped, 0, 0, -1.0, 0, 0.0, 1.0, 0.0};
  // The whole record is set again after a failure, so nothing a failed call wrote into it is used.
  if (!m_chain || m_chain->GetStreamInfo(&stream) < 0) stream = {kChainStopped, 0, 0, -1.0, 0, 0.0, 1.0, 0.0};
  PlaylistUID uid = PlaylistUID(stream.currentStreamId);
  if (uid == kNoUID) {
    LockGuard guard(m_playlistLock);
    uid = m_current;
  }
  out->streamTime = stream.streamTime;
  int rc = kOk;
  {
    // Entry, count and index are read under one lock. The scope ends before Release, so Unlock
    // still runs on a playlist this method holds a reference to.
    PlaylistHolding holding(playlist);
    PlaylistItemInfo& info = out->info;
    if (uid == kInsertedAudio) {
      // Audio a stream put in between, not taken from the playlist.
      info.uid = kInsertedAudio;
      // GetUIDInfo is not called on this path, so fields left from an earlier use of the caller's
      // record must be overwritten or cleared here.
      info.url = TString<unsigned short>();
      info.artist = TString<unsigned short>();
      info.tokens.RemoveAll();
      info.flags &= ~uint32_t(kItemHasArtist | 0x7F00);
      TString<unsigned short> title;
      if (!m_chain || m_chain->GetString(W(u"insertedaudiotitle"), &title) < 0) title.AssignA("inserted audio");
      info.title = title;
      double length = -1;
      if (m_chain && m_chain->GetDouble(W(u"insertedaudiolength"), &length) >= 0) {
        info.duration = float(length);
        info.SetDurationType(DurationType::kVerified);
      } else {
        info.duration = -1.0f;
        info.SetDurationType(DurationType::kUnknown);
      }
      info.flags |= kItemHasUrl | kItemHasTitle | kItemHasDuration | kItemHasDurationType;
    } else if (uid != kNoUID) {
      rc = playlist->GetUIDInfo(uid, &info);
      // The chain's length replaces the playlist's in the caller's record; -1 means the chain has
      // none to offer, and the playlist's duration stays.
      if (rc >= 0 && stream.totalTime != -1 && double(info.duration) != stream.totalTime)
        info.duration = float(stream.totalTime);
    }
    if (rc >= 0) {
      out->state = stream.state;
      out->uid = uid;
      out->count = playlist->GetCount();
      // Index 0 can mean the first entry, no entry, inserted audio or a failed lookup; uid tells
      // the first three apart.
      const int index = uid != kNoUID && uid != kInsertedAudio ? playlist->GetUIDIndex(uid) : 0;
      out->index = index < 0 ? 0 : index;
    }
  }
  playlist->Release();
  return rc;
}

// Describes the given chain, not the one being heard, so state is set to stopped whatever the
// player is doing.
int PlayerEngine::GetChainInfo(PlayerStatus* out, IAudioChain* chain) {
  if (!out || !chain) return kErrInvalidParameter;
  IPlaylist* playlist = HeldPlaylist();
  if (!playlist) return PlayerError(kPlayerErrNoPlaylist);
  int rc = m_chain ? m_chain->ItemInfoFromChain(&out->info, chain) : PlayerError(kPlayerErrInternal);
  if (rc >= 0) {
    out->state = kChainStopped;
    out->uid = out->info.uid;
    PlaylistHolding holding(playlist);
    out->count = playlist->GetCount();
    const int index = playlist->GetUIDIndex(out->uid);
    // An entry that is not in the playlist makes the call fail with the lookup's code, yet the
    // rest of the record is still filled, with index 0.
    if (index < 0) rc = index;
    out->index = index < 0 ? 0 : index;
    double at = 0;
    IModuleSettings* merged = chain->GetMergedSettings();
    if (!merged || merged->GetDouble(W(u"streamtime"), &at) < 0) at = 0;
    out->streamTime = at;
  }
  playlist->Release();
  return rc;
}

// Answers a fraction of the whole playlist: 0 when its length is infinite, -1 when the place
// cannot be told. On an error code, out is not written.
int PlayerEngine::GetPlayProgress(double* out) {
  if (!out) return kErrInvalidParameter;
  IPlaylist* playlist = HeldPlaylist();
  if (!playlist) return PlayerError(kPlayerErrNoPlaylist);
  ChainStreamInfo stream = {};
  int rc = m_chain ? m_chain->GetStreamInfo(&stream) : PlayerError(kPlayerErrInternal);
  if (rc >= 0) {
    PlaylistHolding holding(playlist);
    const int32_t count = playlist->GetCount();
    double total = 0;
    int32_t type = 0;
    if (count <= 0) {
      // The comma runs GetTotalPlayTime first, so total and type are filled before type is tested
      // here and in the branches below.
      rc = PlayerError(kPlayerErrPlaylistEmpty);
    } else if (playlist->GetTotalPlayTime(&total, &type), type == int32_t(DurationType::kInfinite)) {
      *out = 0;
    } else if (type == int32_t(DurationType::kUnknown)) {
      // By entries: the place of the entry plus how far into it.
      const PlaylistUID heard = PlaylistUID(stream.currentStreamId);
      const int index = heard != kNoUID && heard != kInsertedAudio ? playlist->GetUIDIndex(heard) : -1;
      // Without a positive length the division has no meaning. For index 2 of 4 entries, 30 s into
      // 120 s, the answer is (0.25 + 2) / 4 = 0.5625.
      if (!(stream.totalTime > 0) || index < 0)
        *out = -1;
      else
        *out = (stream.streamTime / stream.totalTime + index) / count;
    } else {
      // By time; a playlist of no length at all has no progress.
      const PlaylistUID heard = PlaylistUID(stream.currentStreamId);
      const PlaylistUID built = PlaylistUID(stream.streamId);
      double before = 0;
      int32_t beforeType = 0;
      double elapsed = -1;
      // With 300 s before the heard entry, 60 s into it and a total of 1200 s, elapsed is 360 and
      // the answer 0.3. When no playlist entry is heard, the start of the built one counts,
      // without streamTime; with neither, elapsed stays -1.
      if (heard != kNoUID && heard != kInsertedAudio) {
        playlist->GetPlayTimeBefore(&before, &beforeType, heard);
        elapsed = before + stream.streamTime;
      } else if (built != kNoUID) {
        playlist->GetPlayTimeBefore(&before, &beforeType, built);
        elapsed = before;
      }
      *out = elapsed < 0 || !(total > 0) ? -1 : elapsed / total;
    }
  }
  playlist->Release();
  return rc;
}
