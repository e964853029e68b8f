// The progress and seek bar: an extension of a FillBar window that shows how far its player has got
// (in the stream, in loading the stream, or through the playlist) and seeks the player when the
// user moves the bar.
//
// Seeking while dragging: each pointer-driven position (the FillBar's change notification) asks the
// seek gate; a position that finds a seek in flight waits as the pending one, and the player's
// answer to the seek (its "Seeking" or "SeekFailed" event, or any event that ends the entry) lets
// the pending one go. While the user drags, the bar is not moved by the player's progress.
#include <cmath>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TextCompare.h"
#include "gui/windows/PlayerElements.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/Time.h"
#include "toolkit/IPositionButton.h"

namespace gui {

namespace {

enum BarType : int32_t { kStreamProgress = 0, kLoadProgress = 1, kSeekOnly = 2, kPlaylistProgress = 3 };

// The playlist's total play time kinds (GetTotalPlayTime).
constexpr int32_t kTotalComplete = 1, kTotalEstimated = 2, kTotalByCount = 3;
constexpr double kTotalNotRead = -2.0;

bool HasDuration(const PlaylistItemInfo& info) {
  const auto type = static_cast<DurationType>(info.flags & kItemDurationTypeMask);
  return (info.flags & kItemHasDuration) && (type == DurationType::kEstimate || type == DurationType::kVerified) &&
         info.duration > 0;
}

bool ReadPreference(const char16_t* name) {
  QorPtr<IPrefs> prefs;
  bool value = false;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk || !prefs ||
      prefs->OpenSection(W(u"zimbrel/gui"), false) != kOk || prefs->GetBool(W(name), value) != kOk)
    return false;
  return value;
}

class ProgressBarElement final : public PlayerElement, private IPlaylistListener {
 public:
  explicit ProgressBarElement(IQorObject* host) : PlayerElement(host) {}

  void* GetInterface(const Guid& iid) override {
    if (iid == IID_ProgressBarElement) return static_cast<PlayerElement*>(this);
    return PlayerElement::GetInterface(iid);
  }

  void ReadAttributes(IXmlElement* element) override {
    static constexpr ElementKeyword kTypes[] = {
        {"loadprogress", kLoadProgress}, {"seekonly", kSeekOnly}, {"playlistprogress", kPlaylistProgress}};
    const Text player = ElementAttribute(element, "player");
    if (!player.IsEmpty()) m_playerName = player;
    m_type = ReadKeyword(ElementAttribute(element, "type"), kTypes, 3, kStreamProgress);
    m_hoverText = CompareTextWithA(ElementAttribute(element, "hovertext"), "true", TextCase::Ignore) == 0;
    m_hoverTimeFormat = ElementAttribute(element, "hovertimeformat");
    m_hoverDisplayFormat = ElementAttribute(element, "hoverdisplayformat");
    if (m_type != kPlaylistProgress) return;
    const Text proportional = ElementAttribute(element, "proportional");
    m_proportional = element && element->FindAttribute("proportional") ? ReadLooseFlag(proportional)
                                                                        : ReadPreference(u"PlaylistProgressProportional");
    const Text withTime = ElementAttribute(element, "seekwithtime");
    m_seekWithTime = element && element->FindAttribute("seekwithtime") ? ReadLooseFlag(withTime)
                                                                        : ReadPreference(u"PlaylistProgressSeekWithTime");
  }

  int32_t Notify(int32_t code, intptr_t value) override {
    // A pointer-driven change is always let through (the bar follows the user); the change seeks.
    if (code == kNotifyValueProposed) return 1;
    if (code == kNotifyValueChanged && Player()) AskSeek();
    if (code == kNotifyValueFinal) SeekNext(&SeekGate::Poll);
    return PlayerElement::Notify(code, value);
  }

  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override {
    if (m_hoverText && code == kPointerMove && point) ShowSeekHint(*point);
    if (m_hoverText && code == kPointerCursorQuery) return kCursorHand;
    return PlayerElement::PointerInput(code, point, mode, value);
  }

