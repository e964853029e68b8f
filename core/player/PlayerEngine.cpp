/*
 * Runs one player: each playback call becomes a request that a dedicated player thread takes from
 * a queue and executes, and the result goes back to a waiting caller or is dropped with the queued
 * copy. Submit and Queue fill the queue, RunRequests empties it, Execute picks the handler and
 * Complete answers. Settings such as volume, shuffle and repeat skip the queue and change under
 * the playlist lock, while property calls go straight to the media chain. Events pass through a
 * second queue, so listeners run apart from the code that raised them. Shutdown has to stop
 * playback while the player thread still runs, and only then end that thread.
 */
#include "core/player/PlayerEngine.h"

#include <memory>
#include <new>

#include "core/managers/EngineFactories.h"
#include "core/player/MediaChainFactory.h"
#include "core/player/PlayerErrors.h"
#include "framework/IErrorStrings.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/prefs/IPrefs.h"

int CreatePlayerEngine(PlayerOwner* owner, IPlayer** out) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  IMediaChain* chain = nullptr;
  CreateMediaChain(&chain);  // none until the media chain is built: the player then cannot play
  PlayerEngine* engine = new (std::nothrow) PlayerEngine(owner, chain);
  if (chain) chain->Release();  // the engine keeps its own reference
  // Tested only after the chain is released, so a failed allocation does not leak the chain.
  if (!engine) return kErrOutOfMemory;
  engine->AddRef();
  *out = engine;
  return kOk;
}

// Lifecycle -------------------------------------------------------------------

PlayerEngine::PlayerEngine(PlayerOwner* owner, IMediaChain* chain) : m_chain(chain), m_owner(owner) {
  if (m_owner) {
    m_ownerIdentity = m_owner->Identity();
    m_ownerIdentity->AddRef();
  }
  m_events.Start();
  m_prefs = NewPrefs();
  PlayerErrors().Register();
  if (m_chain) {
    m_chain->AddRef();
    m_chain->SetOwnerPlayer(this);
    m_chain->SetOwner(this);
    m_chain->SetVolume(m_volume);
  }
  // Started last, so the player thread finds the event queue, preferences and chain already set
  // up.
  m_thread = platform::Thread::Start(&PlayerEngine::PlayerMain, this, platform::ThreadPriority::Normal);
  // Submit compares callers with this id to refuse a wait made on the player thread itself.
  if (m_thread) m_threadId = m_thread->Id();
}

// Shutdown comes first because it joins the player thread; what follows then tears down state that
// no request is using. If Shutdown was called earlier, this call returns at once.
PlayerEngine::~PlayerEngine() {
  Shutdown();
  IPlaylist* playlist = nullptr;
  {
    // The pointer is taken out under the lock but the playlist is called after it, because a
    // playlist busy delivering changes to this player may be waiting for the same lock.
    LockGuard guard(m_playlistLock);
    playlist = m_playlist;
    m_playlist = nullptr;
  }
  if (playlist) {
    playlist->SetListener(this, false, false);
    playlist->Release();
  }
  if (m_chain) {
    if (m_chain->GetState() != kChainStopped) m_chain->Stop();
    // Others may still hold the chain after our Release, so it must not keep a pointer to this
    // dying owner.
    m_chain->SetOwner(nullptr);
    m_chain->Release();
  }
  if (m_prefs) m_prefs->Release();
  ReleaseExtensions();
  // Requests that came after the thread ended are answered here.
  std::lock_guard<std::mutex> guard(m_requestLock);
  // This also frees copies queued when no thread could be started: Queue accepts those, while
  // Submit refuses to wait for them.
  for (PlayerRequest* r : m_queue) {
    r->result = PlayerError(kPlayerErrInternal);
    Complete(r);
  }
  m_queue.clear();
}

int PlayerEngine::Shutdown() {
  // The exchange lets exactly one caller do the work; a later call, such as the destructor's, gets
  // kOk without repeating it.
  if (m_shutDown.exchange(true)) return kOk;
  // The stop waits for the player thread, which must not be the caller.
  Stop(PlayerCall::kWait);
  // Closed before the queue is stopped, so Raise turns new events away from here on.
  m_eventsOpen = false;
  m_events.Stop();
  DropDspControls();
  SetCurrentUID(kNoUID);
  if (m_ownerIdentity) m_ownerIdentity->Release();
  m_ownerIdentity = nullptr;
  m_owner = nullptr;
  // The flag must be set before the event: the thread then wakes, empties the queue, sees the flag
  // and returns, which lets Join finish. Set the other way round, the thread could go back to
  // sleep for good.
  m_stop = true;
  m_requestEvent.Set();
  if (m_thread) m_thread->Join();
  return kOk;
}

