// How a media chain plays: starting, stopping and pausing, moving to an entry
// (a new chain is built and buffered while the old one plays on, then they
// are swapped), going on by itself at the end of an entry, the chains'
// notifications, and the joined transitions: Crossfade (two chains, each with
// its own endpoint, faded against each other) and Seamless (every chain feeds
// one mixer, the next one started when the current one ends).
#include <algorithm>
#include <vector>

#include "audio/system/contract/IVolumeControl.h"
#include "audio/system/modulebase/MediaSystemErrors.h"
#include "core/player/IPlayer.h"
#include "core/player/MediaChain.h"
#include "platform/DebugSink.h"

namespace {

constexpr int32_t kSeekMode = 1;

}  // namespace

int32_t MediaChain::IntOf(IAudioChain* chain, const char16_t* name, int32_t fallback) {
  int32_t value = fallback;
  IModuleSettings* merged = chain ? chain->GetMergedSettings() : nullptr;
  if (!merged || merged->GetInt(W(name), &value) < 0) value = fallback;
  return value;
}

double MediaChain::DoubleOf(IAudioChain* chain, const char16_t* name, double fallback) {
  double value = fallback;
  IModuleSettings* merged = chain ? chain->GetMergedSettings() : nullptr;
  if (!merged || merged->GetDouble(W(name), &value) < 0) value = fallback;
  return value;
}

// The method ------------------------------------------------------------------

int MediaChain::GetPlaybackMethod(int32_t* method, double* seconds) {
  LockGuard state(m_stateLock);
  LockGuard open(m_openLock);
  const int32_t m = m_methodDeferred ? m_pendingMethod : m_method;
  if (method) *method = m;
  if (seconds) *seconds = m == kPlaybackCrossfade ? m_crossfadeSeconds : m == kPlaybackSeamless ? m_seamlessSeconds : 0;
  return kOk;
}

int MediaChain::SetPlaybackMethod(int32_t method, double seconds) {
  if (method < kPlaybackNormal || method > kPlaybackCrossfade) return kErrInvalidParameter;
  LockGuard state(m_stateLock);
  LockGuard open(m_openLock);
  m_pendingMethod = method;
  if (!m_methodDeferred) m_method = method;
  if (seconds != -1) {
    if (method == kPlaybackCrossfade) m_crossfadeSeconds = seconds;
    if (method == kPlaybackSeamless) m_seamlessSeconds = seconds;
  }
  return kOk;
}

void MediaChain::ApplyDeferredMethod() {
  LockGuard open(m_openLock);
  if (!m_methodDeferred) return;
  m_methodDeferred = false;
  m_method = m_pendingMethod;
}

int32_t MediaChain::GetState() {
  LockGuard state(m_stateLock);
  return m_state;
}

// Start, Stop, Pause ------------------------------------------------------------

int MediaChain::Start(double seconds, ChainStartMode mode) {
  LockGuard state(m_stateLock);
  if (m_state == kChainPlaying) return MediaSystemError(kMsAlreadyInState);
  if (m_state == kChainPaused) {
    LockGuard list(m_listLock);
    for (ChainEntry& e : m_chains)
      if (e.role == kRoleCurrent || e.role == kRoleSuccessor) e.chain->SetState(kStatePlaying);
    m_state = kChainPlaying;
    return kOk;
  }
  m_state = kChainPlaying;
  m_openMode = mode == ChainStartMode::kPlay        ? kOpenPlay
               : mode == ChainStartMode::kWriteFile ? kOpenWriteOnly
                                                    : kOpenWriteAndPlay;
  int rc;
  {
    ScopedUnlock unlocked(m_stateLock);
    rc = PlayEntry(kNoUID, seconds, true);
  }
  if (rc < 0) m_state = kChainStopped;
  return rc;
}

int MediaChain::Stop() {
  std::vector<IAudioChain*> gone;
  IMediaChainOwner* owner = nullptr;
  bool announce = false;
  {
    LockGuard state(m_stateLock);
    ApplyDeferredMethod();
    if (m_state == kChainStopped) return MediaSystemError(kMsAlreadyInState);
    ++m_stops;
    {
      LockGuard list(m_listLock);
      // A chain still buffering for a move stops waiting; the move sees the
      // stop and lets it go.
      if (m_building) m_building->SetState(kStateStopped);
      for (ChainEntry& e : m_chains)
        if (e.role != kRoleSuccessor && e.role != kRolePrepared) e.chain->SetState(kStateStopped);
      while (!m_chains.empty()) Unlist(&m_chains.back(), &gone);
    }
    {
      LockGuard open(m_openLock);
      if (m_method == kPlaybackSeamless && m_mixer) {
        m_mixer->RemoveAllInputs();
        announce = true;
      }
    }
    owner = m_owner;
    m_state = kChainStopped;
  }
  DiscardAll(gone);
  if (announce && owner) {
    PlaylistItemInfo item;
    if (owner->GetCurrentItem(&item) >= 0) owner->OnCurrentChanged(item.uid);
  }
  return kOk;
}

