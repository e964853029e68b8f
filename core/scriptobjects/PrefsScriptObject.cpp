/*
 * Gives scripts the preference store as the object "prefs". An item call unpacks its arguments,
 * has OpenItem check the path against the guarded lists and open the section on a new accessor,
 * then reads or writes and turns the store's code into the script's answer. The section calls do
 * the same check without an item. Nothing is kept between calls, so a section opened by one call
 * doesn't influence the next.
 */
#include "core/scriptobjects/PrefsScriptObject.h"

#include "core/scriptobjects/ScriptMethods.h"
#include "framework/IErrorStrings.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/TextCompare.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptObject.h"

namespace {

using core_script::kScriptMissing;
using core_script::Text;

// The store's answer that an Ensure kept the item there (IPrefs.h).
constexpr int kPrefsKeptPosition = 6;
// Together with the position above it identifies the "kept" code; ErrorCodeIs compares a code with
// that pair, so no numeric value is written here.
constexpr char kPrefsSet[] = "Preference System";

// Answers both a refused item and a section that doesn't open, so a script can't tell the two
// apart.
constexpr char16_t kNoBranch[] = u"preferences branch requested doesn't exist";
constexpr char16_t kNotSet[] = u"preferences could not be set - ";
constexpr char16_t kInvalidArray[] = u"preferences could not be set - invalid array";
constexpr char16_t kNoSection[] = u"unable to create section";
constexpr char16_t kNotSaved[] = u"unable to save preferences - ";

// The section scripts may not reach at all, and the items they may not
// reach: the proxy's settings hold a password; the others say where code
// and content come from.
constexpr char kGuardedSection[] = "proxy";
// The path is a bare pointer, so levels must equal the number of names in its array; IsGuarded
// indexes by it.
struct GuardedItem {
  const char* const* path;
  int levels;
  const char* item;
};
constexpr const char* kQuarn[] = {"zimbrel", "gui", "quarn"};
constexpr const char* kGui[] = {"zimbrel", "gui"};
constexpr const char* kMisc[] = {"misc"};
constexpr GuardedItem kGuardedItems[] = {
    {kQuarn, 3, "interface_path"},
    {kGui, 2, "zimbrel_online_url"},
    {kMisc, 1, "disablelaunchURL"},
};

// The levels of a section path as the store reads it: "/" separates, empty
// levels are passed over.
void Levels(const Text& path, StringArray<unsigned short>& levels) {
  const unsigned short* text = path.Chars();
  // The closing zero is handled like a separator, so the last level is appended before the loop
  // ends. "/zimbrel//gui" gives "zimbrel" and "gui": at the first and third slashes i equals start
  // and nothing is appended.
  for (int start = 0, i = 0;; ++i) {
    if (text[i] == '/' || text[i] == 0) {
      if (i > start) levels.Append(text + start, i - start);
      start = i + 1;
    }
    if (text[i] == 0) break;
  }
}

// Case is ignored, so "Proxy" in a script's path meets the same guard as "proxy".
bool Same(const Text& text, const char* name) { return CompareTextWithA(text, name, TextCase::Ignore) == 0; }

// An entry matches only its exact section: the level counts must agree, which also keeps levels[i]
// in range, and then every level and the item name must be the same.
bool IsGuarded(const StringArray<unsigned short>& levels, const Text& item) {
  for (const GuardedItem& guarded : kGuardedItems) {
    if (levels.Count() != guarded.levels || !Same(item, guarded.item)) continue;
    bool same = true;
    for (int i = 0; i < guarded.levels && same; ++i) same = Same(levels[i], guarded.path[i]);
    if (same) return true;
  }
  return false;
}

using core_script::Reported;

// A fresh accessor of the store, at the root; null when the service cannot
// be had.
QorPtr<IPrefs> FreshPrefs() {
  // Each call gets its own accessor, so a path is read from the root and not from a section some
  // earlier call opened.
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr) != kOk) return QorPtr<IPrefs>();
  return QorPtr<IPrefs>(static_cast<IPrefs*>(made));
}

