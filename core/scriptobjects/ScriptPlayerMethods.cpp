/*
 * Carries out the script methods of a player and lists them in the table they are registered from.
 * A method first wraps the call in Called to find its player, then checks its arguments, then
 * calls the player through Paused, and finally turns the returned code into a result text, an
 * empty result or a report. That order matters: a missing object is answered before bad arguments,
 * and script data is read and written only outside Paused. In the argument formats a lowercase
 * letter marks an argument that may be omitted, so its variable is set to the default beforehand.
 */
#include "core/scriptobjects/ScriptPlayerMethods.h"

#include <algorithm>
#include <initializer_list>

#include "audio/system/contract/IFileTypes.h"
#include "audio/system/contract/MediaSystemErrorList.h"
#include "core/player/IPlayer.h"
#include "core/player/PlayerErrors.h"
#include "core/scriptobjects/ScriptPlayerObject.h"
#include "core/scriptobjects/ScriptValueForms.h"
#include "framework/IErrorStrings.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptCallbackList.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace script_player {

namespace {

using core_script::kScriptMissing;
using core_script::Text;

// The largest volume scripts name; the player's volume is the share of it.
constexpr double kScriptVolumeMax = 65536.0;

// The object a call was made on; its player is counted for the call.
class Called : public core_script::CalledExtension<ScriptPlayerObject> {
 public:
  using CalledExtension::CalledExtension;
  IPlayer* Player() const { return Object().Player(); }
};

// f() with the script executor left: the player's calls take its locks and
// may wait for its threads.
template <class F>
auto Paused(const ScriptCallContext* context, F f) {
  // The pause lasts until f has returned and its value is made, then the destructor enters the
  // executor again. The functions passed in therefore work on the player and on local variables,
  // and leave arguments and results to the code around them.
  ScriptExecutorPause pause(context->engine);
  return f();
}

// position names an entry of the player's own error list; PlayerError turns it into the code that
// a player call would return.
bool Is(int code, int position) { return code == PlayerError(position); }

// The answer of a player call: the result text on success; an empty result
// for the tolerated errors; a report otherwise.
int Answer(const ScriptCallContext* context, int code, const char16_t* result, std::initializer_list<int> tolerated) {
  // Any code from zero up counts as success, not only kOk.
  if (code >= 0) {
    core_script::SetResult(context, result);
    return kOk;
  }
  // A tolerated error means the player already is where the script wants it, or has nothing to act
  // on. The method succeeds, but the result text is left unset, so a script can still tell it from
  // a real change.
  for (int position : tolerated)
    if (Is(code, position)) return kOk;
  return core_script::ReportedError(context, code);
}

// A command without arguments: call(player), then Answer.
template <class Call>
int Command(ScriptCallContext* context, Call call, const char16_t* result, std::initializer_list<int> tolerated) {
  // called stays alive to the end of the method, so the player is held while the executor is left
  // and other scripts may run.
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  const int rc = Paused(context, [&] { return call(called.Player()); });
  return Answer(context, rc, result, tolerated);
}

int Play(ScriptCallContext* context) {
  // Playing while already playing is no error to the script: it gets kOk with an empty result in
  // place of "Playing".
  return Command(context, [](IPlayer* p) { return p->Play(PlayerCall::kQueue); }, u"Playing",
                 {kPlayerErrAlreadyPlaying});
}

int Stop(ScriptCallContext* context) {
  return Command(context, [](IPlayer* p) { return p->Stop(PlayerCall::kQueue); }, u"Stopped", {kPlayerErrNotPlaying});
}

int Pause(ScriptCallContext* context) {
  // Two errors are tolerated here, since a stopped player and one already paused both leave
  // nothing to pause.
  return Command(context, [](IPlayer* p) { return p->Pause(PlayerCall::kWait); }, u"Paused",
                 {kPlayerErrNotPlaying, kPlayerErrAlreadyPaused});
}

int Next(ScriptCallContext* context) {
  return Command(context, [](IPlayer* p) { return p->Next(PlayerCall::kQueue); }, u"Next", {kPlayerErrNothingToPlay});
}

int Previous(ScriptCallContext* context) {
  return Command(context, [](IPlayer* p) { return p->Previous(PlayerCall::kQueue); }, u"Prev",
                 {kPlayerErrNothingToPlay});
}

int WaveWrite(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  // Stays false when the argument is omitted, so a plain WaveWrite() uses kFileOnly.
  bool alsoPlay = false;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("b"), &alsoPlay) < 0) return kScriptBadArguments;
  const WaveWriteMode mode = alsoPlay ? WaveWriteMode::kAlsoPlay : WaveWriteMode::kFileOnly;
  const int rc = Paused(context, [&] { return called.Player()->WaveWrite(mode, PlayerCall::kQueue); });
  return Answer(context, rc, u"Writing", {kPlayerErrAlreadyPlaying});
}

