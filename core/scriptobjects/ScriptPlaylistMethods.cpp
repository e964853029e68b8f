/*
 * Turns script calls on a playlist into calls of IPlaylist and writes the answers back as text or
 * nested script values. A method resolves its object, reads its arguments into local variables,
 * runs the playlist call through Paused, and only then fills the result. That order matters
 * because script values are touched while the executor is held, and the playlist works while it is
 * not. Simple, Answer, Walk, WithToken, SongAt, Quiet and Truth hold the steps that several
 * methods share, and the table at the end binds the script names to the functions.
 */
#include "core/scriptobjects/ScriptPlaylistMethods.h"

#include "core/playlist/IPlaylist.h"
#include "core/scriptobjects/ScriptPlaylistObject.h"
#include "core/scriptobjects/ScriptValueForms.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptCallbackList.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace script_playlist {

namespace {

using core_script::AppendText;
using core_script::kScriptMissing;
using core_script::Text;

// The object a call was made on; its playlist is counted for the call.
class Called : public core_script::CalledExtension<ScriptPlaylistObject> {
 public:
  using CalledExtension::CalledExtension;
  IPlaylist* Playlist() const { return Object().Playlist(); }
};

// f(playlist) with the script executor left: the playlist's calls take its
// lock, which other threads hold while they wait for the executor.
template <class F>
auto Paused(const ScriptCallContext* context, IPlaylist* playlist, F f) {
  // The pause lasts until f has returned and its value is built, then the executor is taken again.
  // So f must not touch script values: callers pass it locals by reference, which is sound because
  // f has finished before Paused returns.
  ScriptExecutorPause pause(context->engine);
  return f(playlist);
}

// The answer of a playlist call: the result text, or a report.
int Answer(const ScriptCallContext* context, int code, const Text& result) {
  // Only negative codes are errors. Zero and positive values count as success, which lets GetCount
  // and GetUIDIndex pass their number as the code.
  if (code < 0) return core_script::ReportedError(context, code);
  core_script::SetResult(context, result);
  return kOk;
}
int Answer(const ScriptCallContext* context, int code, const char16_t* result) {
  return Answer(context, code, Text(W(result)));
}

// A call without arguments whose answer is the result text.
template <class Call>
int Simple(ScriptCallContext* context, Call call, const char16_t* result) {
  // The argument check comes before the call, so a script that passes a stray argument to
  // RemoveAll gets an error and the playlist stays as it was.
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  return Answer(context, Paused(context, called.Playlist(), call), result);
}

// Case is ignored, so "Top", "TOP" and "top" are the same word to the methods that compare
// keywords.
bool Is(const Text& text, const char* word) { return CompareTextWithA(text, word, TextCase::Ignore) == 0; }

// A position: "top" (before the first entry), "bottom" (after the last) or
// the UID after which entries go; false for anything else.
bool ReadPosition(IScriptObject* value, PlaylistUID* out) {
  // The two words are tried before the number, so a script can name either end without knowing a
  // UID. For example "bottom" gives kAfterLast, while "17" matches neither word and is read as UID
  // 17.
  Text text;
  if (!ScriptValue::ReadScalarText(value, text)) return false;
  if (Is(text, "top")) {
    *out = kBeforeFirst;
    return true;
  }
  if (Is(text, "bottom")) {
    *out = kAfterLast;
    return true;
  }
  return core_script::ReadUid(value, out);
}

IScriptObject* ArgumentObject(const ScriptCallContext* context, int index) {
  // Null when there is no such argument, so that optional positions can be asked for without a
  // separate count test here.
  IScriptData* argument = core_script::Argument(context, index);
  return argument ? argument->GetScriptObject() : nullptr;
}

// An array of UIDs as new unnamed elements of value.
void AppendUids(IScriptData* value, const PlaylistUIDList& uids) {
  for (PlaylistUID uid : uids) AppendText(value, nullptr, core_script::UidText(uid));
}

// The first argument is one URL or an array whose elements are URLs or arrays of item fields; the
// optional second is the position. The items are collected in full before the playlist is called,
// so a bad element or position adds nothing at all. For example, an array of two URLs with the
// position "top" makes two items and one AddItems call with kBeforeFirst, and the result lists the
// UIDs the playlist filled in.
int AddItem(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  const int count = core_script::ArgumentCount(context);
  // Checked first because the first argument is used below without another test.
  if (count < 1 || count > 2) return kScriptBadArguments;
  PlaylistItemInfoList items;
  IScriptData* entries = core_script::Argument(context, 0);
  // Used for both a lone URL and a URL inside an array; false means the list could not grow, not
  // that the URL was bad. The URL text itself is not checked here.
  auto addUrl = [&](IScriptData* value) {
    Text url;
    value->GetText(url);
    PlaylistItemInfo* item = items.AppendNew();
    if (item) item->SetUrl(url);
    return item != nullptr;
  };
  if (!entries->IsArray()) {
    if (!addUrl(entries)) return kScriptMissing;
  } else {
    for (int i = 0; i < entries->GetCount(); ++i) {
      IScriptData* element = core_script::DataOf(entries->GetElement(i));
      if (!element) return kScriptBadArguments;
      // A plain element is taken as a URL; a nested array describes one item by its fields, so the
      // two kinds can be mixed in one call.
      if (!element->IsArray()) {
        if (!addUrl(element)) return kScriptMissing;
        continue;
      }
      PlaylistItemInfo* item = items.AppendNew();
      if (!item) return kScriptMissing;
      core_script::ItemInfoFromScript(element, item);
    }
  }
  // Without a second argument the new items go after the last entry.
  PlaylistUID after = kAfterLast;
  if (count == 2 && !ReadPosition(ArgumentObject(context, 1), &after)) return kScriptBadArguments;
  PlaylistUIDList uids;
  const int rc = Paused(context, called.Playlist(), [&](IPlaylist* p) { return p->AddItems(items, after, &uids); });
  if (rc < 0) return core_script::ReportedError(context, rc);
  // The result is looked up only now, after the playlist has changed. A missing result value
  // therefore ends in kScriptMissing although the items were added.
  IScriptData* result = core_script::DataOf(context->result);
  if (!result) return kScriptMissing;
  AppendUids(result, uids);
  return kOk;
}

// The UIDs of the first argument; false when one is no number.
bool FirstArgumentUids(const ScriptCallContext* context, PlaylistUIDList* uids) {
  // One UID and an array of UIDs both end up as a list, so the callers need a single path;
  // GetUIDInfo alone looks at the argument's form again to shape its result.
  return core_script::ReadUids(ArgumentObject(context, 0), uids);
}

int RemoveItem(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  PlaylistUIDList uids;
  // The count is tested first, and the short circuit keeps the argument from being read when the
  // count is wrong.
  if (core_script::ArgumentCount(context) != 1 || !FirstArgumentUids(context, &uids)) return kScriptBadArguments;
  return Answer(context, Paused(context, called.Playlist(), [&](IPlaylist* p) { return p->RemoveItems(uids); }),
                u"removed");
}

int MoveItem(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  PlaylistUIDList uids;
  PlaylistUID after = kAfterLast;
  // Both arguments are required here, unlike AddItem, so the preset kAfterLast is replaced by what
  // ReadPosition finds before MoveItems sees it.
  if (core_script::ArgumentCount(context) != 2 || !FirstArgumentUids(context, &uids) ||
      !ReadPosition(ArgumentObject(context, 1), &after))
    return kScriptBadArguments;
  return Answer(context, Paused(context, called.Playlist(), [&](IPlaylist* p) { return p->MoveItems(uids, after); }),
                u"moved");
}

int RemoveAll(ScriptCallContext* context) {
  return Simple(
      context, [](IPlaylist* p) { return p->RemoveAll(); }, u"removed");
}

int Reshuffle(ScriptCallContext* context) {
  return Simple(
      context, [](IPlaylist* p) { return p->Reshuffle(); }, u"reshuffled");
}

int RandomizeList(ScriptCallContext* context) {
  return Simple(
      context, [](IPlaylist* p) { return p->RandomizeList(); }, u"randomized");
}

int Reverse(ScriptCallContext* context) {
  return Simple(
      context, [](IPlaylist* p) { return p->Reverse(); }, u"reversed");
}

// GetFirstUID (step 0), GetNextUID (1) and GetPrevUID (-1): the order flag
// true is the list order.
int Walk(ScriptCallContext* context, int step) {
  Called called(context);
  if (!called) return kScriptMissing;
  PlaylistUID from = kNoUID, uid = kNoUID;
  bool listOrder = true;
  // The flag is optional and keeps its preset true when left out. With step 0 there is no starting
  // entry, so the format has no UID; the other two steps require one.
  const int given = step == 0 ? UnpackScriptArguments(context, ZB_SCRIPT_ARGS("b"), &listOrder)
                              : UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Ub"), &from, &listOrder);
  if (given < 0) return kScriptBadArguments;
  const int rc = Paused(context, called.Playlist(), [&](IPlaylist* p) {
    // The playlist's own flag has the opposite sense, hence the negation in all three calls. A
    // script that passes false to GetNextUID makes the playlist receive true and gets the next
    // entry in shuffle order.
    if (step == 0) return p->GetFirstUID(&uid, !listOrder);
    return step > 0 ? p->GetNextUID(from, &uid, !listOrder) : p->GetPrevUID(from, &uid, !listOrder);
  });
  // The text is built from uid even when rc is an error, but Answer then drops it and reports the
  // code.
  return Answer(context, rc, core_script::UidText(uid));
}

int GetFirstUID(ScriptCallContext* context) { return Walk(context, 0); }
int GetNextUID(ScriptCallContext* context) { return Walk(context, 1); }
int GetPrevUID(ScriptCallContext* context) { return Walk(context, -1); }

int Sort(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  // The direction keeps this preset when the script gives only a key.
  Text key, direction(W(u"forwards"));
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Ww"), &key, &direction) < 0) return kScriptBadArguments;
  // Any key other than the two known words is taken as the name of a token, and the key is handed
  // on in every case. Sort("Album", "reverse") becomes kSortByToken, descending, with the key
  // "Album", while "ARTIST" selects kSortByArtist.
  const int32_t kind = Is(key, "title") ? kSortByTitle : Is(key, "artist") ? kSortByArtist : kSortByToken;
  bool ascending = true;
  if (Is(direction, "reverse")) {
    ascending = false;
  } else if (!Is(direction, "forwards")) {
    // The message starts with the word as given, for example "sideways -- unknown sort direction".
    // Returning kScriptReported goes with a text that has already been delivered through Report.
    Text message(direction);
    message += W(u" -- unknown sort direction");
    core_script::Report(context, message);
    return kScriptReported;
  }
  return Answer(context,
                Paused(context, called.Playlist(), [&](IPlaylist* p) { return p->Sort(kind, ascending, key); }),
                u"sorted");
}

int Lock(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  int32_t token = 0;
  const int rc = Paused(context, called.Playlist(), [&](IPlaylist* p) { return p->Lock(&token); });
  // The signed token travels through script as an unsigned number, and WithToken casts it back. A
  // token of -2 would go out as 4294967294 and return as -2, so both casts have to stay a matching
  // pair.
  return Answer(context, rc, core_script::UidText(static_cast<uint32_t>(token)));
}

// Unlock and UpdateLock: the token as given, unchecked.
template <class Call>
int WithToken(ScriptCallContext* context, Call call, const char16_t* result) {
  Called called(context);
  if (!called) return kScriptMissing;
  uint32_t token = 0;
  // The token is required. Whether it is the one that holds the lock is for the playlist to
  // decide, and its refusal comes back as a negative code through Answer.
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("U"), &token) < 0) return kScriptBadArguments;
  return Answer(context,
                Paused(context, called.Playlist(), [&](IPlaylist* p) { return call(p, static_cast<int32_t>(token)); }),
                result);
}

