/*
 * Holds one format template per kind as a variable on the script object "player" and formats
 * player, playlist and time records with them for the host. Build makes the parts, Init attaches
 * the script object and fills the variables from the preferences, and Stop writes them back and
 * lets the core go. Script methods and host methods meet in TemplateOf, which prefers the caller's
 * template, then the variable, then the built-in default. The core pointer is guarded by m_lock,
 * the variables' values by the script engine's executor.
 */
#include "core/scriptobjects/PlayerHelperScriptObject.h"

#include "core/mediacore/IMediaCore.h"
#include "core/scriptobjects/PlayerHelperMethods.h"
#include "core/scriptobjects/ScriptMethods.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace {

using Text = TString<unsigned short>;
using Kind = PlayerHelperScriptObject::Kind;
using Turn = PlayerHelperScriptObject::Turn;

// Init opens this section on m_prefs, and Stop writes its keys without opening it again.
constexpr char16_t kSection[] = u"PlayerHelper";

// A template's key and variable, in the order Init reads them.
struct KindNames {
  // Names the stored value in the preferences.
  const char16_t* key;
  // Names the child of the script object that scripts read and change.
  const char16_t* variable;
};
// Indexed by Kind, so the rows must keep the enum's order; two swapped rows would load one kind's
// format into another's variable.
constexpr KindNames kNames[PlayerHelperScriptObject::kKinds] = {
    {u"TitleFormat", u"DefaultTitleFormat"},
    {u"TimeFormat", u"DefaultTimeFormat"},
    {u"TotalTimeFormat", u"DefaultTotalTimeFormat"},
    {u"TrackFormat", u"DefaultTrackFormat"},
    {u"TimeSeekFormat", u"DefaultTimeSeekFormat"},
    {u"TitleSeekFormat", u"DefaultTitleSeekFormat"},
    {u"TitleTimeSeekFormat", u"DefaultTitleTimeSeekFormat"},
    {u"InfoFormat", u"DefaultInfoFormat"},
};

// The script engine's executor for the length of a read of script values,
// which scripts change on the threads they run on. A thread inside a script
// holds it already (it is left and taken again at once, as a native call
// may); any other thread takes it.
class ExecutorTurn {
 public:
  // SuspendExecutor gives back how many holds the thread had. A thread with 2 gets 2 back and
  // keeps them afterwards; one with 0 takes a single hold, which the destructor returns. With
  // Turn::kHeld or no engine, m_engine stays null and nothing is touched.
  ExecutorTurn(IScriptEngine* engine, Turn turn) : m_engine(turn == Turn::kTake ? engine : nullptr) {
    if (!m_engine) return;
    m_held = m_engine->SuspendExecutor();
    m_engine->ResumeExecutor(m_held > 0 ? m_held : 1);
  }
  ~ExecutorTurn() {
    // Only a hold taken here is given up. When m_held is above 0 the holds belong to the script
    // running on this thread.
    if (m_engine && m_held == 0) m_engine->SuspendExecutor();
  }
  ExecutorTurn(const ExecutorTurn&) = delete;
  ExecutorTurn& operator=(const ExecutorTurn&) = delete;

 private:
  IScriptEngine* m_engine;
  int m_held = 0;
};

// A failed expansion leaves empty text rather than whatever was written before the failure. Host
// callers therefore get no error, unlike scripts, whose methods report the invalid format.
Text* ExpandInto(Text* out, const Text& templ, const TitleFormat::VariableSet& set, const void* record) {
  if (!TitleFormat::Expand(templ, set, record, out)) *out = Text();
  return out;
}

TimeInfo SeekTime(double seconds) {
  return {seconds, kTimeClassElapsed, static_cast<int32_t>(DurationType::kVerified)};
}

}  // namespace

