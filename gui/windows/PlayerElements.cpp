/*
 * Ties skin elements to a media player and turns its events, playlist changes and timer ticks into
 * text on the display below them. Attaching the window binds the player and calls Bound; from then
 * on OnEvent leads to PlayerEvent and the tagged timer leads to Tick, and these run a derived
 * class's Update, which asks the helper for a string and shows it. The player's thread and the
 * window's thread share state under m_lock, a plain mutex that cannot be taken twice, so code
 * copies what it needs and unlocks before calling Player or Status. ReadAttributes has to run
 * before the attach, because Bind looks the player up by the name stored there.
 */
#include "gui/windows/PlayerElements.h"

#include "core/managers/IPlayerManager.h"
#include "core/mediacore/IMediaCore.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "gui/IStatusListener.h"
#include "ioworks/xml/IXmlElement.h"
#include "platform/Time.h"
#include "zml/widgets/ITextDisplay.h"

namespace gui {

// The first match in table order wins. A caller that must tell an absent or unknown word from a
// real one passes a fallback outside the table's values, as the time display does with -1.
int32_t ReadKeyword(const Text& text, const ElementKeyword* words, int count, int32_t fallback) {
  for (int i = 0; i < count; ++i)
    if (CompareTextWithA(text, words[i].word, TextCase::Ignore) == 0) return words[i].value;
  return fallback;
}

Text ElementAttribute(IXmlElement* element, const char* name) {
  XmlAttribute* attribute = element ? element->FindAttribute(name) : nullptr;
  return attribute ? attribute->value : Text();
}

// Both an empty text and a reader result of 0 or less give 0, so a bad attribute cannot leave a
// half-read number behind.
int32_t ReadInterval(const Text& text) {
  int32_t value = 0;
  if (text.IsEmpty() || ReadTextLong(text, &value) <= 0) return 0;
  return value;
}

// Climbs the parent links until a window reports no parent. The element must not be null; one
// without a parent is asked itself.
QorPtr<IStatusListener> TopStatusListener(IElement* element) {
  QorPtr<IElement> top;
  IElement* at = element;
  while (IElement* parent = reinterpret_cast<IElement*>(at->QueryInfo(kInfoParent, nullptr, 0))) {
    // Keeps a count on the highest window reached so far, so it stays alive while its own parent
    // is looked up and while it is asked for the listener.
    top = QorPtr<IElement>(parent);
    at = parent;
  }
  QorPtr<IStatusListener> status;
  IElement* face = top ? top.Get() : element;
  if (face->QueryInterface(IID_StatusListener, status.Out(), true, nullptr) != kOk) status.Reset();
  return status;
}

// Anything not listed here counts as true: "no" turns the flag on just as "1" does.
bool ReadLooseFlag(const Text& text) {
  return !text.IsEmpty() && CompareTextWithA(text, "0", TextCase::Exact) != 0 &&
         CompareTextWithA(text, "false", TextCase::Ignore) != 0;
}

PlayerElement::PlayerElement(IQorObject* host) : ElementBase(nullptr, host) {
  m_playerName.Assign(W(u"default"));
  // The result is not checked, so the helper may be null; each Update tests Helper() before using
  // it.
  QorClient::CreateInstance(CLSID_MediaCore, KIND_PlayerHelperScriptObject, m_helper.Out(), nullptr);
}

PlayerElement::~PlayerElement() = default;

int32_t PlayerElement::Notify(int32_t code, intptr_t value) {
  // Binding comes before the base class handles the attach and unbinding after it has handled the
  // detach, so the player is bound throughout the base class's own work.
  if (code == kNotifyAttached) Bind();
  const int32_t answer = ElementBase::Notify(code, value);
  if (code == kNotifyDetached) Unbind();
  return answer;
}

void PlayerElement::OnTimer(const TimerRecord* record) {
  // Only timer passes carrying this element's tag are consumed; any other timer goes on to the
  // base class.
  if (record && record->data == kPlayerElementTick) return Tick(record->now);
  ElementBase::OnTimer(record);
}

void PlayerElement::Bind() {
  // A repeated attach changes nothing while a player is bound, so the listener is not added twice.
  if (Player()) return;
  QorPtr<IMediaCore> core;
  if (QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, core.Out(), nullptr) != kOk || !core) return;
  IPlayerManager* players = core->GetPlayerManager();
  IPlayer* found = nullptr;
  if (!players || players->Find(m_playerName.IsEmpty() ? Text(W(u"default")) : m_playerName, &found) != kOk || !found)
    return;
  QorPtr<IPlayer> player(found);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The player is stored before the listener is added, because an event may arrive at once on
    // the player's thread and its handler fetches the player through Player().
    m_player = player;
  }
  player->SetListener(static_cast<IPlayerListener*>(this), true);
  Bound(player.Get());
}

