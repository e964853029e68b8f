/*
 * Turns the script text into removals in stages: TakeScript yields the bytes, ParseUninstallScript
 * the commands, CheckCommands the steps, and RunSteps carries them out and counts failures. The
 * stages up to CheckCommands can end the run with nothing removed; from RunSteps on, a failure is
 * counted and the work goes on. ReplaceLog must come after the steps, since the log is to describe
 * what is left once they have run. The functions share no state beyond what they pass on, apart
 * from errno, which the file and folder removals read.
 */
#include "uninstaller/ScriptExecutor.h"

#include <errno.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/File.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/x11/MessageBox.h"
#include "uninstaller/ScriptFolder.h"
#include "uninstaller/TextForms.h"
#include "uninstaller/UninstallScript.h"
#include "uninstaller/UninstallerTexts.h"

namespace {

using Text = TString<unsigned short>;

constexpr char kSavedValuesKey[] = "\\OrvaneUIPrev";
constexpr char kProgramName[] = "zb2_uninstaller";

void Say(const std::string& line) { platform::WriteStandardError(std::string(kProgramName) + ": " + line + "\n"); }

// One accepted spelling of a root and the hive it stands for; several spellings may share a hive.
struct RootName {
  const char* name;
  platform::Hive hive;
};
constexpr RootName kRoots[] = {
    {"HKEY_CLASSES_ROOT", platform::Hive::ClassesRoot},
    {"HKCR", platform::Hive::ClassesRoot},
    {"HKEY_CURRENT_USER", platform::Hive::CurrentUser},
    {"HKCU", platform::Hive::CurrentUser},
};

// On false, hive is left unset, so callers must return before they use it.
bool HiveOf(const std::string& root, platform::Hive* hive) {
  for (const RootName& r : kRoots)
    if (root == r.name) {
      *hive = r.hive;
      return true;
    }
  return false;
}

// A registry command's words as the store takes them.
struct RegistryCommand {
  std::string root, key, value;
};

// What a command works on, once checked.
struct Step {
  ScriptCommandKind kind;
  std::string relative;      // del and rd: below the root
  RegistryCommand registry;  // the registry commands
};

// The platform call is made as the argument, so it has finished before errno is read here. Nothing
// may come between the two that could change errno, or a missing file would count as a failure.
bool IsRemoved(bool done) { return done || errno == ENOENT; }

bool DeleteFile(const std::string& root, const std::string& relative) {
  return IsRemoved(
      platform::DeleteBelow(root.c_str(), relative.c_str(), platform::LinkRule::kStayInside, platform::DeleteKind::kFile));
}

bool RemoveFolder(const std::string& root, const std::string& relative) {
  return IsRemoved(platform::DeleteBelow(root.c_str(), relative.c_str(), platform::LinkRule::kStayInside,
                                         platform::DeleteKind::kEmptyFolder));
}

// A value of any of the store's types.
struct StoredValue {
  // Tells which one of the fields below holds the value; kNone means that nothing was read.
  enum class Kind { kNone, kString, kNumber, kBinary } kind = Kind::kNone;
  std::string text;
  uint32_t number = 0;
  std::vector<uint8_t> bytes;
};

// Tries the getters in turn, and the first that succeeds fixes the type. A value that is missing
// and one that no getter can read both come back as kNone.
StoredValue ReadValue(platform::Hive hive, const std::string& key, const std::string& name) {
  StoredValue v;
  using Store = platform::RegistryStore;
  if (Store::GetString(hive, key.c_str(), name.c_str(), &v.text)) {
    v.kind = StoredValue::Kind::kString;
  } else if (Store::GetNumber(hive, key.c_str(), name.c_str(), &v.number)) {
    v.kind = StoredValue::Kind::kNumber;
  } else if (Store::GetBinary(hive, key.c_str(), name.c_str(), &v.bytes)) {
    v.kind = StoredValue::Kind::kBinary;
  }
  return v;
}

bool WriteValue(platform::Hive hive, const std::string& key, const std::string& name, const StoredValue& v) {
  using Store = platform::RegistryStore;
  switch (v.kind) {
    case StoredValue::Kind::kString:
      return Store::SetString(hive, key.c_str(), name.c_str(), v.text);
    case StoredValue::Kind::kNumber:
      return Store::SetNumber(hive, key.c_str(), name.c_str(), v.number);
    case StoredValue::Kind::kBinary:
      return Store::SetBinary(hive, key.c_str(), name.c_str(), v.bytes);
    case StoredValue::Kind::kNone:
      break;
  }
  // Reached for kNone, where there is nothing to write.
  return false;
}

// Asks the store to delete first and looks for the target only when that fails: a target that is
// no longer found counts as deleted.
bool RegistryDelete(const RegistryCommand& c) {
  using Store = platform::RegistryStore;
  platform::Hive hive;
  if (!HiveOf(c.root, &hive)) return false;
  // An empty value name selects the whole key, so a value name lost on the way here would widen
  // the deletion.
  if (c.value.empty()) return Store::DeleteKey(hive, c.key.c_str()) || !Store::KeyExists(hive, c.key.c_str());
  return Store::DeleteValue(hive, c.key.c_str(), c.value.c_str()) ||
         ReadValue(hive, c.key, c.value).kind == StoredValue::Kind::kNone;
}

// The saved copy is let go only once the value is back, so a failed write loses nothing.
bool RegistryRevert(const RegistryCommand& c) {
  using Store = platform::RegistryStore;
  platform::Hive hive;
  if (!HiveOf(c.root, &hive)) return false;
  // For the key "Software\X" the saved values are read from "Software\X\OrvaneUIPrev", under the
  // same value name.
  const std::string saved = c.key + kSavedValuesKey;
  const StoredValue value = ReadValue(hive, saved, c.value);
  // The tests run from left to right, so nothing is written unless a saved value was read and the
  // key still exists.
  if (value.kind == StoredValue::Kind::kNone || !Store::KeyExists(hive, c.key.c_str()) ||
      !WriteValue(hive, c.key, c.value, value))
    return false;
  if (!Store::DeleteValue(hive, saved.c_str(), c.value.c_str())) return false;
  // Other values may still wait here for their own regrevert, so the subkey goes only when both
  // lists were read and are empty. If a list cannot be read, the subkey stays and the revert still
  // succeeds, as the value is back.
  std::vector<std::string> values, subkeys;
  if (Store::ListValues(hive, saved.c_str(), &values) && values.empty() &&
      Store::ListSubKeys(hive, saved.c_str(), &subkeys) && subkeys.empty())
    return Store::DeleteKey(hive, saved.c_str());
  return true;
}

// Every command checked before any runs; false with the reason for the first that fails.
bool CheckCommands(const std::string& root, const std::vector<ScriptCommand>& commands, std::vector<Step>* steps,
                   std::string* why) {
  // Root names are not looked up here: an unknown one passes and later fails as a step of its own,
  // while the other steps still run.
  for (const ScriptCommand& c : commands) {
    Step step{c.kind, {}, {}};
    if (c.kind == ScriptCommandKind::kDel || c.kind == ScriptCommandKind::kRd) {
      const std::string path = Utf8(c.arguments[0]);
      step.relative = PathBelowRoot(root, path);
      // PathBelowRoot answers a refused path with an empty text, and one such path refuses the
      // whole script.
      if (step.relative.empty()) {
        *why = "\"" + path + "\" is no plain path inside the installation " + root;
        return false;
      }
    } else {
      step.registry = RegistryCommand{Utf8(c.arguments[0]), Utf8(c.arguments[1]), Utf8(c.arguments[2])};
    }
    steps->push_back(step);
  }
  return true;
}

// Runs the steps; the number that failed.
int RunSteps(const std::string& root, const std::vector<Step>& steps) {
  int failed = 0;
  std::vector<std::string> folders;
  for (const Step& s : steps) {
    switch (s.kind) {
      case ScriptCommandKind::kDel:
        failed += DeleteFile(root, s.relative) ? 0 : 1;
        break;
      case ScriptCommandKind::kRd:
        // Only an empty folder can be removed, so folders wait until every del has run, even one
        // listed after its rd.
        folders.push_back(s.relative);
        break;
      case ScriptCommandKind::kRegDelete:
        failed += RegistryDelete(s.registry) ? 0 : 1;
        break;
      case ScriptCommandKind::kRegRevert:
        failed += RegistryRevert(s.registry) ? 0 : 1;
        break;
    }
  }
  // The listed order is kept, so the script must name "a/b" before "a"; the other way round, "a"
  // is not yet empty and its removal fails.
  for (const std::string& folder : folders) failed += RemoveFolder(root, folder) ? 0 : 1;
  return failed;
}

// The working copy becomes the log in one rename, so there is always one log; without a working
// copy (the script removed it with the log, the last package gone) there is nothing to do.
bool ReplaceLog(const InstallPlaces& places) {
  if (platform::PathKind(places.workingCopy.c_str()) == platform::kPathMissing) return true;
  return platform::MovePath(places.workingCopy.c_str(), places.log.c_str(), true);
}

}  // namespace