int Unlock(ScriptCallContext* context) {
  return WithToken(
      context, [](IPlaylist* p, int32_t token) { return p->Unlock(token); }, u"unlocked");
}

int UpdateLock(ScriptCallContext* context) {
  return WithToken(
      context, [](IPlaylist* p, int32_t token) { return p->UpdateLock(token); }, u"updated");
}

int GetCurrentVersion(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  // The return value is the version itself and not an error code, so there is nothing to report
  // and Answer is not used.
  const uint32_t version = Paused(context, called.Playlist(), [](IPlaylist* p) { return p->GetCurrentVersion(); });
  core_script::SetResult(context, core_script::IntText(static_cast<int32_t>(version)));
  return kOk;
}

int GetCurrentList(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  PlaylistUIDList uids;
  uint32_t version = 0;
  // The list and its version come from one call. Asking for them separately would let another
  // thread change the playlist in between, and the version would no longer describe the list.
  const int rc = Paused(context, called.Playlist(), [&](IPlaylist* p) { return p->GetCurrentList(&uids, &version); });
  if (rc < 0) return core_script::ReportedError(context, rc);
  IScriptData* result = core_script::DataOf(context->result);
  if (!result) return kScriptMissing;
  // The result has two named parts: "ids", holding one unnamed element per UID in the playlist's
  // order, and "version". An empty playlist still gets its "ids" element.
  AppendUids(core_script::AppendValue(result, u"ids"), uids);
  AppendText(result, u"version", core_script::UnsignedText(version));
  return kOk;
}