int MediaChain::Pause() {
  LockGuard state(m_stateLock);
  if (m_state != kChainPlaying) return MediaSystemError(kMsWrongState);
  {
    LockGuard list(m_listLock);
    for (ChainEntry& e : m_chains)
      if (e.role != kRolePrepared) e.chain->SetState(kStatePrebuffering);
  }
  m_state = kChainPaused;
  return kOk;
}

int MediaChain::Play(PlaylistUID uid, double seconds) { return PlayEntry(uid, seconds, false); }

// A move ------------------------------------------------------------------------

int MediaChain::RestartInPlace(PlaylistUID uid, double seconds) {
  LockGuard list(m_listLock);
  ChainEntry* current = nullptr;
  for (ChainEntry& e : m_chains)
    if (e.role == kRoleCurrent && e.streamId == uid) {
      current = &e;
      break;
    }
  if (!current) return kErrNotFound;
  IAudioChain* chain = current->chain;
  int rc = chain->SetState(kStateStopped);
  if (rc >= 0 && seconds != 0) rc = chain->Seek(seconds, kSeekMode, false);
  if (rc >= 0) rc = chain->GetMergedSettings()->SetInt(W(u"instanceid"), int32_t(NextInstanceId()));
  if (rc >= 0) rc = chain->SetState(kStatePlaying);
  return rc;
}

int MediaChain::PlayEntry(PlaylistUID uid, double seconds, bool forced) {
  ReleaseGraveyard();
  Move move;
  move.uid = uid;
  move.seconds = seconds;
  move.forced = forced;
  MoveStart start;
  {
    LockGuard state(m_stateLock);
    start = BeginMove(move);
  }
  DiscardAll(move.letGo);
  if (start == MoveStart::kTellOnly) move.owner->OnCurrentChanged(move.uid);
  if (start != MoveStart::kBuild || !OpenForMove(move)) return move.rc;
  BufferForMove(move);

  // From before the new chain starts until its entry has been told: a chain
  // written as fast as it decodes can end, and playback stop on its event
  // thread, at once; that end is told after the start (OnPlayedOut).
  AnnouncementHold announcing(m_announceLock);
  bool announce = false;
  {
    LockGuard state(m_stateLock);
    if (ListMoved(move)) announce = StartMoved(move);
  }
  if (announce) move.owner->OnCurrentChanged(move.entry.uid);
  // Chains are let go without the hold: that waits for their event
  // threads, which may be waiting for it to tell the end of playback.
  announcing.Leave();
  DiscardAll(move.letGo);
  // Its end came while it was not listed, and was passed over then: told now,
  // after its start, playback moves on as at any other end.
  if (announce && move.ended) OnPlayedOut(move.chainId);
  return move.rc < 0 ? move.rc : kOk;
}

MediaChain::MoveStart MediaChain::BeginMove(Move& move) {
  move.owner = m_owner;
  if (!move.owner) {
    move.rc = kErrNotInitialized;
    return MoveStart::kDone;
  }
  if (move.uid != kNoUID) {
    move.rc = move.owner->SetCurrentUID(move.uid);
    if (move.rc < 0) return MoveStart::kDone;
  }
  {
    LockGuard list(m_listLock);
    UnlistRole(kRolePrepared, &move.letGo);
  }
  move.rc = kOk;
  if (m_state == kChainStopped) return move.uid != kNoUID ? MoveStart::kTellOnly : MoveStart::kDone;
  move.rc = move.owner->GetCurrentItem(&move.entry);
  if (move.rc < 0) return MoveStart::kDone;
  if (RestartInPlace(move.entry.uid, move.seconds) >= 0) {
    move.rc = kOk;
    return MoveStart::kDone;
  }
  move.chainId = NextChainId();
  move.mode = m_openMode;
  move.stops = m_stops;
  return MoveStart::kBuild;
}

