// The GUI object's command line: the options of a start, of a second start's hand-over and of an
// execute text, acting on player "default" and playlist "default" in the order they stand; the
// files collected on the way are queued as one batch after the walk, with the flag options' last
// word (so "-clearplaylist" acts before any file of its own line is added). ApplyOption answers
// whether the word was an option word.
#include <cstdlib>

#include "core/player/IPlayer.h"
#include "core/playlist/IPlaylist.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TextCompare.h"
#include "gui/app/DialogMethods.h"
#include "gui/app/GuiServices.h"
#include "gui/app/PlayerContext.h"
#include "gui/app/QuarnGui.h"
#include "gui/packages/InterfaceEnumerator.h"
#include "gui/visual/IVisualControl.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/File.h"
#include "platform/Process.h"

namespace gui {

// What one command line gathers: its files and the batch's flags.
struct CommandLineBatch {
  QorPtr<IPlayer> player;
  QorPtr<IPlaylist> playlist;
  StringArrayW files;
  bool append = true;
  bool play = true;
  bool acted = false;
};

namespace {

// Units of the volume options: 65535 is full volume.
constexpr double kVolumeUnit = 65535.0;

bool Is(const TString<unsigned short>& word, const char* option) {
  return CompareTextWithA(word, option, TextCase::Exact) == 0;
}

bool IsNoCase(const TString<unsigned short>& word, const char* text) {
  return CompareTextWithA(word, text, TextCase::Ignore) == 0;
}

// The next argument of an option that reads one; the walk moves past it whether it is there or not.
bool NextArgument(const StringArrayW& arguments, int32_t* at, TString<unsigned short>* out) {
  ++*at;
  if (*at >= arguments.Count()) return false;
  *out = arguments[*at];
  return true;
}

// An integer read as C reads one: decimal, "0x" hexadecimal, a leading 0 octal.
long ReadInteger(const TString<unsigned short>& text) {
  const TString<char> narrow(text);
  return std::strtol(narrow.Chars(), nullptr, 0);
}

// What "-execute" may open: web addresses, and files that exist (made absolute, so the opener
// reads no name as an option of its own).
bool OpenableTarget(const TString<unsigned short>& target, std::string* out) {
  const TString<char> narrow(target);
  const std::string text(narrow.Chars(), static_cast<size_t>(narrow.Length()));
  if (CompareTextWithA(target, "http://", TextCase::Ignore, 7) == 0 ||
      CompareTextWithA(target, "https://", TextCase::Ignore, 8) == 0) {
    *out = text;
    return true;
  }
  if (text.empty() || platform::PathKind(text.c_str()) != platform::kPathFile) return false;
  *out = platform::RealPath(text.c_str());
  return !out->empty();
}

int SeekToTitle(IPlayer* player, IPlaylist* playlist, const TString<unsigned short>& title) {
  PlaylistUIDList uids;
  uint32_t version = 0;
  if (playlist->GetCurrentList(&uids, &version) < 0) return kErrNotFound;
  const TString<char> wanted(title);
  for (int i = 0; i < uids.Count(); ++i) {
    PlaylistItemInfo info;
    if (playlist->GetUIDInfo(uids[i], &info) < 0) continue;
    if (CompareTextWithA(info.title, wanted.Chars(), TextCase::Ignore) == 0)
      return player->SeekTo(uids[i], 0.0, kSeekChainFlag, PlayerCall::kWait);
  }
  return kErrNotFound;
}

}  // namespace

bool QuarnGui::HandleCommandLine(const StringArrayW& arguments, int32_t first) {
  CommandLineBatch batch;
  uint32_t flags = 0;
  GetAddFileFlags(&flags);
  batch.append = (flags & kAddFilesAppend) != 0;
  batch.play = (flags & kAddFilesPlayNow) != 0;
  PlayerContext* context = m_services.player.get();
  const TString<unsigned short> standard;
  if (!context || context->GetPlayer(&batch.player, standard) < 0 || !batch.player ||
      context->GetPlaylist(&batch.playlist, standard) < 0 || !batch.playlist)
    return false;
  for (int32_t at = first < 0 ? 0 : first; at < arguments.Count(); ++at) {
    const TString<unsigned short>& word = arguments[at];
    // At start the exact "-r" and the word after it name the remote player, which the player
    // context took already: neither is the append flag's option nor a file.
    if (first >= 1 && Is(word, "-r")) {
      ++at;
      continue;
    }
    // "/" begins an option only when an option word follows: here it also begins every absolute
    // path, which is a file.
    if (word.Length() > 0 && word[0] == '-') {
      ApplyOption(word.Mid(1), arguments, &at, batch);
      continue;
    }
    if (word.Length() > 0 && word[0] == '/' && ApplyOption(word.Mid(1), arguments, &at, batch)) continue;
    batch.files.Append(word);
    batch.acted = true;
  }
  if (batch.files.Count() > 0)
    QueueFiles(W(u"default"), batch.files, (batch.append ? kAddFilesAppend : 0u) | (batch.play ? kAddFilesPlayNow : 0u),
               false);
  return batch.acted;
}

bool QuarnGui::ApplyOption(const TString<unsigned short>& option, const StringArrayW& arguments, int32_t* at,
                           CommandLineBatch& batch) {
  IPlayer* player = batch.player.Get();
  IPlaylist* playlist = batch.playlist.Get();
  auto done = [&](int result) {
    if (result >= 0) batch.acted = true;
    return true;
  };
  TString<unsigned short> argument;
  // The flag options: they shape the batch and do not count as acting.
  if (Is(option, "a") || Is(option, "appendonly")) return batch.append = true;
  if (Is(option, "r")) return !(batch.append = false);
  if (Is(option, "i") || Is(option, "startsong")) return batch.play = true;
  if (Is(option, "n")) return !(batch.play = false);
  if (Is(option, "stop")) return done(player->Stop(PlayerCall::kWait));
  if (Is(option, "pause")) return done(player->Pause(PlayerCall::kWait));
  if (Is(option, "play")) return done(player->Play(PlayerCall::kWait));
  if (Is(option, "resume")) {
    PlayerStatus status;
    if (player->GetInfo(&status) >= 0 && (status.state & 3) == kChainPaused) done(player->Play(PlayerCall::kWait));
    return true;
  }
  if (Is(option, "seeknext")) return done(player->Next(PlayerCall::kWait));
  if (Is(option, "seekprev")) return done(player->Previous(PlayerCall::kWait));
  if (Is(option, "clearplaylist")) return done(playlist->RemoveAll());
  if (Is(option, "removecursong")) {
    PlayerStatus status;
    if (player->GetInfo(&status) < 0) return true;
    PlaylistUIDList uids;
    uids.Append(status.uid);
    return done(playlist->RemoveItems(uids));
  }
  if (Is(option, "shuffle")) {
    const bool given = NextArgument(arguments, at, &argument);
    return done(player->SetShuffle(!(given && IsNoCase(argument, "off"))));
  }
  if (Is(option, "repeat") || Is(option, "loop")) {
    int32_t mode = kRepeatOne;
    if (NextArgument(arguments, at, &argument)) {
      if (IsNoCase(argument, "off")) mode = kRepeatOff;
      if (IsNoCase(argument, "all")) mode = kRepeatAll;
    }
    return done(player->SetRepeat(mode));
  }
  if (Is(option, "seekto") || Is(option, "playto")) {
    if (NextArgument(arguments, at, &argument)) done(SeekToTitle(player, playlist, argument));
    return true;
  }
  if (Is(option, "setvolume") || Is(option, "deltavolume")) {
    if (!NextArgument(arguments, at, &argument)) return true;
    const bool relative =
        Is(option, "deltavolume") || (argument.Length() > 0 && (argument[0] == '+' || argument[0] == '-'));
    double volume = ReadInteger(argument) / kVolumeUnit;
    double current = 0.0;
    if (relative) {
      if (player->GetVolume(&current) < 0) return true;
      volume += current;
    }
    // Volume is 0 to 1 inside the player.
    volume = volume < 0.0 ? 0.0 : volume > 1.0 ? 1.0 : volume;
    return done(player->SetVolume(volume));
  }
  if (Is(option, "scan")) {
    if (!NextArgument(arguments, at, &argument)) return true;
    const TString<char> narrow(argument);
    char* end = nullptr;
    const double seconds = std::strtod(narrow.Chars(), &end);
    if (end != narrow.Chars()) done(player->Scan(seconds, 1, PlayerCall::kWait));
    return true;
  }
  if (Is(option, "execute") || Is(option, "opensite") || Is(option, "openurl")) {
    std::string target;
    if (NextArgument(arguments, at, &argument) && OpenableTarget(argument, &target) &&
        platform::OpenWithDesktop(target))
      batch.acted = true;
    return true;
  }
  if (Is(option, "installskin")) {
    if (NextArgument(arguments, at, &argument) && m_services.enumerator) m_services.enumerator->AddInterfaces(argument);
    return batch.acted = true;
  }
  // Shown as the script method shows it with no calling window; it does not count as acting.
  if (Is(option, "openfiledialog")) {
    ShowOpenFiles(*this, m_services, TString<unsigned short>(W(u"default")));
    return true;
  }
  // The group "default" is the one a skin's visual windows share unless they name another.
  if (Is(option, "nextvis") || Is(option, "prevvis")) {
    QorPtr<IVisualControl> control;
    if (m_services.visualControl &&
        m_services.visualControl->QueryInterface(IID_VisualControl, control.Out(), true, nullptr) == kOk && control) {
      if (Is(option, "nextvis"))
        control->GroupNextVisual(W(u"default"));
      else
        control->GroupPrevVisual(W(u"default"));
    }
    return batch.acted = true;
  }
  // Unknown options (the remote option "-r<host>" among them) take no argument.
  return false;
}

}  // namespace gui