// The accessor standing in the section of an item call; null, with the
// method's answer in *answer, when the call may not reach the item or the
// section does not open.
QorPtr<IPrefs> OpenItem(const ScriptCallContext* context, const Text& section, const Text& item, bool create,
                        int* answer) {
  *answer = kOk;
  // Checked before anything is opened, because with create set a refused call would otherwise
  // already have made the section.
  if (!PrefsScriptObject::ScriptMayReach(section, &item)) {
    *answer = Reported(context, kNoBranch);
    return QorPtr<IPrefs>();
  }
  QorPtr<IPrefs> prefs = FreshPrefs();
  if (!prefs) {
    *answer = kScriptMissing;
    return prefs;
  }
  if (prefs->OpenSection(section.Chars(), create) < 0) {
    *answer = Reported(context, kNoBranch);
    // Callers test just the pointer and then return the answer, so a failed open must leave it
    // null.
    prefs.Reset();
  }
  return prefs;
}

// The answer of a write: "set", or its error reported.
int Written(const ScriptCallContext* context, int code) {
  // Only negative codes are failures; a positive code from the store still answers "set".
  if (code < 0) return Reported(context, kNotSet, code);
  core_script::SetResult(context, u"set");
  return kOk;
}

int GetString(ScriptCallContext* context) {
  Text section, item;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WW"), &section, &item) < 0) return kScriptBadArguments;
  int answer = kOk;
  QorPtr<IPrefs> prefs = OpenItem(context, section, item, false, &answer);
  if (!prefs) return answer;
  Text value;
  prefs->GetStringW(item.Chars(), value);  // a missing item reads as the empty text
  core_script::SetResult(context, value);
  return kOk;
}

int GetStringArray(ScriptCallContext* context) {
  Text section, item;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WW"), &section, &item) < 0) return kScriptBadArguments;
  int answer = kOk;
  QorPtr<IPrefs> prefs = OpenItem(context, section, item, false, &answer);
  if (!prefs) return answer;
  StringArray<unsigned short> values;
  IScriptData* result = core_script::DataOf(context->result);
  if (prefs->GetStringWList(item.Chars(), values) < 0 || !result) return kOk;  // the empty value
  // An empty list adds no element and so answers the same as a missing item. A failure partway
  // returns an error with the earlier elements already added.
  for (int i = 0; i < values.Count(); ++i) {
    IScriptData* element = core_script::DataOf(result->AddElement());
    if (!element || !element->SetText(values[i])) return kErrOutOfMemory;
  }
  return kOk;
}

int SetString(ScriptCallContext* context) {
  Text section, item, value;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WWW"), &section, &item, &value) < 0) return kScriptBadArguments;
  int answer = kOk;
  // The one item call that opens with create, so writing a string makes a missing section, while
  // SetStringArray and PrepString answer that the branch doesn't exist.
  QorPtr<IPrefs> prefs = OpenItem(context, section, item, true, &answer);
  if (!prefs) return answer;
  return Written(context, prefs->SetStringW(item.Chars(), value));
}

int SetStringArray(ScriptCallContext* context) {
  // The arguments are taken one by one because the third is an array. A wrong count is a bad call;
  // a wrong kind of argument is reported as an invalid array.
  if (core_script::ArgumentCount(context) != 3) return kScriptBadArguments;
  IScriptData* section = core_script::Argument(context, 0);
  IScriptData* item = core_script::Argument(context, 1);
  IScriptData* values = core_script::Argument(context, 2);
  if (!section || !section->IsScalar() || !item || !item->IsScalar() || !values || !values->IsArray())
    return Reported(context, kInvalidArray);
  Text path, name;
  section->GetText(path);
  item->GetText(name);
  StringArray<unsigned short> texts;
  for (int i = 0; i < values->GetCount(); ++i) {
    Text text;
    // An element that can't be had is appended as an empty text, so the later ones keep their
    // positions.
    if (IScriptData* element = core_script::DataOf(values->GetElement(i))) element->GetText(text);
    if (!texts.Append(text)) return kErrOutOfMemory;
  }
  int answer = kOk;
  QorPtr<IPrefs> prefs = OpenItem(context, path, name, false, &answer);
  if (!prefs) return answer;
  return Written(context, prefs->SetStringWList(name.Chars(), texts));
}