int GetChangeList(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  uint32_t since = 0;
  // The version to compare with is required; GetCurrentList and this method both return a
  // "version" that a script can keep for its next call.
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("U"), &since) < 0) return kScriptBadArguments;
  PlaylistUIDList uids;
  bool orderChanged = false;
  uint32_t version = 0;
  const int rc = Paused(context, called.Playlist(),
                        [&](IPlaylist* p) { return p->GetChangeList(&uids, &orderChanged, since, &version); });
  if (rc < 0) return core_script::ReportedError(context, rc);
  IScriptData* result = core_script::DataOf(context->result);
  if (!result) return kScriptMissing;
  // Same layout as GetCurrentList with "order_changed" added, so a script can read the common
  // parts of both results in the same way.
  AppendUids(core_script::AppendValue(result, u"ids"), uids);
  AppendText(result, u"version", core_script::UnsignedText(version));
  AppendText(result, u"order_changed", Text(W(core_script::TruthText(orderChanged))));
  return kOk;
}

int GetCount(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  const int32_t count = Paused(context, called.Playlist(), [](IPlaylist* p) { return p->GetCount(); });
  // The count serves as both code and answer: 12 gives "12" and 0 gives "0", while a negative
  // value is reported as an error before the cast to unsigned could show.
  return Answer(context, count, core_script::UnsignedText(static_cast<uint32_t>(count)));
}