// The player's record; false when it has none.
bool Status(const ScriptCallContext* context, IPlayer* player, PlayerStatus* status) {
  // On false the record must not be relied on; callers test this answer before they look at the
  // state.
  return Paused(context, [&] { return player->GetInfo(status); }) >= 0;
}

int TogglePause(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  PlayerStatus status;
  // A record that cannot be had counts as not paused, so the toggle then tries Pause.
  const bool paused = Status(context, called.Player(), &status) && status.state == kChainPaused;
  const int rc = Paused(context, [&] {
    return paused ? called.Player()->Play(PlayerCall::kWait) : called.Player()->Pause(PlayerCall::kWait);
  });
  // The state was read in an earlier pause of the executor and may have changed since. If the
  // player was paused then and plays by now, Play answers "already playing", which is what the
  // toggle wanted. "Not playing" covers a stopped player. Both still give "PauseToggled"; other
  // errors are reported.
  if (rc < 0 && !Is(rc, kPlayerErrNotPlaying) && !Is(rc, kPlayerErrAlreadyPlaying))
    return core_script::ReportedError(context, rc);
  core_script::SetResult(context, u"PauseToggled");
  return kOk;
}

// IsPlaying and IsPaused: "true" when the chain's state is one of these.
int StateIs(ScriptCallContext* context, std::initializer_list<int32_t> states) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  PlayerStatus status;
  // A player without a record gives "false" rather than a report, so scripts can poll these
  // methods freely.
  const bool known = Status(context, called.Player(), &status);
  const bool is = known && std::find(states.begin(), states.end(), status.state) != states.end();
  core_script::SetResult(context, core_script::TruthText(is));
  return kOk;
}

// Paused counts as playing too, so a paused player answers "true" to both IsPlaying and IsPaused,
// and a stopped one "false" to both.
int IsPlaying(ScriptCallContext* context) { return StateIs(context, {kChainPlaying, kChainPaused}); }
int IsPaused(ScriptCallContext* context) { return StateIs(context, {kChainPaused}); }

int SeekTo(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  PlaylistUID uid = kNoUID;
  // kNoSeekTime stays in place when the script names only the item, which tells the player that no
  // position was asked for.
  double position = kNoSeekTime;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Ud"), &uid, &position) < 0) return kScriptBadArguments;
  const int rc =
      Paused(context, [&] { return called.Player()->SeekTo(uid, position, kSeekChainFlag, PlayerCall::kQueue); });
  return Answer(context, rc, u"Seeked", {});
}

// Same as SeekTo, with the item named by its index instead of its uid. The index is passed on
// unchecked, so a bad one comes back as the player's error and is reported.
int SeekToIndex(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  int32_t index = 0;
  double position = kNoSeekTime;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Id"), &index, &position) < 0) return kScriptBadArguments;
  const int rc = Paused(
      context, [&] { return called.Player()->SeekToIndex(index, position, kSeekChainFlag, PlayerCall::kQueue); });
  return Answer(context, rc, u"Seeked", {});
}

