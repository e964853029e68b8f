#include "core/mediacore/MediaCoreFactory.h"

#include <iterator>
#include <mutex>
#include <type_traits>
#include <utility>

#include "core/playlistfiles/PlaylistLoaderManager.h"
#include "core/scriptobjects/FilesScriptObject.h"
#include "core/scriptobjects/PlayerHelperScriptObject.h"
#include "core/scriptobjects/PrefsScriptObject.h"
#include "core/scriptobjects/ScriptContainer.h"
#include "core/services/InstanceCounter.h"
#include "core/services/Ticker.h"

namespace {

std::mutex g_singletonLock;
Ticker* g_ticker = nullptr;
InstanceCounter* g_counter = nullptr;
PlayerHelperScriptObject* g_helper = nullptr;
int g_factories = 0;

// Objects that finish their construction once they are counted (their parts
// count on them while they are made) have a Build step.
template <class Object, class = void>
struct HasBuild : std::false_type {};
template <class Object>
struct HasBuild<Object, std::void_t<decltype(std::declval<Object&>().Build())>> : std::true_type {};

// A new object, counted once.
template <class Object>
Object* MakeCounted() {
  Object* made = new (std::nothrow) Object;
  if (!made) return nullptr;
  made->AddRef();
  if constexpr (HasBuild<Object>::value) made->Build();
  return made;
}

// The singleton in slot, made on first use (the library keeps one
// reference), counted for the caller as the interface I. An object with a
// Build step asks the framework for its parts, and the framework holds its
// own lock while it makes this library's class objects, which take the
// singleton lock: such an object is made outside the lock, and the one that
// comes second of two threads is dropped.
template <class Object, class I>
int HandOutSingleton(Object*& slot, void** out) {
  Object* made = nullptr;
  if constexpr (HasBuild<Object>::value) {
    {
      std::lock_guard<std::mutex> guard(g_singletonLock);
      if (slot) {
        slot->AddRef();
        *out = static_cast<I*>(slot);
        return kOk;
      }
    }
    made = MakeCounted<Object>();
    if (!made) return kErrOutOfMemory;
  }
  {
    std::lock_guard<std::mutex> guard(g_singletonLock);
    if (!slot) {
      slot = made ? std::exchange(made, nullptr) : MakeCounted<Object>();
      if (!slot) return kErrOutOfMemory;
    }
    slot->AddRef();
    *out = static_cast<I*>(slot);
  }
  if (made) made->Release();
  return kOk;
}

// A new object, counted for the caller as the interface I.
template <class Object, class I>
int HandOutFresh(void** out) {
  Object* made = MakeCounted<Object>();
  if (!made) return kErrOutOfMemory;
  *out = static_cast<I*>(made);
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
    {&KIND_PrefsScriptObject, &MediaCoreFactory::HandOutPrefs},
    {&KIND_FilesScriptObject, &MediaCoreFactory::HandOutFiles},
    {&KIND_PlaylistsScriptContainer, &MediaCoreFactory::HandOutPlaylists},
    {&KIND_PlayersScriptContainer, &MediaCoreFactory::HandOutPlayers},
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
  return HandOutSingleton<PlayerHelperScriptObject, IPlayerHelper>(g_helper, out);
}

int MediaCoreFactory::HandOutPrefs(void** out) { return HandOutFresh<PrefsScriptObject, IExtensionHost>(out); }

int MediaCoreFactory::HandOutFiles(void** out) { return HandOutFresh<FilesScriptObject, IFileAssociations>(out); }

namespace {

// A new container of the kind, counted for the caller; -3 when it cannot be
// made. Without the markup module it has no script object, and its Init
// says so.
int HandOutContainer(ScriptContainer::Kind kind, void** out) {
  ScriptContainer* made = new (std::nothrow) ScriptContainer(kind);
  if (!made) return kErrOutOfMemory;
  made->AddRef();
  made->Build();
  *out = static_cast<IScriptRegistryContainer*>(made);
  return kOk;
}

}  // namespace

int MediaCoreFactory::HandOutPlayers(void** out) { return HandOutContainer(ScriptContainer::Kind::kPlayers, out); }

int MediaCoreFactory::HandOutPlaylists(void** out) { return HandOutContainer(ScriptContainer::Kind::kPlaylists, out); }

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