int RunUninstallScript(const InstallPlaces& places, const std::string& scriptPath, const std::string& token) {
  std::string bytes, why;
  // Taking the script also deletes its folder, so a script refused further down cannot be started
  // a second time.
  if (TakeScript(scriptPath, token, &bytes, &why) != ScriptTaken::kTaken) {
    Say("no uninstall script was run: " + why + ".");
    return 1;
  }
  const ParsedScript parsed = ParseUninstallScript(bytes);
  if (parsed.problem != ScriptProblem::kNone) {
    Say(std::string("the uninstall script was refused: ") + ScriptProblemText(parsed.problem) + "; nothing was removed.");
    return 1;
  }
  std::vector<Step> steps;
  // Has to be tested by itself: CheckCommands compares only del and rd with the root, so a script
  // of registry commands alone would pass with an empty one.
  if (places.root.empty()) {
    Say("the installation folder cannot be found; nothing was removed.");
    return 1;
  }
  if (!CheckCommands(places.root, parsed.commands, &steps, &why)) {
    Say("the uninstall script was refused: " + why + "; nothing was removed.");
    return 1;
  }
  int failed = RunSteps(places.root, steps);
  // The one added is the log's replacement, counted even when there is no working copy. With 10
  // commands, two of them failing, and a failed rename, the text gets 3 and 11.
  int total = static_cast<int>(steps.size()) + 1;
  failed += ReplaceLog(places) ? 0 : 1;
  if (failed == 0) {
    platform::x11::ShowMessageBox(kCompleteCaption, kCompleteText);
    return 0;
  }
  char text[160];
  // Cuts a longer text to 159 characters and the closing null.
  std::snprintf(text, sizeof text, kIncompleteText, failed, total);
  platform::x11::ShowMessageBox(kErrorCaption, text);
  return 1;
}