// The last resort when neither the caller nor the variable supplies a template, and the value Init
// starts from. The seek kinds begin with an arrow, as they show a target position.
const char* PlayerHelperScriptObject::DefaultTemplate(Kind kind) {
  switch (kind) {
    case kTitle:
      return "%(Method): %?(title){\t%?(artist){%(artist) / %(title)}{%(title)}\t}{%(name)}";
    case kTime:
      return "%(ClassChar)%(02Hours):%(02%Minutes):%(02%Seconds).%(02Milli)";
    case kTotalTime:
      return "%?(Known){%?(Infinite){infinite}{ %?(Estimate){~}%?(Days){%(Days) day%?(MultipleDays){s}, "
             "%(%Hours):%(02%Minutes)}{%?(Hours){%(Hours):%(02%Minutes):%(02%Seconds)}{%(Minutes):%(02%Seconds)}} "
             "}}{unknown}";
    case kTrack:
      // A width for FormatTrackNumber, not a template for Expand.
      return "03";
    case kTimeSeek:
      return " -> %?(Known){%?(Infinite){?}{ %?(Estimate){~}%?(Days){%(Days) day%?(MultipleDays){s}, "
             "%(%Hours):%(02%Minutes)}{%?(Hours){%(Hours):%(02%Minutes):%(02%Seconds)}{%(Minutes):%(02%Seconds)}} "
             "}}{unknown}";
    case kTitleSeek:
      return " -> %?(title){\t%?(artist){%(artist) / %(title)}{%(title)}\t}{%(name)}";
    case kTitleTimeSeek:
      return " -> %?(title){\t%?(artist){%(artist) / %(title)}{%(title)}\t}{%(name)} (%?(Known){%?(Infinite){?}{ "
             "%?(Estimate){~}%?(Days){%(Days) day%?(MultipleDays){s}, "
             "%(%Hours):%(02%Minutes)}{%?(Hours){%(Hours):%(02%Minutes):%(02%Seconds)}{%(Minutes):%(02%Seconds)}} "
             "}}{unknown})";
    case kInfo:
      return "%(format) - %(samplerate) %(channels), %(bitrate)";
    // The number of kinds, not a kind itself; it falls through to the empty text.
    case kKinds:
      break;
  }
  return "";
}

// There is no range check here or in VariableName: kind has to be below kKinds, the number of rows
// in the table.
const char16_t* PlayerHelperScriptObject::PreferenceKey(Kind kind) { return kNames[kind].key; }
const char16_t* PlayerHelperScriptObject::VariableName(Kind kind) { return kNames[kind].variable; }

PlayerHelperScriptObject::~PlayerHelperScriptObject() {
  // The script object goes with the extensions before the parts it reads.
  ReleaseExtensions();
  // Still set only if Init was given a core and Stop has not run since.
  if (m_core) m_core->Release();
  if (m_engine) m_engine->Release();
  if (m_prefs) m_prefs->Release();
}

// Each module is asked for on its own. Without the markup module there is no script object and
// Init answers kErrLibraryMissing, yet the host's string methods still work from the caller's
// templates and the defaults.
void PlayerHelperScriptObject::Build() {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr) == kOk)
    m_prefs = static_cast<IPrefs*>(made);
  // Cleared so that the preferences pointer cannot be mistaken for the engine if the next call
  // leaves it unset.
  made = nullptr;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, &made, nullptr) != kOk || !made) return;
  m_engine = static_cast<IScriptEngine*>(made);
  m_script =
      core_script::MakeScriptObject(this, {u"player", u"Script Player Helper Object"}, player_helper_script::kMethods);
}

void* PlayerHelperScriptObject::GetInterface(const Guid& iid) {
  return iid == IID_PlayerHelperScriptHost ? static_cast<IPlayerHelper*>(this) : nullptr;
}

// The preferences are required but the core may be null; script calls that need a player or
// playlist then answer kScriptMissing.
int PlayerHelperScriptObject::Init(IMediaCore* core, IPrefs* prefs) {
  if (!prefs) return kErrInvalidParameter;
  if (!m_script || !m_prefs) return kErrLibraryMissing;
  m_script->Attach(nullptr);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The new core is counted before the old one is released, so a second Init with the same core
    // cannot drop its last count in between.
    if (core) core->AddRef();
    if (m_core) m_core->Release();
    m_core = core;
    m_initialized = true;
  }
  m_prefs->CopyFrom(prefs);
  // If the section cannot be opened, Init carries on and each variable gets its default.
  const int opened = m_prefs->OpenSection(W(kSection), true);
  for (int kind = 0; kind < kKinds; ++kind) {
    Text text;
    // The default goes in first and GetStringW's answer is not tested, so a key that leaves the
    // text alone keeps the default.
    text.AssignA(DefaultTemplate(Kind(kind)));
    if (opened >= 0) m_prefs->GetStringW(W(kNames[kind].key), text);
    // An early return leaves m_initialized set, so Stop can still detach the object and save the
    // variables made so far.
    if (!WriteVariable(Kind(kind), text)) return kErrOutOfMemory;
  }
  return kOk;
}

