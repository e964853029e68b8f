// The media chain object: numbering, the chain list, the file types of the
// audio modules, and Open, which builds one chain for one playlist entry.
#include "core/player/MediaChain.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "audio/outputs/diskwriter/IDiskWriterOutput.h"
#include "audio/outputs/diskwriter/IWaveWriterOutput.h"
#include "audio/system/contract/IFileTypes.h"
#include "audio/system/contract/ITimedEvents.h"
#include "audio/system/contract/IVolumeControl.h"
#include "audio/system/modulebase/AudioModule.h"
#include "audio/system/modulebase/MediaSystemErrors.h"
#include "core/player/IChainOwner.h"
#include "core/player/IPlayer.h"
#include "core/player/MediaChainFactory.h"
#include "framework/IExtensionHost.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TextCompare.h"
#include "gui/IQuarnGui.h"
#include "gui/IStatusListener.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "visual/IVisualFilter.h"
#include "visual/IVisualHandler.h"

namespace {

// One counter step at a time for every media chain of the process.
std::atomic<int32_t> g_chainIds{0};
std::atomic<uint32_t> g_instanceIds{0};

// The extension that tells a chain's modules whose player plays it: alone
// until AttachChainOwner stacks it on the chain, then the chain's identity.
class ChainOwnerExtension final : public ExtensionObject<ChainOwnerExtension, IChainOwner> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IChainOwner>(IID_ChainOwner)};

  explicit ChainOwnerExtension(IPlayer* player) : m_player(player) {}

  IPlayer* GetOwner() override { return m_player; }

 private:
  friend AttachableObject;
  ~ChainOwnerExtension() = default;

  IPlayer* m_player;
};

IAudioSystem* NewAudioSystem() {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_AudioSystem, IID_AudioSystem, &made, nullptr) != kOk) return nullptr;
  return static_cast<IAudioSystem*>(made);
}

// The answer carries a reference the caller releases, or is null on failure. The cast goes through
// void*, so iid must name an interface whose pointer can be used as an I.
template <class I>
I* Made(const Guid& clsid, const Guid& iid) {
  void* made = nullptr;
  if (QorClient::CreateInstance(clsid, iid, &made, nullptr) != kOk) return nullptr;
  return static_cast<I*>(made);
}

}  // namespace

// Ids go up in steps of 16 (16, 32, 48), which leaves the low four bits free for the kTag values
// that timed events add to them.
int32_t NextChainId() { return g_chainIds.fetch_add(16) + 16; }
uint32_t NextInstanceId() { return g_instanceIds.fetch_add(1) + 1; }

int CreateMediaChain(IMediaChain** out) {
  if (!out) return kErrInvalidParameter;
  MediaChain* chain = new (std::nothrow) MediaChain;
  *out = chain;
  if (!chain) return kErrOutOfMemory;
  chain->AddRef();
  return kOk;
}

// Lifecycle -------------------------------------------------------------------

MediaChain::MediaChain() {
  m_errors = RegisterMediaSystemErrors();
  m_chains.reserve(10);
}

// Chains go before the mixer, because seamless ones end in its inputs. The graveyard is emptied by
// hand, since a Discard above may have parked chains there and ReleaseGraveyard does nothing
// inside a notification.
MediaChain::~MediaChain() {
  if (GetState() != kChainStopped) Stop();
  DropPrepared();
  std::vector<IAudioChain*> rest;
  {
    LockGuard guard(m_listLock);
    while (!m_chains.empty()) Unlist(&m_chains.back(), &rest);
  }
  DiscardAll(rest);
  if (m_mixer) {
    m_mixer->RemoveAllInputs();
    m_mixer->Release();
  }
  for (IAudioChain* c : m_graveyard) c->Release();
  m_graveyard.clear();
  if (m_modulePrefs) m_modulePrefs->Release();
  if (m_errors) m_errors->Release();
}

int MediaChain::SetOwnerPlayer(IPlayer* player) {
  // Chains already open, and a mixer already made, keep the earlier player: their
  // ChainOwnerExtension copied the pointer when it was created.
  m_player = player;
  return kOk;
}

int MediaChain::SetOwner(IMediaChainOwner* owner) {
  LockGuard guard(m_stateLock);
  m_owner = owner;
  return kOk;
}