void PlayerElement::Unbind() {
  QorPtr<IPlayer> player = Player();
  if (!player) return;
  // Removing the listener waits for a delivery in progress, so it runs without the lock, which
  // that delivery may take.
  player->SetListener(static_cast<IPlayerListener*>(this), false);
  // The ticker stops only after the listener is gone; otherwise a late playing event could start
  // it again. Unbinding then runs while m_player is still set.
  StopTicker();
  Unbinding();
  std::lock_guard<std::mutex> guard(m_lock);
  // The local pointer still holds a count here and outlives the guard, so the last release of the
  // player cannot happen under the lock.
  m_player.Reset();
}

// Returns a counted copy, so the caller can go on using the player without the lock even if Unbind
// clears m_player meanwhile.
QorPtr<IPlayer> PlayerElement::Player() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_player;
}

// The record in out is meaningful only when this returns true.
bool PlayerElement::Status(PlayerStatus* out) {
  QorPtr<IPlayer> player = Player();
  return player && player->GetInfo(out) == kOk;
}

// The flag is switched under the lock and the timer requested outside it. When the event thread
// and the window's thread both call, only the one that switched the flag makes the request.
bool PlayerElement::StartTicker() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_ticking) return false;
    m_ticking = true;
  }
  HandleEvent(kEventTimer, 0, -1, reinterpret_cast<void*>(kPlayerElementTick), static_cast<IElement*>(this), 0, 0);
  return true;
}

bool PlayerElement::StopTicker() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_ticking) return false;
    m_ticking = false;
  }
  // Event kind, tag and source must equal those given in StartTicker, since the cancel matches by
  // source and data; change them in both places together.
  CancelEvent(kEventTimer, 0, -1, reinterpret_cast<void*>(kPlayerElementTick), kCancelSameSourceAndData,
              static_cast<IElement*>(this), 0);
  return true;
}

void PlayerElement::ShowText(const Text& text) {
  void* face = nullptr;
  // The face is asked for without a count, so it is borrowed for this call and must not be
  // released.
  if (QueryInterface(IID_TextDisplay, &face, false, nullptr) == kOk && face)
    static_cast<ITextDisplay*>(face)->SetText(text.Chars());
}

// Playing needs no update here because the ticks bring it. After a failure or stop no more ticks
// come, so one last update shows the final state. Other events, a pause among them, leave the
// ticker as it is.
void PlayerElement::FollowPlayState(int32_t code, void (*update)(PlayerElement*)) {
  if (code == kPlayerPlaying) {
    StartTicker();
  } else if (code == kPlayerPlayFailed || code == kPlayerStopping) {
    StopTicker();
    update(this);
  }
}

void PlayerElement::ShowStatusHint(const Text& text) {
  if (QorPtr<IStatusListener> status = TopStatusListener(static_cast<IElement*>(this)))
    status->ShowText(text.Chars(), kStatusNotice);
}

bool PlayerElement::TickDue(TickAccumulator* ticks, uint32_t nowMs) {
  std::lock_guard<std::mutex> guard(m_lock);
  return ticks->Tick(nowMs);
}

void PlayerElement::ListenToPlaylist(IPlayer* player, IPlaylistListener* listener, QorPtr<IPlaylist>* held) {
  QorPtr<IPlaylist> old;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The old playlist is taken out under the lock but told to drop the listener outside it,
    // because OnPlaylistChanged takes the same lock.
    old = std::move(*held);
  }
  if (old) old->SetListener(listener, false, true);
  IPlaylist* list = nullptr;
  // A null player ends here, which makes the call a plain detach; Unbinding uses it that way.
  if (!player || player->GetAssociatedPlaylist(&list) != kOk || !list) return;
  QorPtr<IPlaylist> playlist(list);
  playlist->SetListener(listener, true, true);
  std::lock_guard<std::mutex> guard(m_lock);
  *held = playlist;
}

