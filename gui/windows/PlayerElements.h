// PlayerElements: the skin elements that follow a player (the element types of gui/IGuiClasses.h).
// Each is an extension object added to a window of the markup's own types (ElementTypes.h): the
// progress and seek bar extends a FillBar and drives its position, the time display, the text
// element and the player information element extend a TextDisplay and set its text. As the newest
// extension of the window's host each stands in front of the markup window: it sees the window's
// notifications, timer passes and pointer input first and hands everything on.
//
// Every element names a player ("default" when the skin names none). When its window is attached
// it finds the player through the media core, listens to its events and shows its state once;
// while the player plays or is paused a repeating timer ticks the element on every pass of its
// window (the elements that refresh at an interval count the time with TickAccumulator); when the
// window is detached the element stops listening and lets the player go. A player that is not
// there binds nothing: the element keeps what it showed.
//
//   time display     the helper's time string in mode 0 (time played), 1 (remaining) or 2 (total);
//                    a display without a mode cycles the three on a click
//   text element     the helper's track string; refreshed when the current entry changes
//   information      the helper's information string, refreshed at an interval while playing
//   progress bar     0 stream progress, 1 load progress, 2 seek only, 3 playlist progress; a drag
//                    seeks the player with at most one seek in flight (SeekGate)
//
// Texts shown are made by the core's player helper from the player's record; they go to the
// display and nowhere else (no script reads them back), so the helper's outside-text marks have
// nothing to protect here.
//
// Threading: player events arrive on the player's event thread, ticks and pointer input on the
// window's; the element's lock guards its player, ticker and cache state and is never held while
// the element calls the player, the playlist or its window.
//
// Ownership: the window's host holds the element. The player and playlist are counted while bound;
// the listener faces are the element's (their counts are the host's).
#pragma once

#include <cstdint>
#include <mutex>

#include "core/player/IPlayer.h"
#include "core/player/IPlayerListener.h"
#include "core/playlist/IPlaylist.h"
#include "core/playlist/IPlaylistListener.h"
#include "core/titleformat/IPlayerHelper.h"
#include "framework/foundation/TString.h"
#include "gui/IStatusListener.h"
#include "gui/windows/ElementTicks.h"
#include "toolkit/element/ElementBase.h"

class IXmlElement;

namespace gui {

using Text = TString<unsigned short>;

// The own interfaces of the four element kinds (each answers its own with itself).
// {795EEA39-B318-45A9-958B-99F3C0FF1597}
inline constexpr Guid IID_ProgressBarElement = {
    0x795EEA39, 0xB318, 0x45A9, {0x95, 0x8B, 0x99, 0xF3, 0xC0, 0xFF, 0x15, 0x97}};
// {FF65E4F1-496B-4CEF-9E2E-DD70DDD97F88}
inline constexpr Guid IID_TimeDisplayElement = {
    0xFF65E4F1, 0x496B, 0x4CEF, {0x9E, 0x2E, 0xDD, 0x70, 0xDD, 0xD9, 0x7F, 0x88}};
// {2DF8C5E0-B818-4B93-ABBB-F678E98FD5F8}
inline constexpr Guid IID_TextElement = {0x2DF8C5E0, 0xB818, 0x4B93, {0xAB, 0xBB, 0xF6, 0x78, 0xE9, 0x8F, 0xD5, 0xF8}};
// {E8FB69BA-7CE9-4DC9-A9F7-4182481C5877}
inline constexpr Guid IID_PlayerInfoElement = {
    0xE8FB69BA, 0x7CE9, 0x4DC9, {0xA9, 0xF7, 0x41, 0x82, 0x48, 0x1C, 0x58, 0x77}};

// The tag of the elements' repeating timer.
inline constexpr intptr_t kPlayerElementTick = 0x198536F1;

// What the attribute readers share: a whole keyword (without regard to case) to its number.
struct ElementKeyword {
  const char* word;
  int32_t value;
};
// The value of the keyword text names, or fallback.
int32_t ReadKeyword(const Text& text, const ElementKeyword* words, int count, int32_t fallback);
// An attribute's text, empty when absent.
Text ElementAttribute(IXmlElement* element, const char* name);
// "updateinterval": an integer, 0 when absent or not a number.
int32_t ReadInterval(const Text& text);
// The status listener of the element's top window (the interface's status line), counted; null
// when it has none.
QorPtr<IStatusListener> TopStatusListener(IElement* element);
// A flag that is true unless empty, "0" or "false" (without regard to case).
bool ReadLooseFlag(const Text& text);

class PlayerElement : public ElementBase, protected IPlayerListener {
 public:
  explicit PlayerElement(IQorObject* host);
  ~PlayerElement() override;