// Each cast yields the address of that base within the object, which differs between bases;
// returning plain this as void* would hand out the wrong face. No reference is added here.
void* PlayerEngine::GetInterface(const Guid& iid) {
  if (iid == IID_Player) return static_cast<IPlayer*>(this);
  if (iid == IID_ModuleProperties || iid == IID_ModuleSettings) return static_cast<IModuleSettings*>(this);
  if (iid == IID_PlayerSettingsSink) return static_cast<IPlayerSettingsSink*>(this);
  return nullptr;
}

int PlayerEngine::GetName(TString<unsigned short>* out) {
  if (!out) return kErrInvalidParameter;
  LockGuard guard(m_nameLock);
  *out = m_name;
  return kOk;
}

int PlayerEngine::SetName(const TString<unsigned short>& name) {
  LockGuard guard(m_nameLock);
  m_name = name;
  return kOk;
}

// Requests --------------------------------------------------------------------

int PlayerEngine::Queue(const PlayerRequest* requests, size_t count) {
  // Both copies are made before the lock is taken, so running out of memory on the second queues
  // neither, and the first is freed on return.
  std::unique_ptr<PlayerRequest> copies[2];
  if (count > 2) return kErrInvalidParameter;
  for (size_t i = 0; i < count; ++i) {
    copies[i].reset(new (std::nothrow) PlayerRequest(requests[i]));
    if (!copies[i]) return kErrOutOfMemory;
  }
  // One hold of the lock for the whole run: no other request lands inside it.
  std::lock_guard<std::mutex> guard(m_requestLock);
  // The thread leaves only when it sees m_stop under this lock with the queue empty. A request let
  // in here while m_stop is false is therefore still picked up by a running thread.
  if (m_stop.load()) return PlayerError(kPlayerErrInternal);
  // Ownership passes to the queue; with no waiter set, Complete deletes the copy after it has run.
  for (size_t i = 0; i < count; ++i) m_queue.push_back(copies[i].release());
  // One signal is enough for two requests, because the thread empties the whole queue each time it
  // wakes.
  m_requestEvent.Set();
  return kOk;
}

// With kQueue the return value only tells whether the request was queued; with kWait it is the
// result of running it.
int PlayerEngine::Submit(PlayerRequest request, PlayerCall call) {
  if (call == PlayerCall::kQueue) return Queue(&request, 1);
  // A caller on the player thread would wait for itself; after the thread
  // has ended nobody would answer.
  if (platform::CurrentThreadId() == m_threadId.load() || !m_thread) return PlayerError(kPlayerErrInternal);
  platform::Event* waiter = m_waiters.Acquire();
  if (!waiter) return kErrOutOfMemory;
  request.waiter = waiter;
  {
    std::lock_guard<std::mutex> guard(m_requestLock);
    if (m_stop.load()) {
      m_waiters.Release(waiter);
      return PlayerError(kPlayerErrInternal);
    }
    // The queue holds a pointer into this stack frame. That works only because the wait below has
    // no timeout and so keeps the frame alive until Complete signals.
    m_queue.push_back(&request);
  }
  m_requestEvent.Set();
  waiter->Wait(platform::kInfinite);
  m_waiters.Release(waiter);
  return request.result;
}

int PlayerEngine::QueuedRequests() {
  std::lock_guard<std::mutex> guard(m_requestLock);
  return static_cast<int>(m_queue.size());
}

unsigned PlayerEngine::PlayerMain(void* self) {
  static_cast<PlayerEngine*>(self)->RunRequests();
  return 0;
}

void PlayerEngine::RunRequests() {
  for (;;) {
    // Signals sent while requests are running merge into one, so a wake may find the queue already
    // empty; the loop then just waits again.
    m_requestEvent.Wait(platform::kInfinite);
    std::unique_lock<std::mutex> held(m_requestLock);
    while (!m_queue.empty()) {
      PlayerRequest* d = m_queue.front();
      m_queue.pop_front();
      // Requests folded into this one leave the queue and become its riders, which Complete
      // answers.
      d = FoldRequests(d, m_queue);
      // Released while the request runs, so callers can go on queuing and the handlers can queue
      // follow-up requests themselves.
      held.unlock();
      d->result = Execute(*d);
      Complete(d);
      held.lock();
    }
    // Requests queued before the stop was seen have all run.
    if (m_stop.load()) return;
  }
}