int PrepString(ScriptCallContext* context) {
  Text section, item, value;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WWW"), &section, &item, &value) < 0) return kScriptBadArguments;
  int answer = kOk;
  QorPtr<IPrefs> prefs = OpenItem(context, section, item, false, &answer);
  if (!prefs) return answer;
  // Three outcomes: a code that isn't negative answers "set", the store's "kept" code answers kOk
  // with no result, and any other failure is reported.
  const int ensured = prefs->EnsureStringW(item.Chars(), value);
  if (ensured < 0) {
    void* made = nullptr;
    // The code isn't checked: if the service can't be had, made stays null, the comparison is
    // skipped and the "kept" code is reported like any other error.
    QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, &made, nullptr);
    QorPtr<IErrorStrings> errors(static_cast<IErrorStrings*>(made));
    if (errors && ErrorCodeIs(errors.Get(), ensured, kPrefsKeptPosition, kPrefsSet)) return kOk;  // kept: ""
  }
  return Written(context, ensured);
}

int CreateSection(ScriptCallContext* context) {
  Text section;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &section) < 0) return kScriptBadArguments;
  // Without an item only the guarded section itself is tested, so sections that hold a guarded
  // item can still be created.
  if (!PrefsScriptObject::ScriptMayReach(section, nullptr)) return Reported(context, kNoSection);
  QorPtr<IPrefs> prefs = FreshPrefs();
  if (!prefs) return kScriptMissing;
  if (prefs->OpenSection(section.Chars(), true) < 0) return Reported(context, kNoSection);
  core_script::SetResult(context, u"created");
  return kOk;
}

int DoesSectionExist(ScriptCallContext* context) {
  Text section;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &section) < 0) return kScriptBadArguments;
  QorPtr<IPrefs> prefs = FreshPrefs();
  // The accessor is tested first because the last term uses it. A missing service or a guarded
  // section reads as "false", not as an error.
  const bool exists =
      prefs && PrefsScriptObject::ScriptMayReach(section, nullptr) && prefs->OpenSection(section.Chars(), false) >= 0;
  core_script::SetResult(context, exists ? u"true" : u"false");
  return kOk;
}

int Save(ScriptCallContext* context) {
  if (core_script::ArgumentCount(context) != 0) return kScriptBadArguments;
  QorPtr<IPrefs> prefs = FreshPrefs();
  if (!prefs) return kScriptMissing;
  // This accessor has changed nothing itself; the call counts on accessors sharing one store,
  // whose earlier changes it saves.
  const int saved = prefs->Save();
  if (saved < 0) return Reported(context, kNotSaved, saved);
  core_script::SetResult(context, u"saved");
  return kOk;
}

const core_script::Method kMethods[] = {
    {u"GetString", u"/zimbrel/help/prefs/GetString", &GetString},
    {u"GetStringArray", u"/zimbrel/help/prefs/GetStringArray", &GetStringArray},
    {u"SetString", u"/zimbrel/help/prefs/SetString", &SetString},
    {u"SetStringArray", u"/zimbrel/help/prefs/SetStringArray", &SetStringArray},
    {u"PrepString", u"/zimbrel/help/prefs/PrepString", &PrepString},
    {u"CreateSection", u"/zimbrel/help/prefs/CreateSection", &CreateSection},
    {u"DoesSectionExist", u"/zimbrel/help/prefs/DoesSectionExist", &DoesSectionExist},
    {u"Save", u"/zimbrel/help/prefs/Save", &Save},
};

}  // namespace

// Tells only whether the script object was made; the pointer isn't kept, as nothing here uses it
// later.
bool PrefsScriptObject::Build() {
  return core_script::MakeScriptObject(this, {u"prefs", u"Script Preferences Object"}, kMethods) != nullptr;
}

bool PrefsScriptObject::ScriptMayReach(const Text& section, const Text* item) {
  StringArray<unsigned short> levels;
  Levels(section, levels);
  // Only the first level is compared, so "proxy/x" is refused along with "proxy", whatever the
  // item. An empty path has no levels, matches no guarded entry and passes.
  if (levels.Count() > 0 && Same(levels[0], kGuardedSection)) return false;
  return !item || !IsGuarded(levels, *item);
}