  // Reads the element's own attributes (the type's configure step, before the base type's).
  virtual void ReadAttributes(IXmlElement* element) = 0;

  int32_t Notify(int32_t code, intptr_t value) override;
  void OnTimer(const TimerRecord* record) override;

  const Text& PlayerName() const { return m_playerName; }

 protected:
  // After the player was found and the element became its listener (lock not held).
  virtual void Bound(IPlayer* player) = 0;
  // Before the player is let go (lock not held; the player listener is already removed).
  virtual void Unbinding() {}
  // A player event (the player's event thread).
  virtual void PlayerEvent(int32_t code) = 0;
  // A tick of the element's timer at nowMs (the window's thread).
  virtual void Tick(uint32_t nowMs) = 0;

  // The bound player, counted; null when unbound.
  QorPtr<IPlayer> Player();
  IPlayerHelper* Helper() { return m_helper.Get(); }
  // The player's record; false when there is no player or it cannot tell.
  bool Status(PlayerStatus* out);
  // Whether the state is playing or paused (either of the two lowest bits).
  static bool PlayingOrPaused(const PlayerStatus& status) { return (status.state & 3) != 0; }
  // The ticker: started when not running (true when this call started it), stopped when running
  // (true when this call stopped it).
  bool StartTicker();
  bool StopTicker();
  // The text of the TextDisplay below (the time, text and information elements).
  void ShowText(const Text& text);
  // A text for the interface's status line (the status listener of the top window), as a notice.
  void ShowStatusHint(const Text& text);
  // A tick of an interval's count, under the lock: whether an update is due.
  bool TickDue(TickAccumulator* ticks, uint32_t nowMs);
  // Stops listening to the playlist in *held (guarded by the lock) and, with a player, listens to
  // its associated playlist, which *held then holds.
  void ListenToPlaylist(IPlayer* player, IPlaylistListener* listener, QorPtr<IPlaylist>* held);
  // The default handling of events 0 (playing: the ticker starts), 1 and 2 (failed, stopped: the
  // ticker stops and update runs once).
  void FollowPlayState(int32_t code, void (*update)(PlayerElement*));

  std::mutex m_lock;
  Text m_playerName;

 public:
  // The element's and the player listener's (both the host's).
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
    return ElementBase::QueryInterface(iid, out, addRef, after);
  }
  int AddRef() override { return ElementBase::AddRef(); }
  int Release() override { return ElementBase::Release(); }

 private:
  int OnEvent(IPlayer* player, int32_t code, const TString<unsigned short>& text) override;

  void Bind();
  void Unbind();

  QorPtr<IPlayerHelper> m_helper;
  QorPtr<IPlayer> m_player;  // under m_lock
  bool m_ticking = false;    // under m_lock
};

// A kind made over the host of a markup window, where the host's own reference keeps it (none is
// handed out); null on failure.
template <class Kind>
PlayerElement* MakePlayerElement(IExtensionHost* host) {
  void* out = nullptr;
  if (!host || HandOutElement<Kind, IElement>(&out, static_cast<IQorObject*>(host)) != kOk || !out) return nullptr;
  return static_cast<Kind*>(static_cast<IElement*>(out));
}

// The four kinds, each made over the host of a markup window (HandOutElement with that host);
// null on failure.
PlayerElement* MakeProgressBarElement(IExtensionHost* host);
PlayerElement* MakeTimeDisplayElement(IExtensionHost* host);
PlayerElement* MakeTextElement(IExtensionHost* host);
PlayerElement* MakePlayerInfoElement(IExtensionHost* host);

}  // namespace gui