int GetUIDIndex(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  PlaylistUID uid = kNoUID;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("U"), &uid) < 0) return kScriptBadArguments;
  const int index = Paused(context, called.Playlist(), [&](IPlaylist* p) { return p->GetUIDIndex(uid); });
  // The index doubles as the code, as in GetCount. Index 0 is a valid answer, and any negative
  // value becomes a reported error instead of an empty result.
  return Answer(context, index, core_script::IntText(index));
}

int GetUIDAtIndex(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  uint32_t index = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("U"), &index) < 0) return kScriptBadArguments;
  PlaylistUID uid = kNoUID;
  const int rc = Paused(context, called.Playlist(),
                        [&](IPlaylist* p) { return p->GetUIDAtIndex(static_cast<int32_t>(index), &uid); });
  // Tested before Answer, which would report it as an error. Scripts can thus step through the
  // indexes until the result is empty.
  if (rc == kErrNotFound) return kOk;  // beyond the end
  return Answer(context, rc, core_script::UidText(uid));
}

int GetUIDForURL(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  Text url;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &url) < 0) return kScriptBadArguments;
  PlaylistUID uid = kNoUID;
  const int rc = Paused(context, called.Playlist(), [&](IPlaylist* p) { return p->GetUIDForURL(url, &uid); });
  // An unknown URL is an ordinary answer and leaves the result empty; other failures are reported
  // with this method's own prefix.
  if (rc == kErrNotFound) return kOk;
  if (rc < 0) return core_script::Reported(context, u"Playlist::GetUIDForURL failed - ", rc);
  core_script::SetResult(context, core_script::UidText(uid));
  return kOk;
}