// The answer goes to the waiting caller (woken) or the queued copy is freed;
// every request folded into this one gets the same answer.
void PlayerEngine::Complete(PlayerRequest* request) {
  for (PlayerRequest* rider : request->riders) {
    // Stored before the signal: once woken, the waiting caller returns and its request is gone.
    rider->result = request->result;
    if (rider->waiter)
      rider->waiter->Set();
    else
      delete rider;
  }
  // Must happen before the answer below, since a waited-for request lives on the caller's stack
  // and may vanish as soon as its waiter is set.
  request->riders.clear();
  if (request->waiter)
    request->waiter->Set();
  else
    delete request;
}

int PlayerEngine::Execute(PlayerRequest& r) {
  switch (r.code) {
    case kRequestPlay:
      return ExecutePlay(ChainStartMode::kPlay);
    case kRequestWaveWrite:
      // Here chainFlag carries the choice made in WaveWrite: true for kAlsoPlay, false for writing
      // the file only.
      return ExecutePlay(r.chainFlag ? ChainStartMode::kWriteFileAndPlay : ChainStartMode::kWriteFile);
    case kRequestStop:
      return ExecuteStop();
    case kRequestPause:
      return ExecutePause();
    case kRequestNext:
      return ExecuteStep(true);
    case kRequestPrevious:
      return ExecuteStep(false);
    case kRequestSeekTo:
      return SeekEntry(r.uid, r.steps, r.time, r.chainFlag, r.playAfter);
    case kRequestSeekToIndex:
      return ExecuteSeekToIndex(r);
    case kRequestScan:
      return ExecuteScan(r);
    case kRequestSetPlaylist:
      return ExecuteSetPlaylist(r.playlist);
    default:
      return kErrInvalidParameter;
  }
}

int PlayerEngine::Play(PlayerCall call) {
  PlayerRequest r;
  r.code = kRequestPlay;
  return Submit(r, call);
}

int PlayerEngine::WaveWrite(WaveWriteMode mode, PlayerCall call) {
  PlayerRequest r;
  r.code = kRequestWaveWrite;
  r.chainFlag = mode == WaveWriteMode::kAlsoPlay;
  return Submit(r, call);
}

int PlayerEngine::Stop(PlayerCall call) {
  PlayerRequest r;
  r.code = kRequestStop;
  return Submit(r, call);
}

int PlayerEngine::Pause(PlayerCall call) {
  PlayerRequest r;
  r.code = kRequestPause;
  return Submit(r, call);
}

int PlayerEngine::Next(PlayerCall call) {
  PlayerRequest r;
  r.code = kRequestNext;
  return Submit(r, call);
}

int PlayerEngine::Previous(PlayerCall call) {
  PlayerRequest r;
  r.code = kRequestPrevious;
  return Submit(r, call);
}

int PlayerEngine::SeekTo(PlaylistUID uid, double time, uint32_t options, PlayerCall call) {
  // kNoSeekTime is the one negative value let through; it asks for no particular time, so no
  // pending position is set for it.
  if (time < 0 && time != kNoSeekTime) return kErrOutOfRange;
  // The position shows in the stream information at once.
  if (time >= 0 && m_chain) m_chain->SetPendingPosition(time);
  PlayerRequest r;
  r.code = kRequestSeekTo;
  r.uid = uid;
  r.time = time;
  r.chainFlag = (options & kSeekChainFlag) != 0;
  r.playAfter = (options & kSeekPlayAfter) != 0;
  return Submit(r, call);
}

int PlayerEngine::SeekToIndex(int32_t index, double time, uint32_t options, PlayerCall call) {
  if (time < 0 && time != kNoSeekTime) return kErrOutOfRange;
  if (time != kNoSeekTime && m_chain) m_chain->SetPendingPosition(time);
  PlayerRequest r;
  r.code = kRequestSeekToIndex;
  r.index = index;
  r.time = time;
  r.chainFlag = (options & kSeekChainFlag) != 0;
  r.playAfter = (options & kSeekPlayAfter) != 0;
  return Submit(r, call);
}

