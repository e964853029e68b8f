/*
 * Answers a script's calls for display strings such as titles, times and stream information. Each
 * method finds its helper from the call context, unpacks the arguments, gets a record from the
 * core or builds one from the arguments, lets TemplateOf choose the format and sets the formatted
 * text as the call's result. Waits on the core run under a ScriptExecutorPause, while templates
 * are read and results set with the executor held, and new code has to keep to that split. A call
 * that cannot be served answers kScriptMissing or kScriptBadArguments, while failed lookups and
 * invalid formats are also reported as text.
 */
#include "core/scriptobjects/PlayerHelperMethods.h"

#include "core/managers/IPlayerManager.h"
#include "core/managers/IPlaylistManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/playlist/IPlaylist.h"
#include "core/scriptobjects/PlayerHelperScriptObject.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/TextCompare.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"

namespace player_helper_script {

namespace {

using core_script::kScriptMissing;
using core_script::Text;
using Helper = PlayerHelperScriptObject;
using Turn = Helper::Turn;

constexpr char16_t kDefaultName[] = u"default";

// The helper the call was made on, counted.
QorPtr<IPlayerHelper> Called(const ScriptCallContext* context) {
  // GetInterface hands out this face as an IPlayerHelper* behind a void pointer, so the cast back
  // has to name exactly that type.
  return QorPtr<IPlayerHelper>(
      static_cast<IPlayerHelper*>(core_script::CalledObject(context, IID_PlayerHelperScriptHost)));
}
// The downcast holds because the helper came through IID_PlayerHelperScriptHost, which
// PlayerHelperScriptObject answers with itself. The reference is good only while the counted
// pointer lives.
Helper& Of(const QorPtr<IPlayerHelper>& helper) { return *static_cast<Helper*>(helper.Get()); }

using core_script::Reported;

// The expansion of the kind's template (the given one, else the variable,
// else the default) as the call's result; the failure text when invalid.
int ExpandResult(const ScriptCallContext* context, const Text& templ, const TitleFormat::VariableSet& set,
                 const void* record, const char16_t* invalid, uint32_t marks) {
  // The record travels untyped, so the compiler cannot check it against the set. The pairs used
  // here are PlayerStatus with kTitleSet, TimeInfo with kTimeSet and TitleTimeInfo with
  // kTitleTimeSet.
  Text out;
  if (!TitleFormat::Expand(templ, set, record, &out)) return Reported(context, invalid);
  core_script::SetResult(context, out, marks);
  return kOk;
}

// The arguments of a player query: the player's name is the argument at
// `position` when one more argument than that is given ("default" when
// exactly `position` are). Any other count, or an array where the name
// belongs, answers kScriptMissing.
int CheckPlayerArguments(const ScriptCallContext* context, int position) {
  // With position 2, as GetTimeString passes, two arguments or three are accepted, while one or
  // four answer kScriptMissing.
  const int count = core_script::ArgumentCount(context);
  if (count != position && count != position + 1) return kScriptMissing;
  return core_script::ArgumentIsArray(context, position) ? kScriptMissing : kOk;
}

// The named player's record: an unknown name is reported and, as a player
// whose record cannot be had, answers kScriptMissing.
int PlayerStatusOf(const ScriptCallContext* context, Helper& helper, Text name, PlayerStatus* status) {
  // The counted core stays alive through both waits below even if Stop runs on another thread
  // meanwhile. Before Init, after Stop or with a null core given to Init there is none.
  QorPtr<IMediaCore> core = helper.Core();
  if (!core) return kScriptMissing;
  if (name.IsEmpty()) name = Text(W(kDefaultName));
  IPlayer* found = nullptr;
  int rc = kOk;
  {
    // The pause covers the lookup alone, so the executor is held again before a failure is
    // reported to the script.
    ScriptExecutorPause pause(context->engine);
    rc = core->GetPlayerManager()->Find(name, &found);
  }
  // Takes over the count before rc is looked at, so the player is released on each way out.
  QorPtr<IPlayer> player(found);
  if (rc < 0 || !player) {
    // A lookup that succeeds but yields no player is reported as kErrNotFound.
    core_script::ReportWithError(context, Text(W(u"Unable to query player - ")), rc < 0 ? rc : kErrNotFound);
    return kScriptMissing;
  }
  // Destroyed before player, as the later local, so the executor is back before the player's count
  // is dropped.
  ScriptExecutorPause pause(context->engine);
  return player->GetInfo(status) < 0 ? kScriptMissing : kOk;
}

// The named playlist (default "default"), counted; the failure reported
// with prefix when it cannot be found.
QorPtr<IPlaylist> FindPlaylist(const ScriptCallContext* context, Helper& helper, Text name, const char16_t* prefix,
                               int* answer) {
  // The answer starts as kScriptMissing and is replaced on the later paths, so a caller that gets
  // no playlist can return it as it stands.
  QorPtr<IMediaCore> core = helper.Core();
  *answer = kScriptMissing;
  if (!core) return QorPtr<IPlaylist>();
  if (name.IsEmpty()) name = Text(W(kDefaultName));
  IPlaylist* found = nullptr;
  int rc = kOk;
  {
    ScriptExecutorPause pause(context->engine);
    rc = core->GetPlaylistManager()->Find(name, &found);
  }
  if (rc < 0 || !found) {
    *answer = Reported(context, prefix, rc < 0 ? rc : kErrNotFound);
    return QorPtr<IPlaylist>();
  }
  *answer = kOk;
  // The found count passes to the caller, who may use the playlist after the core reference taken
  // here has gone.
  return QorPtr<IPlaylist>(found);
}

// The entry of a seek string's call, its failure reported with prefix.
int EntryOf(const ScriptCallContext* context, Helper& helper, PlaylistUID uid, const Text& playlistName,
            const char16_t* prefix, PlaylistItemInfo* entry) {
  // The entry is meaningful only when this returns kOk. On failure the error has already been
  // reported, and the caller just passes the answer on.
  int answer = kOk;
  QorPtr<IPlaylist> playlist = FindPlaylist(context, helper, playlistName, prefix, &answer);
  if (!playlist) return answer;
  int rc = kOk;
  {
    ScriptExecutorPause pause(context->engine);
    rc = playlist->GetUIDInfo(uid, entry);
  }
  return rc < 0 ? Reported(context, prefix, rc) : kOk;
}

// The helper, the first argument and the player's status of a call given
// [text [, player name]]: kOk, else the method's answer.
int StatusCall(ScriptCallContext* context, QorPtr<IPlayerHelper>* helper, Text* first, PlayerStatus* status) {
  *helper = Called(context);
  if (!*helper) return kScriptMissing;
  // Lets both arguments be left out: no arguments give position 0 and pass, one gives position 1
  // as the text alone, two give position 1 with the player's name. Three are neither 1 nor 2 and
  // are refused.
  const int checked = CheckPlayerArguments(context, core_script::ArgumentCount(context) > 0 ? 1 : 0);
  if (checked != kOk) return checked;
  Text name;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("ww"), first, &name) < 0) return kScriptBadArguments;
  return PlayerStatusOf(context, Of(*helper), name, status);
}

