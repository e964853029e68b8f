// What the player thread does with each request, what the media chain asks
// of its player, and how the player follows its playlist's changes.
#include <algorithm>

#include "core/player/PlayerEngine.h"
#include "core/player/PlayerErrors.h"
#include "framework/IErrorStrings.h"
#include "framework/foundation/QorClient.h"

namespace {

PlaylistUIDList One(PlaylistUID uid) {
  PlaylistUIDList list;
  list.Append(uid);
  return list;
}

}  // namespace

void PlayerEngine::RaiseFailure(int code) { Raise(kPlayerPlayFailed, TextOf(code)); }

// Play and WaveWrite ------------------------------------------------------------

int PlayerEngine::ExecutePlay(ChainStartMode mode) {
  int rc = kOk;
  if (!HeldPlaylistPresent()) rc = PlayerError(kPlayerErrNoPlaylist);
  if (rc == kOk && !m_chain) rc = PlayerError(kPlayerErrInternal);
  if (rc == kOk) {
    SettleCurrent(Settle::kInPlace);
    const int32_t state = m_chain->GetState();
    if (state == kChainPlaying) return PlayerError(kPlayerErrAlreadyPlaying);
    double pending;
    {
      LockGuard guard(m_playlistLock);
      // A start looks for an entry it can open in a pass of its own: a pass
      // that failed before (every entry unopenable) must not refuse the
      // entries added since.
      if (state == kChainStopped) {
        m_announced = kNoUID;
        m_advances = 0;
      }
      pending = m_pendingSeek;
      m_pendingSeek = 0.0;
    }
    rc = m_chain->Start(pending, mode);
    if (pending != 0.0) m_chain->SetPendingPosition(kNoPendingPosition);
    if (rc < 0) {
      // The chain found nothing it could play: it stays stopped.
      RaiseFailure(rc);
      Raise(kPlayerStopping);
      return rc;
    }
  }
  if (rc < 0) {
    RaiseFailure(rc);
    return rc;
  }
  Raise(kPlayerPlaying);
  return kOk;
}

bool PlayerEngine::HeldPlaylistPresent() {
  LockGuard guard(m_playlistLock);
  return m_playlist != nullptr;
}

// Stop and Pause ----------------------------------------------------------------

int PlayerEngine::ExecuteStop() {
  if (!m_chain) return PlayerError(kPlayerErrInternal);
  if (m_chain->GetState() != kChainStopped) {
    if (m_chain->Stop() < 0) return PlayerError(kPlayerErrInternal);
    Raise(kPlayerStopping);
    return kOk;
  }
  bool hadPending;
  {
    LockGuard guard(m_playlistLock);
    hadPending = m_pendingSeek != 0.0;
    m_pendingSeek = 0.0;
  }
  if (!hadPending) return PlayerError(kPlayerErrNotPlaying);
  m_chain->SetPendingPosition(kNoPendingPosition);
  Raise(kPlayerSeekFailed);
  return kOk;
}

int PlayerEngine::ExecutePause() {
  if (!m_chain) return PlayerError(kPlayerErrInternal);
  const int32_t state = m_chain->GetState();
  if (state == kChainStopped) return PlayerError(kPlayerErrNotPlaying);
  if (state == kChainPaused) return PlayerError(kPlayerErrAlreadyPaused);
  if (m_chain->Pause() < 0) return PlayerError(kPlayerErrInternal);
  Raise(kPlayerPausing);
  return kOk;
}

// Moves -------------------------------------------------------------------------

int PlayerEngine::ExecuteStep(bool forward) {
  int rc = kOk;
  PlaylistUID target = kNoUID;
  {
    LockGuard guard(m_playlistLock);
    if (!m_playlist) {
      rc = PlayerError(kPlayerErrNoPlaylist);
    } else if (m_current == kNoUID) {
      rc = m_playlist->GetFirstUID(&target, m_shuffle);
    } else {
      rc = forward ? m_playlist->GetNextUID(m_current, &target, m_shuffle)
                   : m_playlist->GetPrevUID(m_current, &target, m_shuffle);
    }
  }
  if (rc >= 0 && target != kNoUID) rc = PlayEntry(target, 0);
  if (rc < 0 && rc != PlayerError(kPlayerErrNothingToPlay)) {
    RaiseFailure(rc);
    Raise(kPlayerStopping);
  }
  return rc < 0 ? rc : kOk;
}

