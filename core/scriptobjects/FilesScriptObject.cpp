/*
 * Gives scripts a "files" object with three methods to register, unregister and query file
 * associations, and implements the IFileAssociations interface behind them. A script call unpacks
 * its arguments, finds the object through Called and turns the returned code into a result text or
 * a reported error. SetAssociation does the work in order: validate, change the registry, then
 * update the desktop to match. The executable path is the shared state, guarded by m_lock, and has
 * to be set before a registration can succeed.
 */
#include "core/scriptobjects/FilesScriptObject.h"

#include <string>

#include "core/scriptobjects/FileAssociations.h"
#include "core/scriptobjects/ScriptMethods.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/TextCompare.h"
#include "framework/foundation/Tokenize.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/languages/ILanguageServices.h"
#include "platform/DesktopApplications.h"

namespace {

using core_script::kScriptMissing;
using core_script::Text;

std::string Utf8(const Text& text) {
  const TString<char> narrow(text);
  return std::string(narrow.Chars(), static_cast<size_t>(narrow.Length()));
}

// The verbs' names in the current language (its table "fileassociations" of
// the user interface's texts); none when the language has no such table.
void LoadVerbNames(file_associations::Program* program) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_LanguageServices, &made, nullptr) != kOk || !made) return;
  QorPtr<ILanguageServices> languages(static_cast<ILanguageServices*>(made));
  ITranslator* translator = nullptr;
  const bool offered = languages->GetTranslator(W(u"zimbrel gui"), W(u"english"), &translator);
  // Wrapped before the checks, so the pointer is already held by a QorPtr on whichever path the
  // function returns.
  QorPtr<ITranslator> table(translator);
  if (!offered || !table) return;
  ITranslator* section = nullptr;
  const bool found = table->GetSubTranslator("fileassociations", &section);
  QorPtr<ITranslator> names(section);
  if (!found || !names) return;
  Text text;
  program->openName = Utf8(names->GetText(text, "open.commandname"));
  program->addName = Utf8(names->GetText(text, "addtoplaylist.commandname"));
}

// The words of a verb list: commas, blanks and tabs separate, double quotes
// group, a backslash escapes the next character.
const unsigned short kVerbSeparators[] = {',', ' ', '\t'};
const unsigned short kVerbEnd[] = {0};
const unsigned short kVerbEscape[] = {'\\'};
const unsigned short kVerbQuote[] = {'"'};
// Each array is followed by its element count, so adding a separator means raising the 3 as well.
const TokenizerConfigW kVerbWords = {
    {nullptr, 0, kVerbSeparators, 3, nullptr, 0, kVerbEnd, 1, kVerbEscape, 1, kVerbQuote, 1}};

constexpr char16_t kBadVerb[] = u"Invalid registration type option in second parameter.";

// The verb set a list names, or 0 (reported) when a word is no verb or there
// is no word at all.
uint32_t ParseVerbs(const ScriptCallContext* context, const Text& list) {
  // An empty list means both verbs, whereas a list of separators alone, such as ",", yields no
  // words and is reported as an error.
  if (list.IsEmpty()) return kFileVerbOpen | kFileVerbAdd;
  StringArray<unsigned short> words;
  TokenizeW(list.Chars(), list.Length(), kVerbWords, words);
  uint32_t verbs = 0;
  for (int i = 0; i < words.Count(); ++i) {
    if (CompareTextWithA(words[i], "open", TextCase::Ignore) == 0) {
      verbs |= kFileVerbOpen;
    } else if (CompareTextWithA(words[i], "add", TextCase::Ignore) == 0) {
      verbs |= kFileVerbAdd;
    } else {
      // One unknown word rejects the whole list: "open,play" gives 0, not just the open verb. Case
      // is ignored, so "Open,ADD" gives both.
      verbs = 0;
      break;
    }
  }
  if (verbs == 0) core_script::Report(context, Text(W(kBadVerb)));
  return verbs;
}

// The cast from the untyped pointer is correct only because GetInterface hands out an
// IFileAssociations pointer for this same id; the two have to change together.
QorPtr<IFileAssociations> Called(const ScriptCallContext* context) {
  return QorPtr<IFileAssociations>(
      static_cast<IFileAssociations*>(core_script::CalledObject(context, IID_FilesScriptHost)));
}

int RegisterFileAssociation(ScriptCallContext* context) {
  Text extension, list, description;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Www"), &extension, &list, &description) < 0)
    return kScriptBadArguments;
  QorPtr<IFileAssociations> files = Called(context);
  if (!files) return kScriptMissing;
  const uint32_t verbs = ParseVerbs(context, list);
  // ParseVerbs has already reported the error. Passing 0 on would also be wrong because
  // SetAssociation takes it as a request to unregister.
  if (verbs == 0) return kScriptReported;
  const int rc = files->SetAssociation(extension, verbs, description);
  if (rc < 0) return core_script::Reported(context, u"Unable to register file association for Zimbrel 2 - ", rc);
  core_script::SetResult(context, u"registered");
  return kOk;
}