bool MediaChain::OpenForMove(Move& move) {
  // The old chain plays on while the new one is built. An entry that cannot
  // be opened is skipped; the owner's Advance ends the search after one pass.
  while (Open(move.entry, move.chainId, &move.chain, move.mode, kAnyScanCost) < 0) {
    move.rc = move.owner->Advance();
    if (move.rc >= 0) move.rc = move.owner->GetCurrentItem(&move.entry);
    if (move.rc < 0) return false;
  }
  return true;
}

void MediaChain::BufferForMove(Move& move) {
  {
    LockGuard list(m_listLock);
    m_building = move.chain;
    m_buildingId = move.chainId;
    m_buildingEnded = false;
  }
  move.rc = move.chain->SetState(kStatePrebuffering);
  if (move.rc >= 0 && move.seconds != 0) move.rc = move.chain->Seek(move.seconds, kSeekMode, true);
  if (move.rc >= 0) {
    platform::DebugLine("New chain built, buffering...");
    move.rc = move.chain->Prebuffer(kSwapBufferLevel);
    platform::DebugLine("Done.");
  }
}

bool MediaChain::ListMoved(Move& move) {
  LockGuard list(m_listLock);
  m_building = nullptr;
  move.ended = m_buildingEnded;
  m_buildingEnded = false;
  // A Stop that came while the chain was buffering has the last word.
  if (move.rc < 0 || m_stops != move.stops || m_state == kChainStopped) {
    move.letGo.push_back(move.chain);
    return false;
  }
  if (ChainEntry* current = FindRole(kRoleCurrent)) {
    current->role = kRoleRetiring;
    move.oldId = current->chainId;
  }
  UnlistRole(kRoleSuccessor, &move.letGo);
  Append(move.chain, move.chainId, move.entry.uid, kRoleCurrent, 0);
  return true;
}

bool MediaChain::StartMoved(Move& move) {
  int32_t method;
  {
    LockGuard open(m_openLock);
    method = m_method;
  }
  const bool playing = m_state == kChainPlaying;
  if (method == kPlaybackSeamless && playing) {
    move.rc = move.chain->SetState(kStatePlaying);
    if (move.rc < 0) {
      LockGuard list(m_listLock);
      if (ChainEntry* e = FindById(move.chainId)) Unlist(e, &move.letGo);
    }
  }
  if (move.rc >= 0) {
    LockGuard list(m_listLock);
    if (ChainEntry* old = move.oldId ? FindById(move.oldId) : nullptr) {
      platform::DebugLine("Stopping old chain.");
      old->chain->SetState(kStateStopped);
      Unlist(old, &move.letGo);
    }
    // A chain that has played out already (all of it written while it
    // buffered, as a file writer does on a busy machine) is not started: it
    // would run its stream again past the end and fail on the read.
    if (method != kPlaybackSeamless && playing && !move.ended) {
      platform::DebugLine("Playing new chain.");
      move.rc = move.chain->SetState(kStatePlaying);
      if (move.rc < 0)
        if (ChainEntry* e = FindById(move.chainId)) Unlist(e, &move.letGo);
    }
  }
  ApplyDeferredMethod();
  return move.rc >= 0 && ((move.entry.uid != kNoUID && method != kPlaybackSeamless) || !playing || move.forced);
}

// Scan chains -------------------------------------------------------------------

int MediaChain::ScanItem(const PlaylistItemInfo& info, ScanDepth depth, int32_t maxScanCost) {
  IAudioChain* chain = nullptr;
  int rc;
  {
    LockGuard state(m_stateLock);
    {
      LockGuard list(m_listLock);
      if (FindForStream(info.uid, true)) return kOk;
    }
    const int32_t chainId = NextChainId();
    rc = Open(info, chainId, &chain, kOpenScan, maxScanCost);
    if (rc < 0) return rc;
    rc = chain->SetState(kStatePrebuffering);
    if (rc >= 0) rc = chain->Scan(depth == ScanDepth::kThorough ? 2 : 1);
    if (rc >= 0) {
      LockGuard list(m_listLock);
      if (!FindForStream(info.uid, true)) {
        Append(chain, chainId, info.uid, kRolePrepared, 0);
        chain = nullptr;  // listed
      }
    }
  }
  // Not kept: let go with no lock held (it may wait for a notification of it).
  if (chain) {
    chain->SetState(kStateStopped);
    Discard(chain);
  }
  return rc < 0 ? rc : kOk;
}