// Tells whether code is the given entry of the "MediaSystem" error list. These errors belong to
// another module than the player's, so Is cannot recognise them and the error strings service is
// asked. Without that service the answer is false, and the caller then reports the error like any
// other.
bool MediaSystemIs(int code, int position) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, &made, nullptr) != kOk || !made) return false;
  QorPtr<IErrorStrings> errors(static_cast<IErrorStrings*>(made));
  return ErrorCodeIs(errors.Get(), code, position, "MediaSystem");
}

int SeekToTime(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  double time = 0;
  // An omitted flag means true, so kSeekChainFlag is sent unless the script says otherwise.
  bool chainFlag = true;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Db"), &time, &chainFlag) < 0) return kScriptBadArguments;
  const uint32_t options = chainFlag ? kSeekChainFlag : kSeekPlain;
  // Only a time is given: kNoUID stands in for the item. Unlike SeekTo and SeekToIndex, this one
  // passes kWait.
  const int rc = Paused(context, [&] { return called.Player()->SeekTo(kNoUID, time, options, PlayerCall::kWait); });
  if (rc >= 0) {
    core_script::SetResult(context, u"Seeked");
    return kOk;
  }
  // Media that cannot be seeked is no failure to the script: the result stays empty and nothing is
  // reported.
  if (MediaSystemIs(rc, kMsCannotSeek)) return kOk;
  return core_script::Reported(context, u"Failed - ", rc);
}

int Scan(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  double offset = 0;
  bool chainFlag = true;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Db"), &offset, &chainFlag) < 0) return kScriptBadArguments;
  const uint32_t options = chainFlag ? kSeekChainFlag : kSeekPlain;
  const int rc = Paused(context, [&] { return called.Player()->Scan(offset, options, PlayerCall::kQueue); });
  if (rc >= 0) {
    core_script::SetResult(context, u"Scanned");
  } else {
    // A failed scan is not reported: its error text becomes the result and the method still
    // answers kOk. A script has to compare the result with "Scanned" to notice it.
    Text failed(W(u"Failed - "));
    failed += core_script::ErrorText(rc);
    core_script::SetResult(context, failed);
  }
  return kOk;
}

const char16_t* StateName(int32_t state) {
  switch (state) {
    case kChainPlaying:
      return u"playing";
    case kChainPaused:
      return u"paused";
    // Any state other than the two above reads as stopped, so scripts see only these three words.
    default:
      return u"stopped";
  }
}

// other is the caller's word for a mode outside the three: GetInfo passes "off", GetRepeat
// "unknown", and SetRepeat an empty text, as it asks for known modes only.
const char16_t* RepeatName(int32_t mode, const char16_t* other) {
  switch (mode) {
    case kRepeatOff:
      return u"off";
    case kRepeatAll:
      return u"all";
    case kRepeatOne:
      return u"one";
    default:
      return other;
  }
}

int GetInfo(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  IPlayer* player = called.Player();
  PlayerStatus status;
  bool shuffle = false;
  int32_t repeat = kRepeatOff;
  // All three reads share one pause, so the executor is left and entered once. Only the code of
  // GetInfo decides the outcome; if one of the other two fails, its preset of no shuffle or repeat
  // off is shown.
  const int rc = Paused(context, [&] {
    const int got = player->GetInfo(&status);
    player->GetShuffle(&shuffle);
    player->GetRepeat(&repeat);
    return got;
  });
  if (rc < 0) return core_script::ReportedError(context, rc);
  IScriptData* result = core_script::DataOf(context->result);
  // The values below are appended under this result, so without its data there is nowhere to put
  // them.
  if (!result) return kScriptMissing;
  using core_script::AppendText;
  // "info" is left out when there is no current item, while "cursongid" and the other fields are
  // still written. Scripts must expect "info" to be absent.
  if (status.uid != kNoUID) core_script::ItemInfoToScript(status.info, core_script::AppendValue(result, u"info"));
  IScriptData* state = core_script::AppendValue(result, u"playstate");
  AppendText(state, u"state", Text(W(StateName(status.state))));
  AppendText(state, u"shuffled", Text(W(core_script::TruthText(shuffle))));
  AppendText(state, u"repeat", Text(W(RepeatName(repeat, u"off"))));
  AppendText(result, u"cursongid", core_script::UidText(status.uid));
  AppendText(result, u"numsongs", core_script::IntText(status.count));
  AppendText(result, u"cursongindex", core_script::IntText(status.index));
  AppendText(result, u"curplaytime", core_script::RealText(status.streamTime));
  return kOk;
}