int PlayerHelperScriptObject::Stop() {
  IMediaCore* core = nullptr;
  {
    // The core is only taken out of the member here and released at the end, so its Release does
    // not run under m_lock. A second Stop finds m_initialized false and answers
    // kErrNotInitialized.
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_initialized) return kErrNotInitialized;
    m_initialized = false;
    core = m_core;
    m_core = nullptr;
  }
  int answer = kOk;
  for (int kind = 0; kind < kKinds; ++kind) {
    Text text;
    // A variable that is missing or no longer a scalar is skipped, and its stored preference stays
    // as it was.
    if (!ReadVariable(Kind(kind), Turn::kTake, &text)) continue;
    const int written = m_prefs->SetStringW(W(kNames[kind].key), text);
    // The first failure becomes the answer, but the remaining templates are still written.
    if (written < 0 && answer == kOk) answer = written;
  }
  m_script->Detach(nullptr);
  if (core) core->Release();
  return answer;
}

// Counting under the lock keeps Stop on another thread from releasing the core between the read
// and the AddRef. A null core gives an empty pointer.
QorPtr<IMediaCore> PlayerHelperScriptObject::Core() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_core) m_core->AddRef();
  return QorPtr<IMediaCore>(m_core);
}

bool PlayerHelperScriptObject::ReadVariable(Kind kind, Turn turn, Text* out) {
  if (!m_script) return false;
  IScriptObject* found = nullptr;
  m_script->FindChild(Text(W(kNames[kind].variable)), &found);
  QorPtr<IScriptObject> variable(found);
  IScriptData* data = core_script::DataOf(variable.Get());
  if (!data) return false;
  // Held across the type test and the read, so a script on another thread cannot change the value
  // between them.
  ExecutorTurn held(m_engine, turn);
  if (!data->IsScalar()) return false;
  data->GetText(*out);
  return true;
}

// Creates the variable the first time and reuses it on a later Init, so scripts keep the same
// object.
bool PlayerHelperScriptObject::WriteVariable(Kind kind, const Text& text) {
  const Text name(W(kNames[kind].variable));
  IScriptObject* found = nullptr;
  m_script->FindChild(name, &found);
  QorPtr<IScriptObject> variable(found);
  IScriptData* data = core_script::DataOf(variable.Get());
  if (!data) {
    void* made = nullptr;
    if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptDataObject, &made, nullptr) != kOk || !made)
      return false;
    variable = QorPtr<IScriptObject>(static_cast<IScriptObject*>(made));
    // Named before it is added, since ReadVariable later finds the child by this name.
    variable->SetName(name);
    auto* container = static_cast<IScriptContainer*>(m_script->QueryScriptInterface(IID_ScriptContainer));
    if (!container || !container->AddChild(variable.Get())) return false;
    data = core_script::DataOf(variable.Get());
  }
  ExecutorTurn held(m_engine, Turn::kTake);
  return data && data->SetText(text);
}

// Only a missing or non-scalar variable leads to the default. If a script sets DefaultTitleFormat
// to empty text, that empty template is used.
PlayerHelperScriptObject::Text PlayerHelperScriptObject::TemplateOf(Kind kind, const Text& templ, Turn turn) {
  if (!templ.IsEmpty()) return templ;
  Text text;
  if (ReadVariable(kind, turn, &text)) return text;
  text.AssignA(DefaultTemplate(kind));
  return text;
}