int PlayerEngine::PlayEntry(PlaylistUID uid, double time) {
  if (!m_chain) return PlayerError(kPlayerErrInternal);
  bool hadPending;
  {
    LockGuard guard(m_playlistLock);
    hadPending = m_pendingSeek != 0.0;
    m_pendingSeek = 0.0;
  }
  if (hadPending) {
    m_chain->SetPendingPosition(kNoPendingPosition);
    Raise(kPlayerSeekFailed);
  }
  // "No seek" never reaches the chain as a time: it plays from the start.
  return m_chain->Play(uid, time == kNoSeekTime ? 0.0 : time);
}

int PlayerEngine::SeekEntry(PlaylistUID uid, int32_t steps, double time, bool chainFlag, bool playAfter) {
  if (uid != kNoUID && !HeldPlaylistPresent()) return PlayerError(kPlayerErrNoPlaylist);
  if (steps != 0) {
    LockGuard guard(m_playlistLock);
    if (!m_playlist) return PlayerError(kPlayerErrNoPlaylist);
    const bool shuffled = m_shuffle;
    if (uid == kNoUID) uid = m_current;
    // One entry at a time, stopping at the list's end.
    for (int32_t left = steps; left != 0; left += left > 0 ? -1 : 1) {
      PlaylistUID next = kNoUID;
      int rc = uid == kNoUID ? m_playlist->GetFirstUID(&next, shuffled)
               : left > 0    ? m_playlist->GetNextUID(uid, &next, shuffled)
                             : m_playlist->GetPrevUID(uid, &next, shuffled);
      if (rc < 0) return rc;
      if (next == kNoUID) break;
      uid = next;
    }
  }
  if (!m_chain) return PlayerError(kPlayerErrInternal);
  if (uid != kNoUID) {
    int rc = PlayEntry(uid, time);
    if (time != kNoSeekTime) m_chain->SetPendingPosition(kNoPendingPosition);
    if (rc < 0) return rc;
    return playAfter ? ExecutePlay(ChainStartMode::kPlay) : kOk;
  }
  if (time == kNoSeekTime) return kOk;
  int rc = m_chain->SeekTime(time, chainFlag ? 1 : 0);
  // A seek under way keeps showing its target until the output reports it
  // done (the chain's flushed notification clears it); a refused one clears
  // it now.
  if (rc < 0) m_chain->SetPendingPosition(kNoPendingPosition);
  if (rc >= 0) {
    Raise(kPlayerSeeking);
    return playAfter ? ExecutePlay(ChainStartMode::kPlay) : kOk;
  }
  if (MediaSystemIs(rc, kMsWrongState)) {
    // Nothing plays: the next Play starts there.
    LockGuard guard(m_playlistLock);
    m_pendingSeek = time;
    Raise(kPlayerSeeking);
    return kOk;
  }
  Raise(kPlayerSeekFailed);
  return rc;
}

bool PlayerEngine::MediaSystemIs(int code, int index) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, &made, nullptr) != kOk || !made) return false;
  IErrorStrings* errors = static_cast<IErrorStrings*>(made);
  const bool is = ErrorCodeIs(errors, code, index, "MediaSystem");
  errors->Release();
  return is;
}

int PlayerEngine::ExecuteSeekToIndex(const PlayerRequest& r) {
  int rc = kOk;
  PlaylistUID uid = kNoUID;
  {
    LockGuard guard(m_playlistLock);
    rc = m_playlist ? m_playlist->GetUIDAtIndex(r.index, &uid) : PlayerError(kPlayerErrNoPlaylist);
  }
  if (rc >= 0) rc = SeekEntry(uid, r.steps, r.time, r.chainFlag, r.playAfter);
  if (rc < 0) {
    RaiseFailure(rc);
    Raise(kPlayerStopping);
  }
  return rc;
}