int MediaChain::DropPrepared() {
  std::vector<IAudioChain*> gone;
  {
    LockGuard state(m_stateLock);
    LockGuard list(m_listLock);
    for (ChainEntry& e : m_chains)
      if (e.role == kRolePrepared) e.chain->SetState(kStateStopped);
    UnlistRole(kRolePrepared, &gone);
  }
  DiscardAll(gone);
  return kOk;
}

int MediaChain::GetCurrentChain(IAudioChain** out, int32_t* chainId) {
  if (out) *out = nullptr;
  LockGuard list(m_listLock);
  ChainEntry* current = FindRole(kRoleCurrent);
  if (!current) return kErrNotFound;
  if (out) {
    *out = current->chain;
    current->chain->AddRef();
  }
  if (chainId) *chainId = current->chainId;
  return kOk;
}

// Notifications -----------------------------------------------------------------

TString<unsigned short> MediaChain::ErrorText(int32_t code) {
  TString<unsigned short> text;
  if (code == 0) {
    text.AssignA("decoding error");
    return text;
  }
  const ErrorEntry* entry = m_errors ? m_errors->FindEntryByCode(code, nullptr) : nullptr;
  text.AssignA("decoding error - ");
  TString<unsigned short> detail;
  detail.AssignA(entry && entry->text ? entry->text : "unknown error");
  text += detail;
  return text;
}

void MediaChain::StopAndTell(const TString<unsigned short>& text) {
  Stop();
  IMediaChainOwner* owner;
  {
    LockGuard state(m_stateLock);
    owner = m_owner;
  }
  if (owner) owner->OnChainFailed(text);
}

void MediaChain::OnPlayedOut(int32_t chainId) {
  std::vector<IAudioChain*> gone;
  PlaylistUID heard = kNoUID;
  bool joined = false;
  bool advanced = false;
  {
    LockGuard list(m_listLock);
    ChainEntry* ended = FindById(chainId);
    if (!ended) {
      // The chain a move buffers: its move tells the end once it is listed.
      if (m_building && chainId == m_buildingId) m_buildingEnded = true;
      return;
    }
    // A successor built for a crossfade that did not happen (the method
    // changed meanwhile): the owner has moved to its entry already.
    advanced = ended->role == kRoleCurrent && FindByPredecessor(chainId) != nullptr;
    if (ended->role == kRoleSuccessor || ended->role == kRolePrepared) {
      // A chain that was never the one heard (a successor shorter than its
      // endpoint's buffer plays out while it buffers): gone, nothing moves.
      Unlist(ended, &gone);
      DiscardAll(gone);
      return;
    }
    if (ended->role == kRoleRetiring) {
      // A faded-out chain has played out: the transition is over.
      Unlist(ended, &gone);
    } else {
      bool seamless;
      {
        LockGuard open(m_openLock);
        seamless = m_method == kPlaybackSeamless && m_openMode == kOpenPlay;
      }
      ChainEntry* next = seamless ? FindRole(kRoleSuccessor) : nullptr;
      if (next) {
        next->role = kRoleCurrent;
        next->chain->SetState(kStatePlaying);
        heard = PlaylistUID(IntOf(next->chain, u"streamid", 0));
        if (ChainEntry* e = FindById(chainId)) Unlist(e, &gone);
        joined = true;
      }
    }
  }
  const bool wasRetiring = !gone.empty() && !joined;
  DiscardAll(gone);
  if (wasRetiring) {
    // A method changed during the crossfade takes effect now, not only at
    // the next Play or Stop (crossfades that follow each other have none).
    LockGuard state(m_stateLock);
    ApplyDeferredMethod();
    return;
  }
  IMediaChainOwner* owner;
  {
    LockGuard state(m_stateLock);
    owner = m_owner;
    if (!joined) ApplyDeferredMethod();
  }
  if (!owner) return;
  if (joined) {
    if (heard != kNoUID) owner->OnCurrentChanged(heard);
    return;
  }
  if (advanced && Play(kNoUID, 0) >= 0) return;
  for (int rc = owner->Advance(); rc >= 0; rc = owner->Advance())
    if (Play(kNoUID, 0) >= 0) return;
  Stop();
  // After the start of the entry that ended, should it not be told yet.
  LockGuard announcing(m_announceLock);
  owner->OnCurrentChanged(kNoUID);
}