int GetPlayProgress(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  double progress = 0;
  const int rc = Paused(context, [&] { return called.Player()->GetPlayProgress(&progress); });
  if (rc >= 0) {
    core_script::SetResult(context, core_script::RealText(progress));
    return kOk;
  }
  // An empty playlist has no progress to tell, so the result stays empty instead of showing the
  // preset 0.
  if (Is(rc, kPlayerErrPlaylistEmpty)) return kOk;
  return core_script::Reported(context, u"Unable to get play progress - ", rc);
}

int GetShuffle(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  // Only a successful call puts this value into the result, since Answer ignores its text on an
  // error.
  bool on = false;
  const int rc = Paused(context, [&] { return called.Player()->GetShuffle(&on); });
  return Answer(context, rc, core_script::TruthText(on), {});
}

int SetShuffle(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  bool on = false;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("B"), &on) < 0) return kScriptBadArguments;
  const int rc = Paused(context, [&] { return called.Player()->SetShuffle(on); });
  return Answer(context, rc, u"set", {});
}

// Reads and sets in a single pause. Should the read fail, on keeps false and shuffle is switched
// on. The codes of both calls are dropped: the script gets kOk and an empty result and has to call
// GetShuffle to learn the new state.
int ToggleShuffle(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  Paused(context, [&] {
    bool on = false;
    called.Player()->GetShuffle(&on);
    return called.Player()->SetShuffle(!on);
  });
  return kOk;
}

int GetRepeat(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  int32_t mode = kRepeatOff;
  const int rc = Paused(context, [&] { return called.Player()->GetRepeat(&mode); });
  return Answer(context, rc, RepeatName(mode, u"unknown"), {});
}

int SetRepeat(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  Text word;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &word) < 0) return kScriptBadArguments;
  // -1 means that no word matched, which relies on the repeat modes themselves not being negative.
  int32_t mode = -1;
  // The words are taken from RepeatName, so SetRepeat accepts the same words that GetRepeat gives
  // out, and a new mode has to be added in both that switch and this list.
  for (int32_t m : {kRepeatOff, kRepeatAll, kRepeatOne})
    if (CompareTextW(word.Chars(), W(RepeatName(m, u"")), false) == 0) mode = m;
  if (mode < 0) {
    // The script's own word opens the message, as in "twice -- unrecognised repeat format".
    Text message(word);
    message += W(u" -- unrecognised repeat format");
    core_script::Report(context, message);
    return kScriptReported;
  }
  const int rc = Paused(context, [&] { return called.Player()->SetRepeat(mode); });
  return Answer(context, rc, u"set", {});
}

int ToggleRepeat(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  Paused(context, [&] {
    int32_t mode = kRepeatOff;
    called.Player()->GetRepeat(&mode);
    // Goes round from off to all to one and back to off. A mode outside the three also goes to
    // off, so the cycle finds its way back. As in ToggleShuffle, the codes are dropped and the
    // result stays empty.
    const int32_t next = mode == kRepeatOff ? kRepeatAll : mode == kRepeatAll ? kRepeatOne : kRepeatOff;
    return called.Player()->SetRepeat(next);
  });
  return kOk;
}