int MediaChain::SetModulePrefs(IPrefs* prefs) {
  LockGuard guard(m_openLock);
  // The new accessor is counted before the old one is released, so passing the one already held
  // cannot free it. The open lock keeps Open from loading settings through it during the swap.
  if (prefs) prefs->AddRef();
  if (m_modulePrefs) m_modulePrefs->Release();
  m_modulePrefs = prefs;
  return kOk;
}

int MediaChain::GetFileTypes(FileTypeList* list) {
  if (!list) return kErrInvalidParameter;
  IAudioSystem* system = NewAudioSystem();
  if (!system) return kErrNotInitialized;
  using Walk = int (IAudioSystem::*)(IAudioModule**, Guid*);
  for (Walk walk : {&IAudioSystem::GetNextDecoder, &IAudioSystem::GetNextStreamReader}) {
    IAudioModule* module = nullptr;
    Guid clsid = {};
    // The walk ends when a call leaves module null; the call's own answer is not looked at.
    for ((system->*walk)(&module, &clsid); module; (system->*walk)(&module, &clsid)) {
      void* types = nullptr;
      // A face asked for with true is released after use; the lookups elsewhere that pass false
      // release nothing.
      if (module->QueryInterface(IID_FileTypes, &types, true, nullptr) >= 0 && types) {
        static_cast<IFileTypes*>(types)->GetFileTypes(list);
        static_cast<IFileTypes*>(types)->Release();
      }
    }
  }
  system->Release();
  return kOk;
}

TString<unsigned short>* MediaChain::GetFileExtensions(TString<unsigned short>* out) {
  if (!out) return out;
  FileTypeList list;
  GetFileTypes(&list);
  TString<unsigned short> joined;
  // Nothing is put between the patterns, so a separator has to be part of the pattern itself. If
  // the audio system cannot be made, the text is empty.
  for (const FileTypeEntry& entry : list) joined += entry.pattern;
  *out = joined;
  return out;
}

// The chain list ----------------------------------------------------------------

MediaChain::ChainEntry* MediaChain::FindById(int32_t chainId) {
  // The masks drop the tag bits, so a tagged id such as 35 finds the chain numbered 32. Like the
  // other finders this takes no lock and answers a pointer into m_chains, which the next append or
  // unlisting can make stale.
  for (ChainEntry& e : m_chains)
    if ((e.chainId & ~15) == (chainId & ~15)) return &e;
  return nullptr;
}

MediaChain::ChainEntry* MediaChain::FindByPredecessor(int32_t chainId) {
  for (ChainEntry& e : m_chains)
    if (e.predecessor && (e.predecessor & ~15) == (chainId & ~15)) return &e;
  return nullptr;
}

MediaChain::ChainEntry* MediaChain::FindRole(int32_t role) {
  for (ChainEntry& e : m_chains)
    if (e.role == role) return &e;
  return nullptr;
}

// With currentOrPrepared set, a chain of the same entry in another role is passed over; otherwise
// the first in list order is taken.
MediaChain::ChainEntry* MediaChain::FindForStream(PlaylistUID uid, bool currentOrPrepared) {
  for (ChainEntry& e : m_chains)
    if (e.streamId == uid && (!currentOrPrepared || e.role == kRoleCurrent || e.role == kRolePrepared)) return &e;
  return nullptr;
}

// The list's reference moves to out with the chain, so the caller must discard what it collects.
// Erasing shifts the later entries, so entry and pointers behind it no longer mean what they did.
void MediaChain::Unlist(ChainEntry* entry, std::vector<IAudioChain*>* out) {
  out->push_back(entry->chain);
  m_chains.erase(m_chains.begin() + (entry - m_chains.data()));
}

void MediaChain::UnlistRole(int32_t role, std::vector<IAudioChain*>* out) {
  while (ChainEntry* e = FindRole(role)) Unlist(e, out);
}

// Adds no reference: the list takes over the caller's.
bool MediaChain::Append(IAudioChain* chain, int32_t chainId, PlaylistUID uid, int32_t role, int32_t predecessor) {
  m_chains.push_back({chain, chainId, uid, role, predecessor});
  return true;
}