int GetTotalPlayTime(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  double seconds = 0;
  int32_t type = 0;
  const int rc = Paused(context, called.Playlist(), [&](IPlaylist* p) { return p->GetTotalPlayTime(&seconds, &type); });
  // Success fills two named values, "time" and "type"; on failure nothing is written to the
  // result, so a script never sees half of the pair.
  if (rc < 0) return core_script::Reported(context, u"Unable to get total play time - ", rc);
  IScriptData* result = core_script::DataOf(context->result);
  if (!result) return kScriptMissing;
  AppendText(result, u"time", core_script::RealText(seconds));
  AppendText(result, u"type", Text(W(core_script::DurationTypeName(static_cast<uint32_t>(type)))));
  return kOk;
}

// GetSongAtTime (seconds) and GetSongAtPercent (a share of the total).
int SongAt(ScriptCallContext* context, bool fraction, const char16_t* failure) {
  Called called(context);
  if (!called) return kScriptMissing;
  double at = 0;
  // The number is required and is passed on without a range check; the playlist judges it, and
  // fraction tells it whether to read it as seconds or as a share.
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("D"), &at) < 0) return kScriptBadArguments;
  PlaylistUID uid = kNoUID;
  double offset = 0;
  PlaylistItemInfo info;
  // Both lookups run under one pause, and the second only when the first found an entry. rc is
  // therefore the first failure, or the outcome of GetUIDInfo, and one prefix covers both.
  const int rc = Paused(context, called.Playlist(), [&](IPlaylist* p) {
    const int found = p->GetSongAtTime(at, fraction, &uid, &offset);
    return found < 0 ? found : p->GetUIDInfo(uid, &info);
  });
  if (rc < 0) return core_script::Reported(context, failure, rc);
  IScriptData* result = core_script::DataOf(context->result);
  if (!result) return kScriptMissing;
  core_script::ItemInfoToScript(info, result);
  // Added beside the item's own fields: the offset that GetSongAtTime returned along with the
  // entry.
  AppendText(result, u"subposition", core_script::RealText(offset));
  return kOk;
}

int GetSongAtTime(ScriptCallContext* context) { return SongAt(context, false, u"Unable to get song at time - "); }
int GetSongAtPercent(ScriptCallContext* context) { return SongAt(context, true, u"Unable to get song at percent - "); }