int PlayerEngine::ExecuteScan(const PlayerRequest& r) {
  if (!m_chain) return PlayerError(kPlayerErrInternal);
  ChainStreamInfo info = {};
  int rc = m_chain->GetStreamInfo(&info);
  if (rc < 0) return rc;
  // Held within [0, total]; an unknown total (below 0) bounds nothing.
  double position = std::max(0.0, info.streamTime + r.time);
  if (info.totalTime >= 0 && !(info.totalTime > position)) position = info.totalTime;
  rc = m_chain->SeekTime(position, r.chainFlag ? 1 : 0);
  Raise(kPlayerSeeking);
  return rc;
}

// The playlist ------------------------------------------------------------------

int PlayerEngine::ExecuteSetPlaylist(IPlaylist* playlist) {
  IPlaylist* old;
  PlaylistUID heldUid = kNoUID;
  {
    LockGuard guard(m_playlistLock);
    old = m_playlist;
    m_playlist = playlist;  // the reference slot 28 took
    if (m_currentHeld) heldUid = m_current;
    m_currentHeld = false;
  }
  // Registrations change with the lock left: a playlist delivering its
  // changes to this player would wait for the lock otherwise.
  if (old) {
    if (heldUid != kNoUID) old->ReleaseItems(One(heldUid));
    old->SetListener(this, false, false);
    old->Release();
  }
  if (!playlist) return kOk;
  playlist->SetListener(this, true, false);
  Raise(kPlayerAssociatedPlaylistChanged);
  SettleCurrent();
  return kOk;
}

void PlayerEngine::OnPlaylistChanged(const PlaylistChangeList*) { SettleCurrent(); }

void PlayerEngine::SettleCurrent(Settle how) {
  bool moved = false;
  PlaylistUID now = kNoUID;
  IPlaylist* locked;
  int32_t key = 0;
  {
    LockGuard guard(m_playlistLock);
    if (m_current == kNoUID || !m_playlist) return;
    // The playlist stays locked from this look at it until the Stop and Play
    // are queued, so that a change made after the look (entries added on
    // another thread, and a Play asked for them) is queued after them too: a
    // Stop decided on an emptied playlist must not stop what that Play starts.
    locked = m_playlist;
    locked->AddRef();
    locked->Lock(&key);
    if (locked->GetUIDIndex(m_current) < 0) {
      PlaylistUID next = kNoUID;
      if (locked->GetNextUID(m_current, &next, false) < 0 || next == kNoUID) {
        next = kNoUID;
        if (locked->GetFirstUID(&next, false) < 0) next = kNoUID;
      }
      SetCurrentUID(next);
      now = m_current;
      moved = true;
    }
  }
  if (moved && how == Settle::kQueued) {
    // The Stop and the Play go in as one run, so that no request another
    // thread queues meanwhile falls between them.
    PlayerRequest run[2];
    run[0].code = kRequestStop;
    run[1].code = kRequestPlay;
    Queue(run, now != kNoUID ? 2 : 1);
  }
  locked->Unlock(key);
  locked->Release();
  // With the playlist let go: the chain may ask it for the entry as it stops.
  if (moved && how == Settle::kInPlace && m_chain->GetState() != kChainStopped && m_chain->Stop() >= 0)
    Raise(kPlayerStopping);
}

// What the media chain asks -----------------------------------------------------

int PlayerEngine::GetCurrentItem(PlaylistItemInfo* out) {
  LockGuard guard(m_playlistLock);
  if (!m_playlist) return PlayerError(kPlayerErrNoPlaylist);
  if (m_current == kNoUID) {
    int rc = Advance();
    if (rc < 0) return rc;
  }
  if (m_current == kNoUID) return PlayerError(kPlayerErrPlaylistEmpty);
  return m_playlist->GetUIDInfo(m_current, out);
}