// When neither of the two low state bits is set, the seconds are 0 in each mode. Modes 1 and 2
// also need a known duration: 180 at stream time 175 gives 5 remaining and 180 in total.
TimeInfo PlayerHelperScriptObject::TimeOfStatus(const PlayerStatus& status, int32_t mode, bool clampRemaining) {
  TimeInfo time;
  const bool playing = (status.state & 3) != 0;
  const bool known = status.info.Has(kItemHasDuration);
  switch (mode) {
    case 1:
      time.seconds = playing && known ? status.info.duration - status.streamTime : 0.0;
      time.classChar = kTimeClassRemaining;
      // Returns ahead of the common clamp below, so that a script can get the negative value.
      if (time.seconds < 0 && !clampRemaining) return time;
      break;
    case 2:
      time.seconds = playing && known ? status.info.duration : 0.0;
      time.classChar = kTimeClassTotal;
      break;
    default:
      time.seconds = playing ? status.streamTime : 0.0;
      time.classChar = kTimeClassElapsed;
      break;
  }
  if (time.seconds < 0) time.seconds = 0;
  return time;
}

// Presents a playlist entry as a playing player's status, so the title set can read it. The stream
// time keeps its initial value.
PlayerStatus PlayerHelperScriptObject::StatusOfEntry(const PlaylistItemInfo& entry) {
  PlayerStatus status;
  status.info = entry;
  status.state = kChainPlaying;
  status.uid = entry.uid;
  return status;
}

// The host's methods pass Turn::kTake because, unlike script methods, they may run on a thread
// that holds no executor.
Text* PlayerHelperScriptObject::GetTitleString(Text* out, const Text& templ, const PlayerStatus& status) {
  return ExpandInto(out, TemplateOf(kTitle, templ, Turn::kTake), TitleFormat::kTitleSet, &status);
}

// Clamps the remaining time, so a stream that runs past its stated duration shows 0 and not a
// negative time.
Text* PlayerHelperScriptObject::GetTimeString(Text* out, const Text& templ, int32_t mode, const PlayerStatus& status) {
  const TimeInfo time = TimeOfStatus(status, mode, true);
  return ExpandInto(out, TemplateOf(kTime, templ, Turn::kTake), TitleFormat::kTimeSet, &time);
}

// The caller supplies the duration type here, where the seek strings fix it to kVerified.
Text* PlayerHelperScriptObject::GetTotalTimeString(Text* out, const Text& templ, double seconds, int32_t durationType) {
  const TimeInfo time{seconds, kTimeClassTotal, durationType};
  return ExpandInto(out, TemplateOf(kTotalTime, templ, Turn::kTake), TitleFormat::kTimeSet, &time);
}

Text* PlayerHelperScriptObject::GetTrackString(Text* out, const Text& width, const PlayerStatus& status) {
  *out = TitleFormat::FormatTrackNumber(TemplateOf(kTrack, width, Turn::kTake), status);
  return out;
}

Text* PlayerHelperScriptObject::GetTimeSeekString(Text* out, const Text& templ, double seconds) {
  const TimeInfo time = SeekTime(seconds);
  return ExpandInto(out, TemplateOf(kTimeSeek, templ, Turn::kTake), TitleFormat::kTimeSet, &time);
}

Text* PlayerHelperScriptObject::GetTitleSeekString(Text* out, const Text& templ, const PlaylistItemInfo& entry) {
  const PlayerStatus status = StatusOfEntry(entry);
  return ExpandInto(out, TemplateOf(kTitleSeek, templ, Turn::kTake), TitleFormat::kTitleSet, &status);
}

// The record is built on the stack and only needs to last for the expansion.
Text* PlayerHelperScriptObject::GetTitleTimeSeekString(Text* out, const Text& templ, const PlaylistItemInfo& entry,
                                                       double seconds) {
  TitleTimeInfo info;
  info.status = StatusOfEntry(entry);
  info.time = SeekTime(seconds);
  return ExpandInto(out, TemplateOf(kTitleTimeSeek, templ, Turn::kTake), TitleFormat::kTitleTimeSet, &info);
}

// The player itself is the record, and the caller must keep it alive during the call. An executor
// hold taken to read the template has ended before Expand asks the player for its properties.
Text* PlayerHelperScriptObject::GetInfoString(Text* out, const Text& templ, IPlayer* player) {
  return ExpandInto(out, TemplateOf(kInfo, templ, Turn::kTake), TitleFormat::kInfoSet, player);
}