int GetVolume(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  double volume = 0;
  const int rc = Paused(context, [&] { return called.Player()->GetVolume(&volume); });
  if (rc < 0) return core_script::ReportedError(context, rc);
  // The player's share is scaled up to the script's range: 0.5 becomes 32768, and 1.0 becomes
  // 65536.
  core_script::SetResult(context, core_script::RealText(volume * kScriptVolumeMax));
  return kOk;
}

int SetVolume(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  double volume = 0;
  // volume != volume is true only for NaN. It has to be refused here, because its comparisons are
  // all false and clamp would let it through to the player.
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("D"), &volume) < 0 || volume != volume) return kScriptBadArguments;
  // Out of range values are pulled in rather than refused: 16384 gives 0.25, 70000 is cut to 65536
  // and gives 1.0, and -5 gives 0.
  const double share = std::clamp(volume, 0.0, kScriptVolumeMax) / kScriptVolumeMax;
  const int rc = Paused(context, [&] { return called.Player()->SetVolume(share); });
  return Answer(context, rc, u"set", {});
}

// Indexed by the playback method's value, so the order must follow the constants from
// kPlaybackNormal to kPlaybackCrossfade. GetPlaybackMethod and SetPlaybackMethod both use it,
// which keeps the words read and written the same.
const char16_t* const kMethodNames[] = {u"normal", u"seamless", u"crossfade"};

int GetPlaybackMethod(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  int32_t method = kPlaybackNormal;
  double seconds = 0;
  const int rc = Paused(context, [&] { return called.Player()->GetPlaybackMethod(&method, &seconds); });
  if (rc < 0) {
    Text message(W(u"Unable to get playback method - "));
    message += core_script::ErrorText(rc);
    message += W(u".");
    core_script::Report(context, message);
    return kScriptReported;
  }
  IScriptData* result = core_script::DataOf(context->result);
  if (!result) return kScriptMissing;
  // The range is tested before the table is indexed; a method beyond it is shown as "unknown".
  const bool named = method >= kPlaybackNormal && method <= kPlaybackCrossfade;
  core_script::AppendText(result, u"method", Text(W(named ? kMethodNames[method] : u"unknown")));
  core_script::AppendText(result, u"transitiontime", core_script::RealText(seconds));
  return kOk;
}

int SetPlaybackMethod(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  const int count = core_script::ArgumentCount(context);
  // The arguments are read by hand here, as a bad method word or time gets its own message instead
  // of the plain kScriptBadArguments. The count is tested first, so the reads of argument 0 below
  // have one to read.
  if (count < 1 || count > 2 || core_script::ArgumentIsArray(context, 0)) return kScriptBadArguments;
  Text word, time;
  ScriptValue::ReadScalarText(core_script::Argument(context, 0)->GetScriptObject(), word);
  int32_t method = -1;
  for (int32_t m = kPlaybackNormal; m <= kPlaybackCrossfade; ++m)
    if (CompareTextW(word.Chars(), W(kMethodNames[m]), false) == 0) method = m;
  // A normal change has no transition, so a time beside "normal" is a bad call. This comes before
  // the test for an unknown word: "normal" with 3 gives kScriptBadArguments, while "fade" with 3
  // gets the message about invalid methods.
  if (method == kPlaybackNormal && count > 1) return kScriptBadArguments;
  if (method < 0)
    return core_script::Reported(context, u"Invalid playback method. Must be 'normal', 'seamless' or 'crossfade'.");
  // -1 is handed to the player when the script names no time, so "crossfade" alone passes -1 and
  // "crossfade" with 2.5 passes 2.5.
  double seconds = -1;
  if (count == 2) {
    if (core_script::ArgumentIsArray(context, 1)) return kScriptBadArguments;
    ScriptValue::ReadScalarText(core_script::Argument(context, 1)->GetScriptObject(), time);
    // A reader's answer of zero or below means that the text holds no valid number, and the player
    // is then left untouched.
    if (ReadTextDouble(time, &seconds) <= 0)
      return core_script::Reported(context, u"Transition time is not a valid floating point value.");
  }
  const int rc = Paused(context, [&] { return called.Player()->SetPlaybackMethod(method, seconds); });
  if (rc < 0) {
    Text message(W(u"Unable to set playback method - "));
    message += core_script::ErrorText(rc);
    message += W(u".");
    core_script::Report(context, message);
    return kScriptReported;
  }
  core_script::SetResult(context, u"set");
  return kOk;
}