void MediaChain::OnInstanceChanged(int32_t chainId) {
  std::vector<IAudioChain*> gone;
  PlaylistUID heard = kNoUID;
  {
    LockGuard list(m_listLock);
    ChainEntry* e = FindById(chainId);
    if (!e) return;
    if (e->role == kRoleSuccessor) {
      heard = PlaylistUID(IntOf(e->chain, u"currentstreamid", 0));
      bool seamless;
      {
        LockGuard open(m_openLock);
        seamless = m_method == kPlaybackSeamless;
      }
      if (seamless) {
        e->role = kRoleCurrent;
        const int32_t successorId = e->chainId;
        for (size_t i = 0; i < m_chains.size(); ++i)
          if (m_chains[i].role == kRoleCurrent && m_chains[i].chainId != successorId) {
            Unlist(&m_chains[i], &gone);
            break;
          }
      }
    } else if (e->role == kRoleCurrent) {
      heard = PlaylistUID(IntOf(e->chain, u"currentstreamid", 0));
    }
  }
  DiscardAll(gone);
  IMediaChainOwner* owner;
  {
    LockGuard state(m_stateLock);
    ApplyDeferredMethod();
    owner = m_owner;
  }
  if (owner && heard != kNoUID) owner->OnCurrentChanged(heard);
}

int MediaChain::Notify(IAudioChain*, int32_t code, intptr_t context, int32_t value) {
  NotifyScope scope;
  const int32_t chainId = int32_t(context) & ~15;
  const int32_t tag = int32_t(context) & 15;
  switch (code) {
    case kNotifyEnded:
      OnPlayedOut(chainId);
      break;
    case kNotifyReadFailed:
      StopAndTell(ErrorText(value));
      break;
    case kNotifyFormatRefused: {
      TString<unsigned short> text;
      text.AssignA("audio format unacceptable");
      StopAndTell(text);
      break;
    }
    case kNotifyFormatChanged: {
      PlaylistUID heard = kNoUID;
      {
        LockGuard list(m_listLock);
        if (ChainEntry* e = FindById(chainId)) heard = PlaylistUID(IntOf(e->chain, u"currentstreamid", 0));
      }
      IMediaChainOwner* owner;
      {
        LockGuard state(m_stateLock);
        owner = m_owner;
      }
      if (owner && heard != kNoUID) owner->OnCurrentChanged(heard);
      break;
    }
    case kNotifyTimedEvent: {
      bool listed;
      {
        LockGuard list(m_listLock);
        listed = FindById(chainId) != nullptr;
      }
      int32_t method;
      {
        LockGuard open(m_openLock);
        method = m_method;
      }
      if (!listed) break;
      if (method == kPlaybackCrossfade && tag == kTagPrepareCrossfade) PrepareCrossfade(chainId);
      if (method == kPlaybackCrossfade && tag == kTagStartCrossfade) StartCrossfade(chainId);
      if (method == kPlaybackSeamless && tag == kTagPrepareSeamless) PrepareSeamless(chainId);
      break;
    }
    case kNotifyFlushed: {
      IMediaChainOwner* owner;
      {
        LockGuard state(m_stateLock);
        owner = m_owner;
      }
      // An earlier seek's flush leaves a position asked for since in place:
      // the seek that goes there is still to come.
      if (SeekDone() && owner) owner->ClearPendingPosition();
      break;
    }
    case kNotifyInstanceIdChanged:
      OnInstanceChanged(chainId);
      break;
    default:
      break;
  }
  return kOk;
}

// Crossfade ---------------------------------------------------------------------

bool MediaChain::BeginJoin() {
  if (m_state == kChainStopped || !m_owner) return false;
  // A change of method waits until the transition is over.
  LockGuard open(m_openLock);
  if (!m_methodDeferred) m_pendingMethod = m_method;
  m_methodDeferred = true;
  return true;
}

void MediaChain::PrepareCrossfade(int32_t chainId) {
  PlaylistItemInfo entry;
  uint32_t stops;
  {
    LockGuard state(m_stateLock);
    if (!BeginJoin()) return;
    // Without a next entry the current chain plays out.
    if (m_owner->Advance() < 0 || m_owner->GetCurrentItem(&entry) < 0) return;
    stops = m_stops;
  }
  const int32_t newId = NextChainId();
  IAudioChain* chain = nullptr;
  if (Open(entry, newId, &chain, kOpenPlay, kAnyScanCost) < 0) return;
  chain->SetState(kStatePrebuffering);
  bool listed = false;
  {
    LockGuard state(m_stateLock);
    LockGuard list(m_listLock);
    if (m_stops == stops && FindById(chainId)) {
      Append(chain, newId, entry.uid, kRoleSuccessor, chainId);
      listed = true;
    }
  }
  if (!listed) {
    chain->SetState(kStateStopped);
    Discard(chain);
  }
}

