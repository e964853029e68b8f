// The idle scan of a playlist: a thread at the lowest priority walks the
// entries and has each one that lacks information scanned through a media
// chain of its own (with the silent dummy output, so nothing is heard), then
// writes the duration, its type, the title, artist, tokens and the scan's
// completeness back into the entry, one entry per 100 milliseconds.
//
// The playlist's lock is held only while an entry is searched for and while
// its result is written back, never while the chain scans.
#include "audio/system/modulebase/MediaSystemErrors.h"
#include "core/player/MediaChainFactory.h"
#include "core/playlist/PlaylistEngine.h"
#include "framework/IErrorStrings.h"
#include "framework/foundation/QorClient.h"

namespace {

// The scan cost limit of the idle scan: below what a network reader costs,
// so the scan never fetches a remote entry.
constexpr int32_t kIdleScanCost = 767;
constexpr uint32_t kIdleScanPauseMs = 100;
constexpr int32_t kIdleCursorDone = 0x7FFFFFFF;

bool NeedsScan(const PlaylistItemInfo& info, int32_t type) {
  if (!info.Has(kItemHasScanState)) return true;
  const ScanState state = info.GetScanState();
  return state == ScanState::kNotScanned || (type == kIdleScanThorough && state == ScanState::kBasic);
}

bool IsScanTooCostly(int code) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, &made, nullptr) != kOk || !made) return false;
  IErrorStrings* errors = static_cast<IErrorStrings*>(made);
  const bool is = ErrorCodeIs(errors, code, kMsScanTooCostly, "MediaSystem");
  errors->Release();
  return is;
}

}  // namespace

void PlaylistEngine::RecordIdle(PlaylistChangeType type) {
  // Each of these goes out as a batch of its own, at once.
  auto batch = std::make_unique<PlaylistChangeList>();
  if (!batch->Add(type)) return;
  DeliverChanges(batch.release());
}

int PlaylistEngine::StartIdleScan() {
  LockGuard guard(m_idleLock);
  if (m_idleRunning) return kOk;
  m_idleRunning = true;
  if (m_scanner) {
    // A thread that ended by itself is joined before the new one starts.
    m_scanner->Join();
    m_scanner.reset();
  }
  m_idleStop.Reset();  // a stop the last thread never waited for
  m_scanner = platform::Thread::Start(&PlaylistEngine::IdleScanMain, this, platform::ThreadPriority::Lowest);
  RecordIdle(PlaylistChangeType::kIdleScanStarted);
  return kOk;
}

int PlaylistEngine::StopIdleScan() {
  std::unique_ptr<platform::Thread> scanner;
  {
    LockGuard guard(m_idleLock);
    if (!m_idleRunning) return kOk;
    m_idleRunning = false;
    scanner = std::move(m_scanner);
  }
  m_idleStop.Set();
  if (scanner) {
    if (scanner->Id() == platform::CurrentThreadId()) {
      LockGuard guard(m_idleLock);
      m_scanner = std::move(scanner);  // joined by the next start or the destructor
    } else {
      scanner->Join();
    }
  }
  RecordIdle(PlaylistChangeType::kIdleScanStopped);
  return kOk;
}

bool PlaylistEngine::CurrentlyIdleScanning() {
  LockGuard guard(m_idleLock);
  return m_idleRunning;
}

bool PlaylistEngine::IdleScanningIsActive() { return m_idleScanning.load(); }

int PlaylistEngine::SetIdleScan(int32_t type, bool startImmediately) {
  if (type != kIdleScanQuick && type != kIdleScanThorough) return kErrInvalidParameter;
  bool start = false;
  {
    LockGuard guard(m_idleLock);
    if (type != m_idleType) m_idleRestart = true;
    m_idleType = type;
    if (startImmediately != m_idleStartImmediately) {
      m_idleStartImmediately = startImmediately;
      start = startImmediately;
    }
  }
  if (start) StartIdleScan();
  RecordIdle(PlaylistChangeType::kIdleScanSettingChanged);
  return kOk;
}

unsigned PlaylistEngine::IdleScanMain(void* self) {
  static_cast<PlaylistEngine*>(self)->RunIdleScan();
  return 0;
}

bool PlaylistEngine::FindEntryToScan(int32_t type, PlaylistItemInfo* out) {
  PlaylistOperation op(m_lock);
  if (m_idleCursor == kIdleCursorDone) return false;
  const uint32_t count = m_list.Count();
  if (count == 0) return false;
  for (uint32_t at = m_idleCursor < 0 ? 0 : uint32_t(m_idleCursor); at < count; ++at) {
    const PlaylistEntry* e = m_list.SlotAt(at)->entry;
    if (NeedsScan(e->info, type)) {
      *out = e->info;
      m_idleCursor = int32_t(at);
      return true;
    }
  }
  if (m_idleScanning.exchange(false)) RecordIdle(PlaylistChangeType::kScanningFinished);
  m_idleCursor = kIdleCursorDone;
  return false;
}

void PlaylistEngine::RunIdleScan() {
  m_idleScanning = false;
  IMediaChain* chain = nullptr;
  CreateMediaChain(&chain);
  for (;;) {
    PlaylistItemInfo item;
    int32_t type;
    {
      LockGuard guard(m_idleLock);
      type = m_idleType;
      if (m_idleRestart) {
        PlaylistOperation op(m_lock);
        m_idleCursor = kIdleCursorStart;
        m_idleRestart = false;
      }
    }
    if (FindEntryToScan(type, &item)) {
      if (!m_idleScanning.exchange(true)) RecordIdle(PlaylistChangeType::kScanningStarted);
      const ScanDepth depth = type == kIdleScanThorough ? ScanDepth::kThorough : ScanDepth::kQuick;
      const int rc = chain ? chain->ScanItem(item, depth, kIdleScanCost) : kErrNotInitialized;
      if (rc >= 0) {
        if (chain->UpdateItemInfo(&item) < 0) item.SetScanState(ScanState::kUnreadable);
      } else {
        item.SetScanState(IsScanTooCostly(rc) ? ScanState::kInadvisable : ScanState::kUnreadable);
      }
      {
        PlaylistOperation op(m_lock);
        // Playlist error 0 when the entry went meanwhile: nothing changes.
        UpdateItem(item.uid, item);
      }
      if (chain) chain->DropPrepared();
    } else {
      LockGuard guard(m_idleLock);
      if (!m_idleStartImmediately) {
        if (chain) chain->Release();
        chain = nullptr;
        if (m_idleRunning) {
          m_idleRunning = false;
          RecordIdle(PlaylistChangeType::kIdleScanStopped);
        }
        return;
      }
    }
    if (m_idleStop.Wait(kIdleScanPauseMs)) break;
  }
  if (m_idleScanning.exchange(false)) RecordIdle(PlaylistChangeType::kScanningFinished);
  if (chain) chain->Release();
}