// Turn::kHeld fits the script methods because a thread running a script already holds the
// executor, so the variable is read without taking it again. The result is marked as outside text
// since titles and names come from files and streams.
int GetTitleString(ScriptCallContext* context) {
  QorPtr<IPlayerHelper> helper;
  Text templ;
  PlayerStatus status;
  const int queried = StatusCall(context, &helper, &templ, &status);
  if (queried != kOk) return queried;
  return ExpandResult(context, Of(helper).TemplateOf(Helper::kTitle, templ, Turn::kHeld), TitleFormat::kTitleSet,
                      &status, u"Unable to form title string - format invalid", kScriptMarkOutside);
}

// Template and mode are both required and only the player's name may be left out, hence the 2 in
// the argument check.
int GetTimeString(ScriptCallContext* context) {
  QorPtr<IPlayerHelper> helper = Called(context);
  if (!helper) return kScriptMissing;
  const int checked = CheckPlayerArguments(context, 2);
  if (checked != kOk) return checked;
  Text templ, mode, name;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("www"), &templ, &mode, &name) < 0) return kScriptBadArguments;
  PlayerStatus status;
  const int queried = PlayerStatusOf(context, Of(helper), name, &status);
  if (queried != kOk) return queried;
  // Case is ignored, so "TotalTime" gives 2. Text that matches neither word, the empty text
  // included, gives 0, the elapsed time.
  const int32_t which = CompareTextWithA(mode, "timeremaining", TextCase::Ignore) == 0 ? 1
                        : CompareTextWithA(mode, "totaltime", TextCase::Ignore) == 0   ? 2
                                                                                       : 0;
  // Without clamping a script can see a negative remaining time: a duration of 180 at stream time
  // 182 gives -2, where the host's GetTimeString gives 0.
  const TimeInfo time = Helper::TimeOfStatus(status, which, false);
  return ExpandResult(context, Of(helper).TemplateOf(Helper::kTime, templ, Turn::kHeld), TitleFormat::kTimeSet, &time,
                      u"Unable to form time display string - format invalid", 0);
}