int PlayerElement::OnEvent(IPlayer*, int32_t code, const TString<unsigned short>&) {
  PlayerEvent(code);
  return kOk;
}

namespace {

// The time display: the helper's time string in its mode, refreshed at its interval.
class TimeDisplayElement final : public PlayerElement {
 public:
  enum Mode : int32_t { kTimePlayed = 0, kTimeRemaining = 1, kTotalTime = 2, kModeCount = 3 };
  explicit TimeDisplayElement(IQorObject* host) : PlayerElement(host), m_ticks(platform::TickCount()) {}

  void* GetInterface(const Guid& iid) override {
    // The pointer handed out is a PlayerElement, so a caller must cast it back to that type and
    // not to the concrete class.
    if (iid == IID_TimeDisplayElement) return static_cast<PlayerElement*>(this);
    return PlayerElement::GetInterface(iid);
  }

  void ReadAttributes(IXmlElement* element) override {
    static constexpr ElementKeyword kModes[] = {
        {"timeplayed", kTimePlayed}, {"timeremaining", kTimeRemaining}, {"totaltime", kTotalTime}};
    m_ticks.SetInterval(ReadInterval(ElementAttribute(element, "updateinterval")));
    m_format = ElementAttribute(element, "format");
    const Text player = ElementAttribute(element, "player");
    if (!player.IsEmpty()) m_playerName = player;
    // The -1 marks a missing or unknown mode. Such a display starts with the time played and
    // becomes clickable, while a named mode stays fixed.
    const int32_t mode = ReadKeyword(ElementAttribute(element, "mode"), kModes, 3, -1);
    m_clickable = mode < 0;
    m_mode = mode < 0 ? kTimePlayed : mode;
    m_hoverText = ReadLooseFlag(ElementAttribute(element, "hovertext"));
  }

  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override {
    if (m_clickable && code == kPointerLeftUp) {
      {
        std::lock_guard<std::mutex> guard(m_lock);
        // Steps 0, 1, 2 and back to 0: from kTotalTime, (2 + 1) % 3 gives kTimePlayed. The block
        // ends before Update, which locks again.
        m_mode = (m_mode + 1) % kModeCount;
      }
      Update(this);
      SetHoverHint(true);
    }
    // The cursor query is answered here and goes no further, whereas the click above is still
    // handed to the base class.
    if (m_clickable && code == kPointerCursorQuery) return kCursorHand;
    return PlayerElement::PointerInput(code, point, mode, value);
  }

 protected:
  void Bound(IPlayer*) override {
    Update(this);
    PlayerStatus status;
    // Events report changes only, so a player already playing or paused at the attach needs its
    // ticker started here. If an event started it first, this call does nothing.
    if (Status(&status) && PlayingOrPaused(status)) StartTicker();
    SetHoverHint(false);
  }
  void PlayerEvent(int32_t code) override { FollowPlayState(code, &TimeDisplayElement::Update); }
  void Tick(uint32_t nowMs) override {
    if (TickDue(&m_ticks, nowMs)) Update(this);
  }

 private:
  // Static so that it fits the function pointer FollowPlayState takes; the cast holds because this
  // class passes only itself. Without a helper or a record the old text stays.
  static void Update(PlayerElement* element) {
    auto* self = static_cast<TimeDisplayElement*>(element);
    PlayerStatus status;
    if (!self->Helper() || !self->Status(&status)) return;
    int32_t mode;
    {
      std::lock_guard<std::mutex> guard(self->m_lock);
      mode = self->m_mode;
    }
    Text text;
    self->Helper()->GetTimeString(&text, self->m_format, mode, status);
    self->ShowText(text);
  }

  // The property "hoverhint" names the mode shown; with inside (a click on the display) the hint
  // goes at once to the interface's status line, as the pointer is over the display.
  void SetHoverHint(bool inside) {
    if (!m_hoverText) return;
    // Indexed by Mode, so the order must follow the enum.
    static const char16_t* const kHints[] = {u"Current play time", u"Play time remaining", u"Total play time"};
    int32_t mode;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      mode = m_mode;
    }
    const Text hint(W(kHints[mode]));
    SetProperty("hoverhint", const_cast<unsigned short*>(hint.Chars()), kPropertyText);
    if (inside) ShowStatusHint(hint);
  }

  TickAccumulator m_ticks;  // under m_lock
  Text m_format;
  int32_t m_mode = kTimePlayed;  // under m_lock
  bool m_clickable = true;
  bool m_hoverText = false;
};

