#include "core/mediacore/MediaCoreFactory.h"

#include <iterator>
#include <mutex>

#include "core/playlistfiles/PlaylistLoaderManager.h"
#include "core/services/InstanceCounter.h"
#include "core/services/Ticker.h"
#include "core/titleformat/PlayerHelper.h"

namespace {

std::mutex g_singletonLock;
Ticker* g_ticker = nullptr;
InstanceCounter* g_counter = nullptr;
PlayerHelper* g_helper = nullptr;
int g_factories = 0;

// The singleton in slot, made on first use (the library keeps one
// reference), counted for the caller as the interface I.
template <class Object, class I>
int HandOutSingleton(Object*& slot, void** out) {
  std::lock_guard<std::mutex> guard(g_singletonLock);
  if (!slot) {
    slot = new (std::nothrow) Object;
    if (!slot) return kErrOutOfMemory;
    slot->AddRef();
  }
  slot->AddRef();
  *out = static_cast<I*>(slot);
  return kOk;
}

template <class Object>
void DropSingleton(Object*& slot) {
  if (slot) slot->Release();
  slot = nullptr;
}

// Called with g_singletonLock held.
void DropSingletonsLocked() {
  DropSingleton(g_ticker);
  DropSingleton(g_counter);
  DropSingleton(g_helper);
}

}  // namespace

const MediaCoreFactory::KindRow MediaCoreFactory::kKinds[] = {
    {&IID_MediaCore, &MediaCoreFactory::HandOutCore},
    {&IID_Ticker, &MediaCoreFactory::HandOutTicker},
    {&IID_InstanceCounter, &MediaCoreFactory::HandOutCounter},
    {&IID_PlaylistLoaderManager, &MediaCoreFactory::HandOutLoaderManager},
    {&KIND_PlayerHelperScriptObject, &MediaCoreFactory::HandOutPlayerHelper},
    // Built with their own parts; until then these kinds are unknown.
    {&KIND_PlaylistsScriptContainer, nullptr},
    {&KIND_PlayersScriptContainer, nullptr},
    {&KIND_PrefsScriptObject, nullptr},
    {&KIND_FilesScriptObject, nullptr},
};

MediaCoreFactory::MediaCoreFactory() {
  std::lock_guard<std::mutex> guard(g_singletonLock);
  ++g_factories;
}

MediaCoreFactory::~MediaCoreFactory() {
  if (m_core) m_core->Release();
  std::lock_guard<std::mutex> guard(g_singletonLock);
  if (--g_factories == 0) DropSingletonsLocked();
}

int MediaCoreFactory::CreateInstance(const Guid& kind, void** out, IQorObject*) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  for (const KindRow& row : kKinds)
    if (*row.kind == kind) return row.handOut ? (this->*row.handOut)(out) : kErrUnknownType;
  return kErrUnknownType;
}

int MediaCoreFactory::HandOutCore(void** out) {
  LockGuard guard(m_lock);
  if (!m_core) {
    m_core = new (std::nothrow) MediaCoreObject;
    if (!m_core) return kErrOutOfMemory;
    m_core->AddRef();  // the class object keeps it
  }
  m_core->AddRef();
  *out = static_cast<IMediaCore*>(m_core);
  return kOk;
}

int MediaCoreFactory::HandOutLoaderManager(void** out) {
  IPlaylistLoaderManager& manager = LoaderManager();
  manager.AddRef();
  *out = &manager;
  return kOk;
}

int MediaCoreFactory::HandOutTicker(void** out) { return HandOutSingleton<Ticker, ITicker>(g_ticker, out); }

int MediaCoreFactory::HandOutCounter(void** out) {
  return HandOutSingleton<InstanceCounter, IInstanceCounter>(g_counter, out);
}

int MediaCoreFactory::HandOutPlayerHelper(void** out) {
  return HandOutSingleton<PlayerHelper, IPlayerHelper>(g_helper, out);
}

int MakeMediaCoreFactory(IQorFactory** out) {
  if (!out) return kErrInvalidParameter;
  void* made = nullptr;
  int rc = HandOutNew<MediaCoreFactory, IQorFactory>(&made);
  *out = static_cast<IQorFactory*>(made);
  return rc;
}

void ReleaseCoreSingletons() {
  std::lock_guard<std::mutex> guard(g_singletonLock);
  DropSingletonsLocked();
}