void MediaChain::StartCrossfade(int32_t chainId) {
  IAudioChain* next = nullptr;
  IAudioChain* old = nullptr;
  double remaining = -1;
  {
    LockGuard list(m_listLock);
    ChainEntry* successor = FindByPredecessor(chainId);
    if (!successor) return;
    next = successor->chain;
    next->AddRef();
    if (ChainEntry* e = FindById(chainId)) {
      old = e->chain;
      old->AddRef();
      const double total = DoubleOf(old, u"totaltime", -1);
      const double at = DoubleOf(old, u"streamtime", -1);
      if (total >= 0 && at >= 0) remaining = total - at;
    }
  }
  {
    LockGuard state(m_stateLock);
    double crossfade;
    {
      LockGuard open(m_openLock);
      crossfade = m_crossfadeSeconds;
    }
    if (old && remaining > 0 && crossfade / 2 <= remaining) {
      IVolumeControl* fadeOut = nullptr;
      IVolumeControl* fadeIn = nullptr;
      old->FindVolumeControl(&fadeOut);
      next->FindVolumeControl(&fadeIn);
      if (fadeOut && fadeIn) {
        const double seconds = std::min(remaining, 60.0);
        fadeOut->Fade(1.0, 0.0, seconds);
        fadeIn->Fade(0.0, 1.0, seconds);
      }
      if (fadeOut) fadeOut->Release();
      if (fadeIn) fadeIn->Release();
    }
    // The successor is the chain heard from now on, faded in or (too late
    // for a fade) started at once: either way its entry is announced.
    const PlaylistUID heard = PlaylistUID(IntOf(next, u"currentstreamid", IntOf(next, u"streamid", 0)));
    if (m_owner && heard != kNoUID) m_owner->OnCurrentChanged(heard);
    next->SetState(kStatePlaying);
    LockGuard list(m_listLock);
    if (ChainEntry* e = FindById(chainId)) e->role = kRoleRetiring;
    if (ChainEntry* s = FindByPredecessor(chainId)) {
      s->role = kRoleCurrent;
      s->predecessor = 0;
    }
  }
  next->Release();
  if (old) old->Release();
}

// Seamless ------------------------------------------------------------------------

void MediaChain::PrepareSeamless(int32_t chainId) {
  IAudioChain* current = nullptr;
  PlaylistUID currentUid = kNoUID;
  PlaylistItemInfo entry;
  uint32_t stops;
  {
    LockGuard state(m_stateLock);
    if (!BeginJoin()) return;
    {
      LockGuard list(m_listLock);
      ChainEntry* e = FindById(chainId);
      if (!e) return;
      current = e->chain;
      current->AddRef();
      currentUid = e->streamId;
    }
    if (m_owner->Advance() < 0 || m_owner->GetCurrentItem(&entry) < 0) {
      current->Release();
      return;
    }
    if (entry.uid == currentUid) {
      // Repeat one: the endpoint plays the stream again under a new instance.
      const uint32_t instance = NextInstanceId();
      if (current->GetMergedSettings()->SetInt(W(u"repeat"), int32_t(instance)) >= 0 &&
          AddTimedEvent(current, instance, -WarmupOf(current), chainId + kTagPrepareSeamless) >= 0) {
        current->Release();
        return;
      }
    }
    stops = m_stops;
  }
  current->Release();
  const int32_t newId = NextChainId();
  IAudioChain* chain = nullptr;
  if (Open(entry, newId, &chain, kOpenPlay, kAnyScanCost) < 0) return;
  int rc = chain->SetState(kStatePrebuffering);
  if (rc >= 0) rc = chain->Prebuffer(kSwapBufferLevel);
  bool listed = false;
  {
    LockGuard state(m_stateLock);
    LockGuard list(m_listLock);
    if (rc >= 0 && m_stops == stops && m_state != kChainStopped) {
      const bool follows = FindById(chainId) != nullptr;
      Append(chain, newId, entry.uid, follows ? kRoleSuccessor : kRoleCurrent, chainId);
      if (!follows) chain->SetState(kStatePlaying);
      listed = true;
    }
  }
  if (!listed) {
    chain->SetState(kStateStopped);
    Discard(chain);
  }
}