// Serves both RegisterCallback and UnregisterCallback; the selector in the table tells them apart.
// A call without a native object passes a null list, which CallbackMethod answers with
// kScriptMissing after reading the arguments. called holds the object, and with it the list, until
// the call is done.
int Callback(ScriptCallContext* context) {
  Called called(context);
  return core_script::CallbackMethod(context, called ? &called.Object().Callbacks() : nullptr);
}

// The associated playlist, counted; false when the player call failed.
bool AssociatedPlaylist(const ScriptCallContext* context, IPlayer* player, QorPtr<IPlaylist>* out) {
  // Starts as null, so out is safe to test after a failed call too. A true answer with a null out
  // means that the player has no associated playlist.
  IPlaylist* playlist = nullptr;
  const int rc = Paused(context, [&] { return player->GetAssociatedPlaylist(&playlist); });
  *out = QorPtr<IPlaylist>(playlist);
  return rc >= 0;
}

int GetAssociatedPlaylistName(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  QorPtr<IPlaylist> playlist;
  // A script can tell three cases apart: "unknown" when the player call failed, an empty text when
  // there is no playlist, and otherwise the playlist's name.
  if (!AssociatedPlaylist(context, called.Player(), &playlist)) {
    core_script::SetResult(context, u"unknown");
    return kOk;
  }
  Text name;
  if (playlist) playlist->GetName(&name);
  core_script::SetResult(context, name);
  return kOk;
}

int GetAssociatedPlaylist(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  QorPtr<IPlaylist> playlist;
  // A failed player call leaves the result empty, whereas "#NULL" below means that the call worked
  // but there is no playlist, or none with a script object.
  if (!AssociatedPlaylist(context, called.Player(), &playlist)) return kOk;
  Text handle(W(u"#NULL"));
  void* face = nullptr;
  // The face is asked for counted, hence the Release after its handle has been read. playlist
  // keeps the native object alive meanwhile.
  if (playlist && playlist->QueryInterface(IID_ScriptObject, &face, true, nullptr) == kOk && face) {
    static_cast<IScriptObject*>(face)->GetValue(handle);
    static_cast<IScriptObject*>(face)->Release();
  }
  core_script::SetResult(context, handle);
  return kOk;
}

int SetAssociatedPlaylist(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  Text name;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &name) < 0) return kScriptBadArguments;
  IPlaylist* found = nullptr;
  // Lookup and change run in one pause. rc carries the lookup's code if nothing was found,
  // otherwise that of the change.
  const int rc = Paused(context, [&] {
    const int got = called.Object().FindPlaylist(name, &found);
    return got < 0 || !found ? got : called.Player()->SetAssociatedPlaylist(found);
  });
  // Takes over the counted playlist from the lookup, so it is released on every way out below.
  QorPtr<IPlaylist> playlist(found);
  // Tested before rc, so a name without a playlist gets the "playlist not found" message, even
  // when the lookup failed with a code of its own. Answer then deals only with the change.
  if (!playlist) {
    Text message(name);
    message += W(u" -- playlist not found");
    core_script::Report(context, message);
    return kScriptReported;
  }
  return Answer(context, rc, u"set", {});
}

int SendFilterMessage(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  Text message;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &message) < 0) return kScriptBadArguments;
  const int rc = Paused(context, [&] { return called.Player()->SendFilterMessage(message.Chars(), 0); });
  return Answer(context, rc, u"sent", {});
}