int PlayerEngine::Scan(double seconds, uint32_t options, PlayerCall call) {
  PlayerRequest r;
  r.code = kRequestScan;
  r.time = seconds;
  // Only the chain bit of options is read; kSeekPlayAfter has no effect on a scan.
  r.chainFlag = (options & kSeekChainFlag) != 0;
  return Submit(r, call);
}

int PlayerEngine::SetAssociatedPlaylist(IPlaylist* playlist) {
  // The reference travels with the request, so the playlist stays alive until the player thread
  // gets to it even if the caller lets go. If queuing fails, it is given back below.
  if (playlist) playlist->AddRef();
  PlayerRequest r;
  r.code = kRequestSetPlaylist;
  r.playlist = playlist;
  int rc = Submit(r, PlayerCall::kQueue);
  if (rc < 0 && playlist) playlist->Release();
  return rc;
}

int PlayerEngine::GetAssociatedPlaylist(IPlaylist** inOut) {
  if (!inOut) return kErrInvalidParameter;
  LockGuard guard(m_playlistLock);
  if (m_playlist) m_playlist->AddRef();
  // The pointer passed in is released, so the caller must hand over null or a playlist it holds a
  // reference to, never an uninitialised variable.
  if (*inOut) (*inOut)->Release();
  *inOut = m_playlist;
  return kOk;
}

// The caller must release the result; the extra reference keeps the playlist usable after the lock
// is gone, even if another one is associated meanwhile.
IPlaylist* PlayerEngine::HeldPlaylist() {
  LockGuard guard(m_playlistLock);
  if (m_playlist) m_playlist->AddRef();
  return m_playlist;
}

// Events ----------------------------------------------------------------------

void PlayerEngine::Raise(int32_t code, const TString<unsigned short>& text) {
  // After Shutdown nothing is delivered any more.
  if (!m_eventsOpen.load()) return;
  std::unique_ptr<PlayerEvent> event(new (std::nothrow) PlayerEvent{code, text});
  // Only posted here; the queue's handler calls Deliver later, so listeners do not run inside the
  // caller's locks.
  m_events.Post(std::move(event));
}

void PlayerEngine::Deliver(PlayerEvent& event) {
  // Each listener is counted for its call, so one that removes itself (or is
  // removed) meanwhile still gets this event safely.
  TArray<IPlayerListener*> round;
  {
    LockGuard guard(m_listenerLock);
    for (IPlayerListener* l : m_listeners) {
      l->AddRef();
      round.Append(l);
    }
  }
  // The list lock has ended by now, so OnEvent may call SetListener without disturbing the array
  // being walked.
  for (IPlayerListener* l : round) {
    l->OnEvent(this, event.code, event.text);
    l->Release();
  }
}

// The list holds no references, so a listener has to be removed before it is destroyed.
int PlayerEngine::SetListener(IPlayerListener* listener, bool add) {
  LockGuard guard(m_listenerLock);
  return SetListed(m_listeners, listener, add);
}

// Looks in the library's error table first, then in the player's own, and ends with a fixed text,
// so the result is not empty. The entry's text is copied before the table object is released.
TString<unsigned short> PlayerEngine::TextOf(int code) {
  TString<unsigned short> text;
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, &made, nullptr) == kOk && made) {
    IErrorStrings* errors = static_cast<IErrorStrings*>(made);
    if (ErrorEntry* entry = errors->FindEntryByCode(code, nullptr)) text.AssignA(entry->text);
    errors->Release();
  }
  if (text.IsEmpty())
    if (const char* own = PlayerErrors().TextOf(code)) text.AssignA(own);
  if (text.IsEmpty()) text.AssignA("unknown error");
  return text;
}

// Flags, volume, method -------------------------------------------------------

int PlayerEngine::GetShuffle(bool* out) {
  if (!out) return kErrInvalidParameter;
  LockGuard guard(m_playlistLock);
  *out = m_shuffle;
  return kOk;
}

int PlayerEngine::SetShuffle(bool on) {
  IPlaylist* playlist = nullptr;
  {
    LockGuard guard(m_playlistLock);
    // Setting the value already in force neither reshuffles nor raises an event.
    if (m_shuffle == on) return kOk;
    m_shuffle = on;
    if (on && m_playlist) {
      playlist = m_playlist;
      playlist->AddRef();
    }
  }
  int rc = kOk;
  if (playlist) {
    // Called outside the playlist lock on a counted pointer. A failure is returned, yet the event
    // below is still raised because the flag has changed.
    rc = playlist->Reshuffle();
    playlist->Release();
  }
  Raise(kPlayerShuffleChanged);
  return rc;
}