// The text element: the helper's track string of the player's record, refreshed when the current
// entry changes and when its playlist changes.
class TextElement final : public PlayerElement, private IPlaylistListener {
 public:
  explicit TextElement(IQorObject* host) : PlayerElement(host) {}

  void* GetInterface(const Guid& iid) override {
    if (iid == IID_TextElement) return static_cast<PlayerElement*>(this);
    return PlayerElement::GetInterface(iid);
  }
  void ReadAttributes(IXmlElement* element) override {
    m_format = ElementAttribute(element, "format");
    const Text player = ElementAttribute(element, "player");
    if (!player.IsEmpty()) m_playerName = player;
  }

 protected:
  void Bound(IPlayer* player) override {
    BindPlaylist(player);
    Update(this);
  }
  void Unbinding() override { BindPlaylist(nullptr); }
  void PlayerEvent(int32_t code) override {
    if (code == kPlayerCurrentIDChanged) Update(this);
    // The temporary from Player() lives until the whole statement ends, which keeps the raw
    // pointer valid during the call. When unbound it is null and only detaches.
    if (code == kPlayerAssociatedPlaylistChanged) BindPlaylist(Player().Get());
  }
  // This element never starts the ticker; events and playlist changes alone refresh it.
  void Tick(uint32_t) override {}

 private:
  void OnPlaylistChanged(const PlaylistChangeList*) override {
    bool bound;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      // A change delivered after the playlist was taken out finds no playlist here and is ignored.
      bound = bool(m_playlist);
    }
    if (bound) Update(this);
  }

  void BindPlaylist(IPlayer* player) { ListenToPlaylist(player, this, &m_playlist); }

  static void Update(PlayerElement* element) {
    auto* self = static_cast<TextElement*>(element);
    PlayerStatus status;
    if (!self->Helper() || !self->Status(&status)) return;
    Text text;
    self->Helper()->GetTrackString(&text, self->m_format, status);
    self->ShowText(text);
  }

  Text m_format;
  QorPtr<IPlaylist> m_playlist;  // under m_lock
};

// The player information element: the helper's information string of the player, refreshed at its
// interval while the player plays.
class PlayerInfoElement final : public PlayerElement {
 public:
  explicit PlayerInfoElement(IQorObject* host) : PlayerElement(host), m_ticks(platform::TickCount()) {}

  void* GetInterface(const Guid& iid) override {
    if (iid == IID_PlayerInfoElement) return static_cast<PlayerElement*>(this);
    return PlayerElement::GetInterface(iid);
  }
  void ReadAttributes(IXmlElement* element) override {
    // "mode" is read by skins but means nothing here.
    m_ticks.SetInterval(ReadInterval(ElementAttribute(element, "updateinterval")));
    m_format = ElementAttribute(element, "format");
    const Text player = ElementAttribute(element, "player");
    if (!player.IsEmpty()) m_playerName = player;
  }

 protected:
  void Bound(IPlayer*) override {
    Update(this);
    PlayerStatus status;
    if (Status(&status) && PlayingOrPaused(status)) StartTicker();
  }
  void PlayerEvent(int32_t code) override { FollowPlayState(code, &PlayerInfoElement::Update); }
  void Tick(uint32_t nowMs) override {
    if (TickDue(&m_ticks, nowMs)) Update(this);
  }

 private:
  static void Update(PlayerElement* element) {
    auto* self = static_cast<PlayerInfoElement*>(element);
    // The helper reads the player itself here, not a status record, so a counted copy keeps it
    // alive during the call.
    QorPtr<IPlayer> player = self->Player();
    if (!self->Helper() || !player) return;
    Text text;
    self->Helper()->GetInfoString(&text, self->m_format, player.Get());
    self->ShowText(text);
  }

  TickAccumulator m_ticks;  // under m_lock
  Text m_format;
};

}  // namespace

// The templates are instantiated here because the element classes are local to this file; callers
// see only PlayerElement.
PlayerElement* MakeTimeDisplayElement(IExtensionHost* host) { return MakePlayerElement<TimeDisplayElement>(host); }
PlayerElement* MakeTextElement(IExtensionHost* host) { return MakePlayerElement<TextElement>(host); }
PlayerElement* MakePlayerInfoElement(IExtensionHost* host) { return MakePlayerElement<PlayerInfoElement>(host); }

}  // namespace gui