// Uses up one reference to the chain. Timed events are taken back first, then the callbacks, and
// only then is the chain let go, so it is not left calling this object. The records are pulled out
// under m_timedLock, but the chain is called without it, so a notification that needs the lock is
// not held up.
void MediaChain::Discard(IAudioChain* chain) {
  if (!chain) return;
  std::vector<TimedEventRecord> events;
  {
    LockGuard guard(m_timedLock);
    for (auto it = m_timedEvents.begin(); it != m_timedEvents.end();) {
      if (it->chain == chain) {
        events.push_back(*it);
        it = m_timedEvents.erase(it);
      } else {
        ++it;
      }
    }
  }
  void* face = nullptr;
  if (!events.empty() && chain->QueryInterface(IID_TimedEvents, &face, false, nullptr) >= 0 && face) {
    ITimedEvents* timed = static_cast<ITimedEvents*>(face);
    for (const TimedEventRecord& r : events)
      timed->RemoveTimedEvent(static_cast<ICallbackSink*>(this), r.instanceId, r.time, r.context);
  }
  std::vector<intptr_t> contexts;
  {
    LockGuard guard(m_timedLock);
    for (auto it = m_registrations.begin(); it != m_registrations.end();) {
      if (it->first == chain) {
        contexts.push_back(it->second);
        it = m_registrations.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (intptr_t context : contexts) chain->UnregisterCallback(static_cast<ICallbackSink*>(this), context);
  if (NotifyScope::Inside()) {
    // On a chain's event thread the chain may be that thread's own: it is let
    // go later, from a thread of the player, so no event thread ends itself.
    LockGuard guard(m_timedLock);
    m_graveyard.push_back(chain);
    return;
  }
  chain->Release();
  ReleaseGraveyard();
}

void MediaChain::ReleaseGraveyard() {
  if (NotifyScope::Inside()) return;
  std::vector<IAudioChain*> gone;
  {
    // Swapping empties the list under the lock, so two threads cannot release the same chain, and
    // the releases run without it.
    LockGuard guard(m_timedLock);
    gone.swap(m_graveyard);
  }
  for (IAudioChain* c : gone) c->Release();
}

namespace {
// A depth instead of a flag, so leaving a nested scope does not end the outer one; per thread,
// because only the notified thread must hold back its releases.
thread_local int t_notifyDepth = 0;
}  // namespace

MediaChain::NotifyScope::NotifyScope() { ++t_notifyDepth; }
MediaChain::NotifyScope::~NotifyScope() { --t_notifyDepth; }
bool MediaChain::NotifyScope::Inside() { return t_notifyDepth > 0; }

void MediaChain::DiscardAll(std::vector<IAudioChain*>& chains) {
  for (IAudioChain* c : chains) Discard(c);
  chains.clear();
}

std::vector<int32_t> MediaChain::Roles() {
  LockGuard guard(m_listLock);
  std::vector<int32_t> roles;
  for (const ChainEntry& e : m_chains) roles.push_back(e.role);
  return roles;
}

std::vector<int32_t> MediaChain::ChainIds() {
  LockGuard guard(m_listLock);
  std::vector<int32_t> ids;
  for (const ChainEntry& e : m_chains) ids.push_back(e.chainId);
  return ids;
}

// Open --------------------------------------------------------------------------

double MediaChain::WarmupOf(IAudioChain* chain) {
  double warmup = kDefaultWarmupSeconds;
  IModuleSettings* merged = chain->GetMergedSettings();
  // The default is set again on failure in case the failed read wrote to warmup.
  if (!merged || merged->GetDouble(W(u"warmuptime"), &warmup) < 0) warmup = kDefaultWarmupSeconds;
  return warmup;
}

int MediaChain::AddTimedEvent(IAudioChain* chain, uint32_t instanceId, double time, intptr_t context) {
  void* face = nullptr;
  if (chain->QueryInterface(IID_TimedEvents, &face, false, nullptr) < 0 || !face) return kErrNotFound;
  int rc = static_cast<ITimedEvents*>(face)->AddTimedEvent(static_cast<ICallbackSink*>(this), instanceId, time,
                                                           context);
  if (rc >= 0) {
    LockGuard guard(m_timedLock);
    m_timedEvents.push_back({chain, instanceId, time, context});
  }
  return rc;
}

void MediaChain::AttachChainOwner(IQorObject* object) {
  void* face = nullptr;
  if (object->QueryInterface(IID_ExtensionHost, &face, false, nullptr) < 0 || !face) return;
  IExtensionHost* host = static_cast<IExtensionHost*>(face);
  ChainOwnerExtension* owner = new (std::nothrow) ChainOwnerExtension(m_player);
  if (!owner) return;
  // This reference spans the attaching and is given back either way, so an extension the host
  // refuses ends at OwnRelease. The object then merely has no owner to offer.
  owner->OwnAddRef();
  if (host->AddExtension(owner) >= 0) owner->AttachTo(host);
  owner->OwnRelease();
}

// Lines are built here and changed only by InsertExtras, both inside Open on
// a chain it has just made, with an endpoint (or mixer input) made for it and
// before anyone starts it: no thread pulls a line while it is built.
int MediaChain::BuildOn(IAudioChain* chain, IAudioModule* endpoint, const PlaylistItemInfo& info, int32_t chainId,
                        int32_t maxScanCost, uint32_t* instanceId) {
  int rc = chain->SetEndpoint(endpoint);
  if (rc >= 0) rc = chain->Build(info.url.Chars(), maxScanCost);
  if (rc >= 0) rc = chain->ClearCandidates();
  *instanceId = NextInstanceId();
  if (rc >= 0) rc = chain->SetStreamIds(info.uid, *instanceId);
  if (rc >= 0) rc = chain->RegisterCallback(static_cast<ICallbackSink*>(this), chainId);
  // Noted only once registered, so Discard after a failed build does not unregister a callback
  // that was not there.
  if (rc >= 0) {
    LockGuard guard(m_timedLock);
    m_registrations.emplace_back(chain, chainId);
  }
  return rc;
}

int MediaChain::OpenSeamless(IAudioSystem* system, IAudioChain* chain, const PlaylistItemInfo& info,
                             int32_t chainId) {
  // The mixer is made for the first seamless chain and kept for later ones; each chain ends in an
  // input of its own.
  if (!m_mixer) {
    m_mixer = Made<IAudioMixer>(CLSID_AudioSystem, IID_AudioMixer);
    if (!m_mixer) return kErrNotInitialized;
    IAudioModule* output = nullptr;
    if (system->CreateDefaultEndpoint(&output) >= 0 && output) {
      m_mixer->SetOutput(output);
      output->Release();
    }
    AttachChainOwner(m_mixer);
  }
  // The method's times change under the open lock held here.
  m_mixer->SetParameter(m_seamlessSeconds);
  IAudioModule* input = nullptr;
  int rc = m_mixer->CreateInput(&input);
  if (rc < 0) return rc;
  uint32_t instance = 0;
  // The mixer's inputs take every stream: the caller's scan cost limit is not
  // applied to them.
  rc = BuildOn(chain, input, info, chainId, kAnyScanCost, &instance);
  input->Release();
  if (rc < 0) return rc;
  // The answer is ignored: a chain without timed events still opens. The context is the chain id
  // plus a tag, so a single number says which chain called and what is due.
  AddTimedEvent(chain, instance, -WarmupOf(chain), chainId + kTagPrepareSeamless);
  return kOk;
}

void MediaChain::ShowWarning(const char* text) {
  // Without a user interface the warning has nowhere to go and is dropped.
  IQorObject* gui = Made<IQorObject>(CLSID_Zimbrel2, IID_QuarnGui);
  if (!gui) return;
  void* face = nullptr;
  if (gui->QueryInterface(IID_StatusListener, &face, true, nullptr) >= 0 && face) {
    TString<unsigned short> line;
    line.AssignA(text);
    static_cast<IStatusListener*>(face)->ShowText(line.Chars(), kStatusWarning);
    static_cast<IStatusListener*>(face)->Release();
  }
  gui->Release();
}

// Nothing here can fail the open: an extra that cannot be had is left out, and for the two writers
// a warning is shown.
void MediaChain::InsertExtras(IAudioChain* chain, const PlaylistItemInfo& info, int32_t mode) {
  IVolumeControl* volume = nullptr;
  if (chain->FindVolumeControl(&volume) >= 0 && volume) {
    volume->SetVolume(m_volume.load());
    volume->SetBalance(m_balance.load());
    volume->Release();
  }
  if (IAudioModule* tap = Made<IAudioModule>(CLSID_VisualHandler, IID_VisualFilter)) {
    chain->InsertModule(tap);  // the visualisation is optional
    tap->Release();
  }
  // Read from the preferences at each open, so a change takes effect with the next chain. A failed
  // read leaves it off.
  bool saveStreams = false;
  if (IPrefs* prefs = Made<IPrefs>(CLSID_IoWorksModule, IID_Prefs)) {
    bool value = false;
    if (prefs->OpenSection(W(u"zimbrel/player"), true) >= 0 && prefs->GetBool(W(u"savestreams"), value) == kOk)
      saveStreams = value;
    prefs->Release();
  }
  if (saveStreams && CompareTextWithA(info.url, "file://", TextCase::Ignore, 7) != 0) {
    IAudioModule* writer = Made<IAudioModule>(CLSID_DiskWriterOutput, IID_DiskWriterOutput);
    if (!writer || chain->InsertModule(writer) < 0)
      ShowWarning("Warning: Unable to save stream to disk. Couldn't insert disk writer plugin into audio chain.");
    if (writer) writer->Release();
  }
  // Here the wave writer sits within a chain that still ends in the default output; for
  // kOpenWriteOnly it is the endpoint itself.
  if (mode == kOpenWriteAndPlay) {
    IAudioModule* writer = Made<IAudioModule>(CLSID_WaveWriterOutput, IID_WaveWriterModule);
    if (!writer || chain->InsertModule(writer) < 0)
      ShowWarning("Warning: Unable to write audio to disk. Couldn't insert wave writer plugin into audio chain.");
    if (writer) writer->Release();
  }
}

// Makes the chain, gives it owner and settings, builds it on the endpoint the mode calls for,
// books the transition events and adds the extras. On success the caller receives the chain's
// reference, and the chain is not yet in the list; on failure out holds null. The open lock is
// held throughout the building, so one chain is built at a time.
int MediaChain::Open(const PlaylistItemInfo& info, int32_t chainId, IAudioChain** out, int32_t mode,
                     int32_t maxScanCost) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (mode < kOpenPlay || mode > kOpenWriteAndPlay) return kErrInvalidParameter;
  LockGuard guard(m_openLock);
  if (info.url.IsEmpty()) return kErrInvalidParameter;
  IAudioSystem* system = NewAudioSystem();
  if (!system) return kErrNotInitialized;
  IAudioChain* chain = system->CreateChain(mode != kOpenScan);
  if (!chain) {
    system->Release();
    return kErrOutOfResources;
  }
  // The owner goes on before the line is built, so modules can already find the player when they
  // are added.
  AttachChainOwner(chain);
  if (m_modulePrefs) chain->GetMergedSettings()->LoadSettings(m_modulePrefs);

  int32_t method;
  double crossfade;
  // The method is read under the open lock, which a change of it waits for.
  method = m_method;
  crossfade = m_crossfadeSeconds;
  int rc = kOk;
  // Seamless joining applies to plain playing only; scans and file writing take the branch below
  // whatever the method, and a failed seamless open does not fall back to it.
  if (method == kPlaybackSeamless && mode == kOpenPlay) {
    rc = OpenSeamless(system, chain, info, chainId);
  } else {
    IAudioModule* endpoint = nullptr;
    if (mode == kOpenScan)
      endpoint = Made<IAudioModule>(CLSID_AudioSystem, IID_DummyOutput);
    else if (mode == kOpenWriteOnly)
      endpoint = Made<IAudioModule>(CLSID_WaveWriterOutput, IID_WaveWriterEndpoint);
    else if (system->CreateDefaultEndpoint(&endpoint) < 0)
      endpoint = nullptr;
    uint32_t instance = 0;
    rc = endpoint ? BuildOn(chain, endpoint, info, chainId, maxScanCost, &instance) : MediaSystemError(kMsNoEndpoint);
    if (endpoint) endpoint->Release();
    if (rc >= 0 && method == kPlaybackCrossfade && mode == kOpenPlay) {
      const double warmup = WarmupOf(chain);
      // With a warm-up of 2 s and a crossfade of 5 s, preparing is booked at -7 and the fade at
      // -5, which leaves the warm-up time between the two.
      AddTimedEvent(chain, instance, -(warmup + crossfade), chainId + kTagPrepareCrossfade);
      AddTimedEvent(chain, instance, -crossfade, chainId + kTagStartCrossfade);
    }
  }
  system->Release();
  if (rc < 0) {
    Discard(chain);
    return rc;
  }
  if (mode != kOpenScan) InsertExtras(chain, info, mode);
  *out = chain;
  return kOk;
}