int PlayerEngine::GetRepeat(int32_t* out) {
  if (!out) return kErrInvalidParameter;
  LockGuard guard(m_playlistLock);
  *out = m_repeat;
  return kOk;
}

int PlayerEngine::SetRepeat(int32_t mode) {
  {
    LockGuard guard(m_playlistLock);
    // Only the low two bits count, giving 0 to 3: mode 5 is stored as 1, and if 1 is already set
    // nothing changes and no event goes out.
    if (m_repeat == (mode & 3)) return kOk;
    m_repeat = mode & 3;
  }
  Raise(kPlayerRepeatChanged);
  return kOk;
}

int PlayerEngine::GetVolume(double* out) {
  if (!out) return kErrInvalidParameter;
  LockGuard guard(m_playlistLock);
  *out = m_volume;
  return kOk;
}

int PlayerEngine::SetVolume(double volume) {
  {
    LockGuard guard(m_playlistLock);
    if (m_volume == volume) return kOk;
    m_volume = volume;
  }
  // The chain is called after the lock is released, in keeping with the rule that the playlist
  // lock is not held across chain calls.
  if (m_chain) m_chain->SetVolume(volume);
  Raise(kPlayerVolumeChanged);
  return kOk;
}

int PlayerEngine::GetPlaybackMethod(int32_t* method, double* seconds) {
  return m_chain ? m_chain->GetPlaybackMethod(method, seconds) : PlayerError(kPlayerErrInternal);
}

int PlayerEngine::SetPlaybackMethod(int32_t method, double seconds) {
  if (method == kPlaybackSeamless || method == kPlaybackCrossfade) {
    double& stored = method == kPlaybackSeamless ? m_seamlessSeconds : m_crossfadeSeconds;
    // For these two methods -1 means the length last stored for that method, and any other value
    // replaces it. Crossfade starts at 5.0: passing 8 stores 8, and a later -1 sends 8 to the
    // chain again. Other methods pass seconds on unchanged, -1 included.
    if (seconds == -1)
      seconds = stored;
    else
      stored = seconds;
  }
  return m_chain ? m_chain->SetPlaybackMethod(method, seconds) : PlayerError(kPlayerErrInternal);
}

// The chain's properties --------------------------------------------------------

TString<unsigned short>* PlayerEngine::GetFileExtensions(TString<unsigned short>* out) {
  // Without a chain the caller's string comes back untouched, as this return type has no room for
  // an error code.
  if (m_chain) return m_chain->GetFileExtensions(out);
  return out;
}

int PlayerEngine::GetFileTypes(FileTypeList* list) {
  return m_chain ? m_chain->GetFileTypes(list) : PlayerError(kPlayerErrInternal);
}

int PlayerEngine::GetString(const unsigned short* name, TString<unsigned short>* out) {
  return m_chain ? m_chain->GetString(name, out) : PlayerError(kPlayerErrInternal);
}

int PlayerEngine::GetInt(const unsigned short* name, int32_t* out) {
  return m_chain ? m_chain->GetInt(name, out) : PlayerError(kPlayerErrInternal);
}

int PlayerEngine::GetDouble(const unsigned short* name, double* out) {
  return m_chain ? m_chain->GetDouble(name, out) : PlayerError(kPlayerErrInternal);
}

int PlayerEngine::EnumProperties(PropertyList* list) {
  return m_chain ? m_chain->EnumProperties(list) : PlayerError(kPlayerErrInternal);
}

int PlayerEngine::SetString(const unsigned short* name, const unsigned short* value) {
  return m_chain ? m_chain->SetString(name, value) : PlayerError(kPlayerErrInternal);
}

int PlayerEngine::SetInt(const unsigned short* name, int32_t value) {
  return m_chain ? m_chain->SetInt(name, value) : PlayerError(kPlayerErrInternal);
}

int PlayerEngine::SetDouble(const unsigned short* name, double value) {
  return m_chain ? m_chain->SetDouble(name, value) : PlayerError(kPlayerErrInternal);
}

// Also reached through SendMessage, the settings face's name for the same call.
int PlayerEngine::SendFilterMessage(const unsigned short* text, int32_t value) {
  return m_chain ? m_chain->SendFilterMessage(text, value) : PlayerError(kPlayerErrInternal);
}

