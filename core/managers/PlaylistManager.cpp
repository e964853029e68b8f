/*
 * Carries the idle-scan choice from one run to the next: the constructor loads it from the
 * preferences, CreateEngine hands it to new playlists, SetIdleScan changes it for listed ones too,
 * and the destructor saves it. A non-null m_prefs means the section is open, and only then is
 * anything written back.
 */
#include "core/managers/PlaylistManager.h"

#include "core/managers/EngineFactories.h"
#include "ioworks/prefs/IPrefs.h"

namespace {

constexpr char16_t kSection[] = u"zimbrel/PlaylistServer";
constexpr char16_t kIdleScan[] = u"IdleScan";
constexpr char16_t kStartImmediately[] = u"StartIdleScanImmediately";
constexpr char16_t kThorough[] = u"thorough";
constexpr char16_t kQuick[] = u"quick";

}  // namespace

PlaylistManager::PlaylistManager() : NamedRegistry(W(u"playlist")) {
  void* prefs = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &prefs, nullptr) != kOk || !prefs) return;
  m_prefs = static_cast<IPrefs*>(prefs);
  if (m_prefs->OpenSection(W(kSection), true) != kOk) {
    m_prefs->Release();
    m_prefs = nullptr;
    return;
  }
  TString<unsigned short> scan;
  m_prefs->GetStringW(W(kIdleScan), scan);
  // Only text that compares equal to "thorough" selects the thorough scan; an empty string gives
  // quick.
  m_thorough = CompareTextW(scan.Chars(), W(kThorough), false) == 0;
  // Read into a local, so a failed read leaves the member's default of true.
  bool start = true;
  if (m_prefs->GetBool(W(kStartImmediately), start) == kOk) m_startImmediately = start;
}

PlaylistManager::~PlaylistManager() {
  if (m_prefs) {
    m_prefs->SetStringW(W(kIdleScan), TString<unsigned short>(W(m_thorough ? kThorough : kQuick)));
    m_prefs->SetBool(W(kStartImmediately), m_startImmediately);
    m_prefs->Release();
  }
  // Called here because virtual calls from the base destructor would no longer reach this class's
  // overrides.
  ReleaseAll();
}

int PlaylistManager::SetIdleScan(bool thorough, bool startImmediately) {
  LockGuard guard(m_lock);
  m_thorough = thorough;
  m_startImmediately = startImmediately;
  ForEachEngine([&](IPlaylist* p) { p->SetIdleScan(thorough ? kIdleScanThorough : kIdleScanQuick, startImmediately); });
  return kOk;
}

int PlaylistManager::CreateEngine(IPlaylist** out, NameOrigin origin) {
  int rc = CreatePlaylistEngine(out);
  // Only negative codes count as failure; any other result is answered as kOk.
  if (rc < 0) return rc;
  // A playlist made under a temporary name does not get the idle-scan
  // settings.
  if (origin == NameOrigin::kGiven)
    (*out)->SetIdleScan(m_thorough ? kIdleScanThorough : kIdleScanQuick, m_startImmediately);
  return kOk;
}