// The first argument is a width such as "03" and not a format. FormatTrackNumber returns its text
// directly, so there is no invalid-format branch as in the other methods.
int GetTrackString(ScriptCallContext* context) {
  QorPtr<IPlayerHelper> helper;
  Text width;
  PlayerStatus status;
  const int queried = StatusCall(context, &helper, &width, &status);
  if (queried != kOk) return queried;
  core_script::SetResult(
      context, TitleFormat::FormatTrackNumber(Of(helper).TemplateOf(Helper::kTrack, width, Turn::kHeld), status));
  return kOk;
}

// The optional name is a playlist here, not a player, and the argument count is left to
// UnpackScriptArguments instead of CheckPlayerArguments.
int GetTotalTimeString(ScriptCallContext* context) {
  QorPtr<IPlayerHelper> helper = Called(context);
  if (!helper) return kScriptMissing;
  Text templ, name;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("ww"), &templ, &name) < 0) return kScriptBadArguments;
  int answer = kOk;
  QorPtr<IPlaylist> playlist = FindPlaylist(context, Of(helper), name, u"Unable to query playlist - ", &answer);
  if (!playlist) return answer;
  // GetTotalPlayTime fills in the seconds and the duration type; the class mark for a total is set
  // here and stays.
  TimeInfo time{0.0, kTimeClassTotal, 0};
  int rc = kOk;
  {
    ScriptExecutorPause pause(context->engine);
    rc = playlist->GetTotalPlayTime(&time.seconds, &time.durationType);
  }
  if (rc < 0) return Reported(context, u"Unable to query playlist total time - ", rc);
  return ExpandResult(context, Of(helper).TemplateOf(Helper::kTotalTime, templ, Turn::kHeld), TitleFormat::kTimeSet,
                      &time, u"Unable to form total time display string - format invalid", 0);
}

// Formats the position the script passes in and asks neither player nor playlist, so it also works
// when the helper has no core.
int GetTimeSeekString(ScriptCallContext* context) {
  QorPtr<IPlayerHelper> helper = Called(context);
  if (!helper) return kScriptMissing;
  double seconds = 0;
  Text templ;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Dw"), &seconds, &templ) < 0) return kScriptBadArguments;
  // The duration type is fixed because the position is simply taken from the caller; there is no
  // lookup that could supply another.
  const TimeInfo time{seconds, kTimeClassElapsed, static_cast<int32_t>(DurationType::kVerified)};
  return ExpandResult(context, Of(helper).TemplateOf(Helper::kTimeSeek, templ, Turn::kHeld), TitleFormat::kTimeSet,
                      &time, u"Unable to form time seek display string - format invalid", 0);
}

// The uid is looked up in the named playlist. The entry found is then wrapped as a PlayerStatus,
// so that an entry which need not be playing can use the same title set as GetTitleString.
int GetTitleSeekString(ScriptCallContext* context) {
  QorPtr<IPlayerHelper> helper = Called(context);
  if (!helper) return kScriptMissing;
  uint32_t uid = 0;
  Text templ, name;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Uww"), &uid, &templ, &name) < 0) return kScriptBadArguments;
  PlaylistItemInfo entry;
  const int found = EntryOf(context, Of(helper), uid, name, u"Unable to form title seek string - ", &entry);
  if (found != kOk) return found;
  const PlayerStatus status = Helper::StatusOfEntry(entry);
  return ExpandResult(context, Of(helper).TemplateOf(Helper::kTitleSeek, templ, Turn::kHeld), TitleFormat::kTitleSet,
                      &status, u"Unable to form title seek string - format invalid", kScriptMarkOutside);
}