int GetFileExtensions(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  FileTypeList types;
  // The code is not looked at: when the player gives no types, the list is empty and so is the
  // result.
  Paused(context, [&] { return called.Player()->GetFileTypes(&types); });
  IScriptData* result = core_script::DataOf(context->result);
  if (!result) return kScriptMissing;
  for (const FileTypeEntry& type : types) {
    // Only patterns of the form "*.ext" are listed. "*.mp3" gives the entry "mp3", while "*" is
    // too short and "mp3" lacks the prefix, so both are skipped. The length test comes first,
    // which makes the step past two characters below stay inside the text.
    if (type.pattern.Length() < 2 || CompareTextW(type.pattern.Chars(), W(u"*."), false, 2) != 0) continue;
    // Entries are appended without a name, so scripts reach them by position; each holds an "ext"
    // and a "desc".
    IScriptData* entry = core_script::AppendValue(result, nullptr);
    core_script::AppendText(entry, u"ext", Text(type.pattern.Chars() + 2));
    core_script::AppendText(entry, u"desc", type.description);
  }
  return kOk;
}

}  // namespace

// Makes a row's script name, help key and callback from one word. Renaming a method's function
// therefore also renames what scripts call and where its help is looked up. The selector is left
// at 0.
#define ZB_PLAYER_METHOD(name) \
  { u"" #name, u"/zimbrel/help/player/" #name, &name }

// The rows that RegisterMethods binds to the player's script object. Rows written out in full are
// those that the macro cannot make: one borrows another method's help key, and two share Callback,
// where selector 1 registers and 0 unregisters.
const core_script::Method kMethods[] = {
    ZB_PLAYER_METHOD(Play),
    ZB_PLAYER_METHOD(WaveWrite),
    ZB_PLAYER_METHOD(Stop),
    ZB_PLAYER_METHOD(Pause),
    ZB_PLAYER_METHOD(TogglePause),
    ZB_PLAYER_METHOD(IsPlaying),
    ZB_PLAYER_METHOD(IsPaused),
    ZB_PLAYER_METHOD(Next),
    ZB_PLAYER_METHOD(Previous),
    ZB_PLAYER_METHOD(SeekTo),
    ZB_PLAYER_METHOD(SeekToIndex),
    ZB_PLAYER_METHOD(SeekToTime),
    ZB_PLAYER_METHOD(Scan),
    ZB_PLAYER_METHOD(GetInfo),
    ZB_PLAYER_METHOD(GetPlayProgress),
    ZB_PLAYER_METHOD(GetShuffle),
    ZB_PLAYER_METHOD(SetShuffle),
    ZB_PLAYER_METHOD(ToggleShuffle),
    ZB_PLAYER_METHOD(GetRepeat),
    ZB_PLAYER_METHOD(SetRepeat),
    ZB_PLAYER_METHOD(ToggleRepeat),
    ZB_PLAYER_METHOD(GetVolume),
    ZB_PLAYER_METHOD(SetVolume),
    ZB_PLAYER_METHOD(GetPlaybackMethod),
    // Its help key is GetPlaybackMethod's.
    {u"SetPlaybackMethod", u"/zimbrel/help/player/GetPlaybackMethod", &SetPlaybackMethod},
    {u"RegisterCallback", u"/zimbrel/help/player/RegisterCallback", &Callback, 1},
    {u"UnregisterCallback", u"/zimbrel/help/player/UnregisterCallback", &Callback, 0},
    ZB_PLAYER_METHOD(GetAssociatedPlaylistName),
    ZB_PLAYER_METHOD(GetAssociatedPlaylist),
    ZB_PLAYER_METHOD(SetAssociatedPlaylist),
    ZB_PLAYER_METHOD(SendFilterMessage),
    ZB_PLAYER_METHOD(GetFileExtensions),
};
// Worked out from the table, so a new row is counted without a change here.
const int kMethodCount = static_cast<int>(sizeof(kMethods) / sizeof(kMethods[0]));

#undef ZB_PLAYER_METHOD

}  // namespace script_player
