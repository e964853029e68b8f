/*
 * Ties each player to its stored settings and feeds the shared module cache. The base registry
 * calls CreateEngine, then OnAdded to load settings; on removal OnRemoved saves them after the
 * shutdown. Without a preferences section, loading or saving is skipped and the change still goes
 * through.
 */
#include "core/managers/PlayerManager.h"

#include "core/managers/EngineFactories.h"
#include "core/mediacore/IMediaCore.h"
#include "framework/IQorLibrary.h"
#include "ioworks/prefs/IPrefs.h"

namespace {

constexpr char16_t kPlayerSection[] = u"zimbrel/gui/player";

}  // namespace

PlayerManager::PlayerManager(IQorObject* core, IPlayerListener* listener)
    : NamedRegistry(W(u"player")), m_identity(core), m_listener(listener) {
  void* ticker = nullptr;
  if (QorClient::CreateInstance(CLSID_MediaCore, IID_Ticker, &ticker, nullptr) == kOk)
    m_ticker = static_cast<ITicker*>(ticker);
  if (QorClient::GetLibrary(&m_library)) m_library->SetListener(&m_libraryListener, true);
  RefreshModules();
  if (m_ticker) m_ticker->SetClient(&m_tick, true);
}

PlayerManager::~PlayerManager() {
  if (m_ticker) m_ticker->SetClient(&m_tick, false);
  m_modules.ReleaseInstances();
  if (m_library) {
    m_library->SetListener(&m_libraryListener, false);
    m_library->Release();
  }
  ForEachEngineAsTheManagerGoes([&](IPlayer* p) { OnRemoved(p); });
  if (m_ticker) m_ticker->Release();
  // Players must go here, not in the base destructor: m_identity, through which they count the
  // core, is destroyed before that one runs.
  ReleaseAll();
}

void PlayerManager::RefreshModules() { m_modules.Refresh(m_library); }

IPrefs* PlayerManager::OpenPlayerSection() {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr) != kOk || !made) return nullptr;
  IPrefs* prefs = static_cast<IPrefs*>(made);
  if (prefs->OpenSection(W(kPlayerSection), true) != kOk) {
    prefs->Release();
    return nullptr;
  }
  return prefs;
}

int PlayerManager::CreateEngine(IPlayer** out, NameOrigin) {
  int rc = CreatePlayerEngine(this, out);
  // Leaves before *out is used; Insert turns any failure into kErrOutOfMemory.
  if (rc < 0) return rc;
  (*out)->SetListener(m_listener, true);
  return kOk;
}

void PlayerManager::OnAdded(IPlayer* player) {
  IPrefs* prefs = OpenPlayerSection();
  if (!prefs) return;
  player->LoadSettings(prefs);
  prefs->Release();
}

void PlayerManager::OnRemoved(IPlayer* player) {
  if (IPrefs* prefs = OpenPlayerSection()) {
    player->SaveSettings(prefs);
    prefs->Release();
  }
  // Runs even when the section could not be opened, so the player stops reporting to m_listener
  // either way.
  player->SetListener(m_listener, false);
}