int GetUIDInfo(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  PlaylistUIDList uids;
  if (core_script::ArgumentCount(context) != 1 || !FirstArgumentUids(context, &uids)) return kScriptBadArguments;
  PlaylistItemInfoList infos;
  // The list is prepared with only the UIDs set, in the order given; GetUIDInfos then fills in the
  // same elements, so the results keep the order of the argument.
  for (PlaylistUID uid : uids) {
    PlaylistItemInfo* info = infos.AppendNew();
    if (!info) return kScriptMissing;
    info->uid = uid;
  }
  const int rc = Paused(context, called.Playlist(), [&](IPlaylist* p) { return p->GetUIDInfos(&infos); });
  // Every failure gets the same text, whatever the code was, led by the argument as the script
  // wrote it: for UID 17, "17 -- no such entry in playlist". The lookup is one call for all UIDs,
  // so a failure yields no partial result.
  if (rc < 0) {
    Text message;
    core_script::Argument(context, 0)->GetText(message);
    message += W(u" -- no such entry in playlist");
    core_script::Report(context, message);
    return kScriptReported;
  }
  IScriptData* result = core_script::DataOf(context->result);
  if (!result) return kScriptMissing;
  // The result takes the form of the argument. A single UID puts the fields straight into the
  // result, while an array gives one unnamed element per UID, even when it holds just one. Scripts
  // that always pass arrays can thus always loop.
  if (!core_script::ArgumentIsArray(context, 0)) {
    core_script::ItemInfoToScript(infos[0], result);
    return kOk;
  }
  for (const PlaylistItemInfo& info : infos)
    core_script::ItemInfoToScript(info, core_script::AppendValue(result, nullptr));
  return kOk;
}

int GetTokenList(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  TArray<TokenCount> tokens;
  const int rc = Paused(context, called.Playlist(), [&](IPlaylist* p) { return p->GetTokenList(&tokens); });
  if (rc < 0) return core_script::ReportedError(context, rc);
  IScriptData* result = core_script::DataOf(context->result);
  if (!result) return kScriptMissing;
  for (const TokenCount& token : tokens) {
    IScriptData* entry = core_script::AppendValue(result, nullptr);
    // The name carries the kScriptMarkOutside mark because it is text from the playlist's data;
    // the count is a number formatted here and goes without it.
    AppendText(entry, u"name", token.name, kScriptMarkOutside);
    AppendText(entry, u"count", core_script::UnsignedText(static_cast<uint32_t>(token.count)));
  }
  return kOk;
}

// Serves both RegisterCallback and UnregisterCallback, whose table entries differ in their last
// number, 1 and 0. When the object is not found a null list is passed, leaving that case to
// CallbackMethod. The playlist itself is not called, so there is no pause.
int Callback(ScriptCallContext* context) {
  Called called(context);
  return core_script::CallbackMethod(context, called ? &called.Object().Callbacks() : nullptr);
}

int SetIdleScan(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  Text type;
  bool start = true;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Wb"), &type, &start) < 0) return kScriptBadArguments;
  // "none" only clears start and leaves the kind at quick, overriding a true flag from the script.
  // SetIdleScan("none", true) calls the playlist with kIdleScanQuick and false, and
  // SetIdleScan("thorough") with kIdleScanThorough and true.
  int32_t kind = kIdleScanQuick;
  if (Is(type, "thorough")) {
    kind = kIdleScanThorough;
  } else if (Is(type, "none")) {
    start = false;
  } else if (!Is(type, "quick")) {
    return core_script::Reported(context, u"Valid idle scan types are 'none', 'quick' or 'thorough'.");
  }
  return Answer(context, Paused(context, called.Playlist(), [&](IPlaylist* p) { return p->SetIdleScan(kind, start); }),
                u"set");
}

// StartIdleScan and StopIdleScan: an empty result whatever the playlist
// answers.
template <class Call>
int Quiet(ScriptCallContext* context, Call call) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  // The answer is dropped on purpose, as scripts are promised an empty result; wrong arguments are
  // still refused above.
  Paused(context, called.Playlist(), call);
  return kOk;
}

int StartIdleScan(ScriptCallContext* context) {
  return Quiet(context, [](IPlaylist* p) { return p->StartIdleScan(); });
}
int StopIdleScan(ScriptCallContext* context) {
  return Quiet(context, [](IPlaylist* p) { return p->StopIdleScan(); });
}

template <class Call>
int Truth(ScriptCallContext* context, Call call) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  // The playlist call is an argument of SetResult and so finishes first, which means the executor
  // is held again when the result is written.
  core_script::SetResult(context, core_script::TruthText(Paused(context, called.Playlist(), call)));
  return kOk;
}