// Joins the two seek strings: the title comes from the playlist entry, the time from the caller's
// seconds.
int GetTitleTimeSeekString(ScriptCallContext* context) {
  QorPtr<IPlayerHelper> helper = Called(context);
  if (!helper) return kScriptMissing;
  uint32_t uid = 0;
  double seconds = 0;
  Text templ, name;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("UDww"), &uid, &seconds, &templ, &name) < 0)
    return kScriptBadArguments;
  PlaylistItemInfo entry;
  const int found = EntryOf(context, Of(helper), uid, name, u"Unable to form title/time seek string - ", &entry);
  if (found != kOk) return found;
  // One expansion takes one record pointer, so status and time are put together in a single
  // structure for kTitleTimeSet.
  TitleTimeInfo info;
  info.status = Helper::StatusOfEntry(entry);
  info.time = {seconds, kTimeClassElapsed, static_cast<int32_t>(DurationType::kVerified)};
  return ExpandResult(context, Of(helper).TemplateOf(Helper::kTitleTimeSeek, templ, Turn::kHeld),
                      TitleFormat::kTitleTimeSet, &info, u"Unable to form title/time seek string - format invalid",
                      kScriptMarkOutside);
}

int GetInfoString(ScriptCallContext* context) {
  QorPtr<IPlayerHelper> helper = Called(context);
  if (!helper) return kScriptMissing;
  Text templ, name;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("ww"), &templ, &name) < 0) return kScriptBadArguments;
  QorPtr<IMediaCore> core = Of(helper).Core();
  if (!core) return kScriptMissing;
  if (name.IsEmpty()) name = Text(W(kDefaultName));
  // Chosen before the pause below, because Turn::kHeld reads the script variable on the promise
  // that this thread holds the executor.
  const Text chosen = Of(helper).TemplateOf(Helper::kInfo, templ, Turn::kHeld);
  IPlayer* found = nullptr;
  Text out;
  bool valid = false;
  int rc = kOk;
  {
    // The info set asks the player's chain for its properties.
    ScriptExecutorPause pause(context->engine);
    // Lookup, expansion and the release of the player all happen inside the pause, as the player
    // is declared after it in the same block.
    rc = core->GetPlayerManager()->Find(name, &found);
    QorPtr<IPlayer> player(found);
    if (rc >= 0 && player) valid = TitleFormat::Expand(chosen, TitleFormat::kInfoSet, player.Get(), &out);
  }
  // The player may already be gone here, so found is only compared with null and not used.
  if (rc < 0 || !found) return Reported(context, u"Unable to form info string - ", rc < 0 ? rc : kErrNotFound);
  if (!valid) return Reported(context, u"Unable to form info string - format invalid");
  core_script::SetResult(context, out, kScriptMarkOutside);
  return kOk;
}

}  // namespace

// The count is repeated in the header's declaration, so a new method means changing both. Each row
// pairs the name scripts call with its help key and its function.
const core_script::Method kMethods[8] = {
    {u"GetTitleString", u"/zimbrel/help/player/GetTitleString", &GetTitleString},
    {u"GetTimeString", u"/zimbrel/help/player/GetTimeString", &GetTimeString},
    {u"GetTrackString", u"/zimbrel/help/player/GetTrackString", &GetTrackString},
    {u"GetTotalTimeString", u"/zimbrel/help/player/GetTotalTimeString", &GetTotalTimeString},
    {u"GetTimeSeekString", u"/zimbrel/help/player/GetTimeSeekString", &GetTimeSeekString},
    {u"GetTitleSeekString", u"/zimbrel/help/player/GetTitleSeekString", &GetTitleSeekString},
    {u"GetTitleTimeSeekString", u"/zimbrel/help/player/GetTitleTimeSeekString", &GetTitleTimeSeekString},
    {u"GetInfoString", u"/zimbrel/help/player/GetInfoString", &GetInfoString},
};

}  // namespace player_helper_script