 protected:
  void Bound(IPlayer* player) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      ResetCacheLocked();
    }
    // A seek-only bar keeps the player to seek it, nothing more.
    if (m_type == kSeekOnly) return;
    if (m_type == kPlaylistProgress && m_proportional) BindPlaylist(player);
    Update();
    PlayerStatus status;
    if (Status(&status) && PlayingOrPaused(status)) StartTicker();
  }
  void Unbinding() override {
    BindPlaylist(nullptr);
    std::lock_guard<std::mutex> guard(m_lock);
    m_seeks.Reset();
  }

  void PlayerEvent(int32_t code) override {
    if (code == kPlayerSeeking || code == kPlayerSeekFailed || code == kPlayerSongStarted ||
        code == kPlayerStopping || code == kPlayerPlayFailed)
      SeekAnswered();
    if (m_type == kSeekOnly) return;
    if (code == kPlayerPlaying) StartTicker();
    if ((code == kPlayerPlayFailed || code == kPlayerStopping) && StopTicker()) Update();
    if (code == kPlayerAssociatedPlaylistChanged && m_type == kPlaylistProgress && m_proportional)
      BindPlaylist(Player().Get());
  }

  void Tick(uint32_t) override {
    SeekNext(&SeekGate::Poll);
    Update();
  }

 private:
  IPositionButton* Bar() {
    void* face = nullptr;
    return QueryInterface(IID_PositionButton, &face, false, nullptr) == kOk ? static_cast<IPositionButton*>(face)
                                                                            : nullptr;
  }

  void ResetCacheLocked() {
    m_total = kTotalNotRead;
    m_totalKind = 0;
    m_timeBefore = 0;
    m_cachedItem = kNoUID;
  }

  void OnPlaylistChanged(const PlaylistChangeList*) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      ResetCacheLocked();
    }
    Update();
  }

  void BindPlaylist(IPlayer* player) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      ResetCacheLocked();
    }
    ListenToPlaylist(player, this, &m_playlist);
  }

  QorPtr<IPlaylist> AssociatedPlaylist() {
    QorPtr<IPlayer> player = Player();
    IPlaylist* list = nullptr;
    if (!player || player->GetAssociatedPlaylist(&list) != kOk) return QorPtr<IPlaylist>();
    return QorPtr<IPlaylist>(list);
  }

  // The fraction shown for the player's state; false when nothing is to be shown.
  bool Progress(double* out) {
    QorPtr<IPlayer> player = Player();
    PlayerStatus status;
    if (!player || player->GetInfo(&status) != kOk) return false;
    *out = 0;
    switch (m_type) {
      case kStreamProgress:
        if (HasDuration(status.info)) *out = status.streamTime / status.info.duration;
        return true;
      case kLoadProgress: {
        int32_t length = 0, available = 0;
        if (player->GetInt(W(u"streamdatalength"), &length) == kOk &&
            player->GetInt(W(u"streamdataavailable"), &available) == kOk && length > 0)
          *out = double(available) / length;
        return true;
      }
      case kPlaylistProgress:
        *out = PlaylistProgress(status);
        return true;
      default:
        return false;
    }
  }

  double PlaylistProgress(const PlayerStatus& status) {
    if (status.count <= 0) return 0;
    const bool known = HasDuration(status.info);
    const double inItem = known ? status.streamTime / status.info.duration : 0.0;
    if (!m_proportional) return (status.index + inItem) / status.count;
    QorPtr<IPlaylist> playlist;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (status.uid != m_cachedItem) playlist = m_playlist;
    }
    if (playlist) ReadTimes(playlist.Get(), status.uid);
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_totalKind == kTotalComplete || m_totalKind == kTotalEstimated)
      return m_total > 0 ? (m_timeBefore + status.streamTime) / m_total : 0.0;
    if (m_totalKind == kTotalByCount) return known ? (inItem + status.index) / status.count : 0.0;
    return 0.0;
  }

  // The playlist's total (read once until a change resets it) and the time before the item.
  void ReadTimes(IPlaylist* playlist, PlaylistUID item) {
    double total = 0, before = 0;
    int32_t kind = 0, beforeKind = 0;
    bool needTotal;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      needTotal = m_total == kTotalNotRead;
    }
    if (needTotal && playlist->GetTotalPlayTime(&total, &kind) != kOk) kind = 0;
    if (playlist->GetPlayTimeBefore(&before, &beforeKind, item) != kOk) before = 0;
    std::lock_guard<std::mutex> guard(m_lock);
    if (needTotal) {
      m_total = total;
      m_totalKind = kind;
    }
    m_timeBefore = before;
    m_cachedItem = item;
  }

  void Update() {
    if (m_type == kSeekOnly) return;
    IPositionButton* bar = Bar();
    double position = 0;
    if (!bar || bar->IsDragging() || !Progress(&position)) return;
    bar->SetPosition(std::fmin(1.0, std::fmax(0.0, position)));
  }

  void AskSeek() {
    IPositionButton* bar = Bar();
    if (!bar) return;
    const double v = bar->GetPosition();
    bool now;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      now = m_seeks.Ask(v, platform::TickCount());
    }
    if (now) Seek(v);
  }

  // One step of the seek gate (the answer to a seek, or the time-out), and the seek it lets go.
  void SeekNext(bool (SeekGate::*step)(uint32_t, double*)) {
    double next = 0;
    bool again;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      again = (m_seeks.*step)(platform::TickCount(), &next);
    }
    if (again) Seek(next);
  }
  void SeekAnswered() { SeekNext(&SeekGate::Completed); }

  // Seeks the player to the fraction v of what the bar stands for. A seek the player refuses at
  // once gets no answer event: the gate is told here.
  void Seek(double v) {
    if (!IssueSeek(v)) SeekAnswered();
  }

  bool IssueSeek(double v) {
    QorPtr<IPlayer> player = Player();
    PlayerStatus status;
    if (!player || player->GetInfo(&status) != kOk) return false;
    if (m_type != kPlaylistProgress) {
      if (!HasDuration(status.info)) return false;
      return player->SeekTo(kNoUID, status.info.duration * v, kSeekChainFlag, PlayerCall::kQueue) == kOk;
    }
    if (status.count <= 0) return false;
    QorPtr<IPlaylist> playlist = AssociatedPlaylist();
    if (!playlist) return false;
    PlaylistUID uid = kNoUID;
    if (m_proportional) {
      double offset = 0;
      if (playlist->GetSongAtTime(v, true, &uid, &offset) != kOk || uid == kNoUID) return false;
      return player->SeekTo(uid, m_seekWithTime ? offset : 0.0, kSeekChainFlag, PlayerCall::kQueue) == kOk;
    }
    if (playlist->GetUIDAtIndex(IndexAt(v, status.count), &uid) != kOk) return false;
    return player->SeekTo(uid, 0.0, kSeekChainFlag, PlayerCall::kQueue) == kOk;
  }

  // The entry at the fraction v of count entries: truncated, at most the last.
  static int32_t IndexAt(double v, int32_t count) {
    const auto index = static_cast<int32_t>(v * count);
    return index >= count ? count - 1 : (index < 0 ? 0 : index);
  }

  // The hint for the point under the pointer, to the interface's status line.
  void ShowSeekHint(const TPoint& point) {
    IPositionButton* bar = Bar();
    QorPtr<IPlayer> player = Player();
    if (!bar || !Helper()) return;
    Text text(W(m_type == kPlaylistProgress ? u"Seek in playlist" : u"Seek in audio stream"));
    const double v = bar->PositionFromPoint(&point);
    PlayerStatus status;
    if (player && player->GetInfo(&status) == kOk) {
      if (m_type != kPlaylistProgress && HasDuration(status.info)) {
        Helper()->GetTimeSeekString(&text, m_hoverTimeFormat, status.info.duration * v);
      } else if (m_type == kPlaylistProgress && status.count > 0) {
        PlaylistHint(v, status, &text);
      }
    }
    ShowStatusHint(text);
  }

  void PlaylistHint(double v, const PlayerStatus& status, Text* text) {
    QorPtr<IPlaylist> playlist = AssociatedPlaylist();
    if (!playlist) return;
    PlaylistUID uid = kNoUID;
    double offset = 0;
    if (m_proportional) {
      if (playlist->GetSongAtTime(v, true, &uid, &offset) != kOk || uid == kNoUID) return;
    } else if (playlist->GetUIDAtIndex(IndexAt(v, status.count), &uid) != kOk) {
      return;
    }
    PlaylistItemInfo info;
    if (playlist->GetUIDInfo(uid, &info) != kOk) return;
    if (m_proportional && m_seekWithTime)
      Helper()->GetTitleTimeSeekString(text, m_hoverDisplayFormat, info, offset);
    else
      Helper()->GetTitleSeekString(text, m_hoverDisplayFormat, info);
  }

  int32_t m_type = kStreamProgress;
  bool m_hoverText = false;
  Text m_hoverTimeFormat;
  Text m_hoverDisplayFormat;
  bool m_proportional = false;
  bool m_seekWithTime = false;
  // Under m_lock:
  QorPtr<IPlaylist> m_playlist;
  double m_total = kTotalNotRead;
  int32_t m_totalKind = 0;
  double m_timeBefore = 0;
  PlaylistUID m_cachedItem = kNoUID;
  SeekGate m_seeks;
};

}  // namespace

PlayerElement* MakeProgressBarElement(IExtensionHost* host) {
  return MakePlayerElement<ProgressBarElement>(host);
}

}  // namespace gui
