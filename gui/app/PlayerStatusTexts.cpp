// The player context's texts: player events turned into status lines on the GUI object's status
// hub, the program text and the window title.
#include <string>

#include "core/titleformat/IPlayerHelper.h"
#include "framework/foundation/TextCompare.h"
#include "gui/IStatusListener.h"
#include "gui/app/AppState.h"
#include "gui/app/GuiServices.h"
#include "gui/app/PlayerContext.h"
#include "gui/app/QuarnGui.h"
#include "platform/Process.h"

namespace gui {

namespace {

using Text = TString<unsigned short>;

constexpr int kSecondsPerHour = 3600;

// The core's player event codes that have status texts.
enum StatusEvent : int32_t {
  // These values must match the codes the core sends, so they cannot be renumbered. Code 6 has no
  // entry and falls to the default branch of OnPlayerEvent.
  kEventPlaying = 0,
  kEventPlayFailed = 1,
  kEventStopping = 2,
  kEventPausing = 3,
  kEventSongStarted = 4,
  kEventSeeking = 5,
  kEventSeeked = 7,
  kEventVolume = 8,
  kEventShuffle = 9,
  kEventRepeat = 10,
};

}  // namespace

// Fractions are cut off, and negative values and NaN become 0. 75.9 gives "01:15"; 3725 gives 3725
// / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "1:02:05".
Text PlayerContext::TimeText(double seconds) {
  const int whole = seconds > 0 ? static_cast<int>(seconds) : 0;
  Text text;
  if (whole < kSecondsPerHour)
    text.Format(W(u"%02d:%02d"), whole / 60, whole % 60);
  else
    text.Format(W(u"%d:%02d:%02d"), whole / kSecondsPerHour, whole / 60 % 60, whole % 60);
  return text;
}

namespace {

void Show(IStatusListener* hub, const Text& text, int32_t kind) { hub->ShowText(text.Chars(), kind); }
void Show(IStatusListener* hub, const char16_t* text, int32_t kind) { hub->ShowText(W(text), kind); }

// Sends the number together with its readable form in one record, where Show sends only text.
void PostValue(IStatusListener* hub, const char16_t* name, const Text& valueText, double value) {
  StatusRecord record;
  record.type = kStatusNamedValue;
  record.kind = kStatusNotice;
  record.text = W(name);
  record.valueText = valueText;
  record.value = value;
  hub->Post(record);
}

// The file name part of an address.
Text FileNameOf(const Text& address) {
  int start = 0;
  for (int i = 0; i < address.Length(); ++i)
    if (address[i] == '/' || address[i] == '\\') start = i + 1;
  return address.Mid(start);
}

}  // namespace

Text PlayerContext::ProgramName() {
  const std::string own = platform::ExecutablePath();
  std::string name = own.substr(own.find_last_of('/') + 1);
  // Guarantees a first character for the upper-casing below when the executable's path is unknown.
  if (name.empty()) name = "Orvane";
  // The cast to unsigned char is required: toupper is undefined for negative values other than
  // EOF.
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  Text text;
  text.AssignA(name.c_str());
  return text;
}

Text PlayerContext::GetProgramText() const {
  Text version, date, text;
  // Version and date stay empty while no core is held.
  if (m_core) {
    m_core->GetVersion(&version);
    m_core->GetBuildDate(&date);
  }
  text.Format(W(u"%s %s (%s)"), ProgramName().Chars(), version.Chars(), date.Chars());
  return text;
}

Text PlayerContext::TitleText() const {
  QorPtr<IPlayer> player;
  PlayerStatus status;
  // The empty name selects player "default". No player, no status or no current entry all lead to
  // the program's name.
  if (GetPlayer(&player, Text()) < 0 || !player || player->GetInfo(&status) < 0 || status.uid == kNoUID)
    return ProgramName();
  static const char16_t* const kStates[] = {u"stopped", u"playing", u"paused", u"stopped"};
  // The mask keeps the index within the four entries whatever higher bits are set: state 5 gives 5
  // & 3 = 1, "playing".
  const Text state(W(kStates[status.state & 3]));
  const PlaylistItemInfo& info = status.info;
  Text title;
  if (!info.title.IsEmpty() && !info.artist.IsEmpty())
    title.Format(W(u"%s / %s [%s]"), info.title.Chars(), info.artist.Chars(), state.Chars());
  else if (!info.title.IsEmpty())
    title.Format(W(u"%s [%s]"), info.title.Chars(), state.Chars());
  else if (CompareTextWithA(info.url, "file://", TextCase::Ignore, 7) != 0)
    title.Format(W(u"%s [%s]"), info.url.Chars(), state.Chars());
  else
    title.Format(W(u"%s [%s]"), FileNameOf(info.url).Chars(), state.Chars());
  return title;
}

void PlayerContext::RefreshTitle() const {
  if (m_services.appState) m_services.appState->SetWindowTitle(TitleText());
}

// The event's own player supplies the values shown, while the title is read from player "default".
// Without a hub or a player the event is dropped, title included.
void PlayerContext::OnPlayerEvent(int32_t code, const Text& text, IPlayer* player) {
  // Held for the whole call, because hub is a plain pointer obtained from it.
  QorPtr<QuarnGui> gui = m_services.Gui();
  IStatusListener* hub = gui ? gui->Status() : nullptr;
  if (!hub || !player) return;
  Text line;
  switch (code) {
    case kEventPlaying:
      Show(hub, u"Playing", kStatusNotice);
      return;
    case kEventPlayFailed:
      line.Format(W(u"Playback failed: %s"), text.Chars());
      Show(hub, line, kStatusError);
      // The program text takes the status line back from the song that was shown there.
      Show(hub, GetProgramText(), kStatusLine);
      RefreshTitle();
      return;
    case kEventStopping:
      Show(hub, u"Playback stopped", kStatusNotice);
      Show(hub, GetProgramText(), kStatusLine);
      RefreshTitle();
      return;
    case kEventPausing:
      Show(hub, u"Playback paused", kStatusNotice);
      RefreshTitle();
      return;
    case kEventSongStarted: {
      PlayerStatus status;
      if (player->GetInfo(&status) < 0) return;
      if (m_helper) m_helper->GetTitleString(&line, Text(), status);
      // Covers both a missing helper and one that produced no text.
      if (line.IsEmpty()) line = W(u"Now playing...");
      Show(hub, line, kStatusLine);
      RefreshTitle();
      return;
    }
    case kEventSeeking: {
      PlayerStatus status;
      if (player->GetInfo(&status) < 0) return;
      const Text time = TimeText(status.streamTime);
      // A known length is needed for the division: 30 s of 120 s posts 0.25. With length 0, or
      // when not paused, only the time is shown.
      const double length = status.info.duration;
      // The play state alone decides, whatever else the state word holds.
      if ((status.state & 3) == kChainPaused && length > 0) {
        PostValue(hub, u"Seek", time, status.streamTime / length);
      } else {
        line.Format(W(u"Seek   %s"), time.Chars());
        Show(hub, line, kStatusNotice);
      }
      return;
    }
    case kEventSeeked:
      Show(hub, u"Seeked", kStatusNotice);
      return;
    case kEventVolume: {
      double volume = 0;
      if (player->GetVolume(&volume) < 0) return;
      // The cast cuts off rather than rounds: 0.5 shows "(50%)", 0.999 shows "(99%)". The record
      // carries the exact volume.
      line.Format(W(u"(%d%%)"), static_cast<int>(volume * 100));
      PostValue(hub, u"Volume", line, volume);
      return;
    }
    case kEventShuffle: {
      bool on = false;
      if (player->GetShuffle(&on) < 0) return;
      Show(hub, on ? u"Shuffle play: on" : u"Shuffle play: off", kStatusNotice);
      return;
    }
    case kEventRepeat: {
      int32_t mode = 0;
      if (player->GetRepeat(&mode) < 0) return;
      // Any mode other than off and one reads as "Repeat all".
      Show(hub, mode == kRepeatOff ? u"Repeat off" : mode == kRepeatOne ? u"Repeat one" : u"Repeat all", kStatusNotice);
      return;
    }
    default:
      return;
  }
}

}  // namespace gui