int CurrentlyIdleScanning(ScriptCallContext* context) {
  return Truth(context, [](IPlaylist* p) { return p->CurrentlyIdleScanning(); });
}
int IdleScanningIsActive(ScriptCallContext* context) {
  return Truth(context, [](IPlaylist* p) { return p->IdleScanningIsActive(); });
}

int Debug(ScriptCallContext* context) {
  return Simple(
      context, [](IPlaylist* p) { return p->Debug(); }, u"info dumped");
}

}  // namespace

// Uses one name for the script name, the end of the help path and the function: Sort gives
// u"Sort", u"/zimbrel/help/playlist/Sort" and &Sort. The empty u"" in front joins with the
// stringized name to make it a char16_t literal. Entries whose help text, function or last number
// differ are written out in the table.
#define ZB_PLAYLIST_METHOD(name) \
  { u"" #name, u"/zimbrel/help/playlist/" #name, &name }

// The extern declaration in the included header gives this const array external linkage; without
// it the table would be private to this file and registration could not link to it.
const core_script::Method kMethods[] = {
    ZB_PLAYLIST_METHOD(AddItem),
    ZB_PLAYLIST_METHOD(RemoveItem),
    ZB_PLAYLIST_METHOD(MoveItem),
    ZB_PLAYLIST_METHOD(RemoveAll),
    ZB_PLAYLIST_METHOD(GetFirstUID),
    ZB_PLAYLIST_METHOD(GetNextUID),
    ZB_PLAYLIST_METHOD(GetPrevUID),
    ZB_PLAYLIST_METHOD(Reshuffle),
    ZB_PLAYLIST_METHOD(Sort),
    {u"RandomizeList", u"/zimbrel/help/playlist/Randomize", &RandomizeList},
    ZB_PLAYLIST_METHOD(Reverse),
    ZB_PLAYLIST_METHOD(Lock),
    ZB_PLAYLIST_METHOD(Unlock),
    ZB_PLAYLIST_METHOD(UpdateLock),
    {u"GetCurrentVersion", u"/zimbrel/help/playlist/GetCurentVersion", &GetCurrentVersion},
    {u"GetCurrentList", u"/zimbrel/help/playlist/GetCurentList", &GetCurrentList},
    ZB_PLAYLIST_METHOD(GetChangeList),
    ZB_PLAYLIST_METHOD(GetCount),
    ZB_PLAYLIST_METHOD(GetUIDIndex),
    ZB_PLAYLIST_METHOD(GetUIDAtIndex),
    ZB_PLAYLIST_METHOD(GetUIDForURL),
    {u"GetTotalPlayTime", u"/zimbrel/help/playlist/GetTotalPlaylistTime", &GetTotalPlayTime},
    ZB_PLAYLIST_METHOD(GetSongAtTime),
    ZB_PLAYLIST_METHOD(GetSongAtPercent),
    ZB_PLAYLIST_METHOD(GetUIDInfo),
    ZB_PLAYLIST_METHOD(GetTokenList),
    {u"RegisterCallback", u"/zimbrel/help/playlist/RegisterCallback", &Callback, 1},
    {u"UnregisterCallback", u"/zimbrel/help/playlist/UnregisterCallback", &Callback, 0},
    ZB_PLAYLIST_METHOD(SetIdleScan),
    ZB_PLAYLIST_METHOD(StartIdleScan),
    ZB_PLAYLIST_METHOD(StopIdleScan),
    ZB_PLAYLIST_METHOD(CurrentlyIdleScanning),
    ZB_PLAYLIST_METHOD(IdleScanningIsActive),
    {u"Debug", u"Dumps out debug info into a file ('playlist.debug')", &Debug},
};
// Counted here because other files see the array without its size; a new entry is included by
// itself.
const int kMethodCount = static_cast<int>(sizeof(kMethods) / sizeof(kMethods[0]));

#undef ZB_PLAYLIST_METHOD

}  // namespace script_playlist