int PlayerEngine::Advance() {
  LockGuard guard(m_playlistLock);
  if (!m_playlist) return PlayerError(kPlayerErrNoPlaylist);
  // Without an entry heard in between, one pass over the playlist is enough:
  // a chain that cannot open any entry must not go round for ever (repeat
  // all wraps, repeat one stays). Only a step past a current entry counts:
  // taking the first entry when none is current skips nothing, and every
  // status read of a stopped player with no current entry does it (reads
  // of an empty playlist would otherwise use up the pass before it fills).
  if (m_current != kNoUID && ++m_advances > static_cast<uint32_t>(m_playlist->GetCount()) + 1)
    return PlayerError(kPlayerErrNothingToPlay);
  if (m_repeat == kRepeatOne && m_current != kNoUID) return kOk;
  PlaylistUID next = kNoUID;
  int rc = m_current == kNoUID ? m_playlist->GetFirstUID(&next, m_shuffle)
                               : m_playlist->GetNextUID(m_current, &next, m_shuffle);
  if (rc >= 0 && next == kNoUID && m_repeat == kRepeatAll) rc = m_playlist->GetFirstUID(&next, m_shuffle);
  if (rc < 0) return rc;
  if (next == kNoUID) return PlayerError(kPlayerErrNothingToPlay);
  return SetCurrentUID(next);
}

int PlayerEngine::SetCurrentUID(PlaylistUID uid) {
  LockGuard guard(m_playlistLock);
  if (uid == m_current) return kOk;
  if (!m_playlist) {
    if (uid != kNoUID) return PlayerError(kPlayerErrNoPlaylist);
    m_current = kNoUID;
    m_currentHeld = false;
    return kOk;
  }
  // The entry is held in the playlist while it is current, so it stays
  // readable and navigable if it is removed meanwhile.
  if (uid != kNoUID) {
    int rc = m_playlist->AddRefItems(One(uid));
    if (rc < 0) return rc;
  }
  if (m_current != kNoUID && m_currentHeld) m_playlist->ReleaseItems(One(m_current));
  m_current = uid;
  m_currentHeld = uid != kNoUID;
  return kOk;
}

int PlayerEngine::OnCurrentChanged(PlaylistUID uid) {
  if (uid != kNoUID) {
    IPlaylist* playlist = HeldPlaylist();
    if (!playlist) return kOk;
    PlaylistItemInfo info;
    if (playlist->GetUIDInfo(uid, &info) >= 0 && m_chain) {
      int rc = m_chain->UpdateItemInfo(&info);
      // A chain that does not play the entry yet learns of it by a quick
      // scan, once, unless a chain has read it already.
      if (rc < 0 && !info.Has(kItemHasScanState)) {
        m_chain->ScanItem(info, ScanDepth::kQuick, kQuickScanCost);
        rc = m_chain->UpdateItemInfo(&info);
      }
      if (rc >= 0) playlist->UpdateItem(uid, info);
    }
    playlist->Release();
  }
  bool started = false, stopped = false;
  {
    LockGuard guard(m_playlistLock);
    if (uid != kNoUID) {
      m_advances = 0;
      if (uid != m_announced) {
        m_announced = uid;
        started = true;
      }
    } else if (m_announced != kNoUID) {
      m_announced = kNoUID;
      stopped = true;
    }
  }
  if (started) {
    Raise(kPlayerSongStarted);
    Raise(kPlayerCurrentIDChanged);
  }
  if (stopped) Raise(kPlayerStopping);
  return kOk;
}

int PlayerEngine::OnChainFailed(const TString<unsigned short>& text) {
  Raise(kPlayerPlayFailed, text);
  Raise(kPlayerStopping);
  return kOk;
}

int PlayerEngine::ClearPendingPosition() { return m_chain ? m_chain->SetPendingPosition(kNoPendingPosition) : kOk; }