int UnregisterFileAssociation(ScriptCallContext* context) {
  Text extension;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &extension) < 0) return kScriptBadArguments;
  QorPtr<IFileAssociations> files = Called(context);
  if (!files) return kScriptMissing;
  // A verb set of 0 selects removal, for which the description is not used.
  const int rc = files->SetAssociation(extension, 0, Text());
  if (rc < 0) return core_script::Reported(context, u"Unable to unregister file association for Zimbrel 2 - ", rc);
  core_script::SetResult(context, u"unregistered");
  return kOk;
}

int IsFileAssociationRegistered(ScriptCallContext* context) {
  Text extension;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &extension) < 0) return kScriptBadArguments;
  QorPtr<IFileAssociations> files = Called(context);
  if (!files) return kScriptMissing;
  // One int carries both answers: a negative value is an error code, anything else the verb bits,
  // with 0 for not registered.
  const int verbs = files->GetAssociation(extension);
  if (verbs < 0)
    return core_script::Reported(context, u"Error querying if file extension is registered for Zimbrel 2 - ", verbs);
  const bool open = (verbs & kFileVerbOpen) != 0, add = (verbs & kFileVerbAdd) != 0;
  // The answer is text in the same form that RegisterFileAssociation accepts, "open,add" for both
  // verbs, or the word "false" when none is held.
  core_script::SetResult(context, open && add ? u"open,add" : open ? u"open" : add ? u"add" : u"false");
  return kOk;
}

// The help key of UnregisterFileAssociation is spelled as the language files
// have always had it.
const core_script::Method kMethods[] = {
    {u"RegisterFileAssociation", u"/zimbrel/help/files/RegisterFileAssociation", &RegisterFileAssociation},
    {u"UnregisterFileAssociation", u"/zimbrel/help/files/RnregisterFileAssociation", &UnregisterFileAssociation},
    {u"IsFileAssociationRegistered", u"/zimbrel/help/files/IsFileAssociationRegistered", &IsFileAssociationRegistered},
};

}  // namespace

void FilesScriptObject::Build() {
  core_script::MakeScriptObject(this, {u"files", u"Helper functions for loading files through the OS"}, kMethods);
}

// The cast to IFileAssociations comes before the conversion to an untyped pointer, since Called
// casts straight back to that type.
void* FilesScriptObject::GetInterface(const Guid& iid) {
  return iid == IID_FilesScriptHost ? static_cast<IFileAssociations*>(this) : nullptr;
}

int FilesScriptObject::SetExecutablePath(const Text& path) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_executable = path;
  return kOk;
}

// Returns a copy made under the lock, so the caller can go on using it while another thread sets a
// new path.
FilesScriptObject::Text FilesScriptObject::ExecutablePath() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_executable;
}

int FilesScriptObject::SetAssociation(const Text& extension, uint32_t verbs, const Text& description) {
  // Has to come first, since the extension is used to build the names of keys that are written and
  // deleted.
  if (!file_associations::IsValidExtension(extension)) return kErrInvalidParameter;
  const std::string ext = Utf8(extension);
  file_associations::Program program;
  // The lock is held only while the path is copied, not during the registry and desktop work that
  // follows.
  program.executable = Utf8(ExecutablePath());
  LoadVerbNames(&program);
  // Removal comes before the path checks, so an association can be removed even when no executable
  // path was set.
  if (verbs == 0) {
    const int rc = file_associations::Unregister(ext);
    // If the registry refuses, the desktop's files are left alone, so they do not drop an
    // association that may still stand.
    if (rc != kOk) return rc;
    return file_associations::ExportToDesktop(ext, false, program) ? kOk : kErrWriteFailed;
  }
  // Checked before anything is written: the desktop's entry must be able to
  // hold the commands.
  std::string quoted;
  if (program.executable.empty()) return kErrNotInitialized;
  // Only the success of the quoting matters here; DesktopEntryText quotes the path again when it
  // writes the entry.
  if (!platform::desktop::QuoteExecArgument(program.executable, &quoted)) return kErrInvalidParameter;
  const int rc = file_associations::Register(ext, verbs, Utf8(description), program);
  if (rc != kOk) return rc;
  // kErrWriteFailed means that the registry part has already succeeded and stays in place; only
  // the desktop's files did not follow.
  return file_associations::ExportToDesktop(ext, true, program) ? kOk : kErrWriteFailed;
}

// Reads the registry store on each call and keeps no copy, so changes made by other programs show
// up at once.
int FilesScriptObject::GetAssociation(const Text& extension) {
  if (!file_associations::IsValidExtension(extension)) return kErrInvalidParameter;
  return static_cast<int>(file_associations::Query(Utf8(extension)));
}
