/*
 * Ties file extensions to the player in the registry store and mirrors the result in the desktop's
 * files. Register writes a program key first and then points the extension key at it; Unregister
 * restores the extension key first, so a failed restore leaves the program key standing. Query and
 * HeldExtensions recognise the player's associations by the prefix of the extension key's default
 * value. ExportToDesktop builds its lists from HeldExtensions, so it has to run after the registry
 * has changed.
 */
#include "core/scriptobjects/FileAssociations.h"

#include <algorithm>

#include "core/scriptobjects/IFileAssociations.h"
#include "framework/foundation/BasicErrors.h"
#include "platform/DesktopApplications.h"
#include "platform/Registry.h"

namespace file_associations {

namespace {

using platform::Hive;
using platform::RegistryStore;

constexpr Hive kRoot = Hive::ClassesRoot;
// Names the value, inside the extension key itself, where ClaimExtension keeps a foreign default
// until Unregister puts it back.
constexpr char kOldValue[] = "Zimbrel2_Old";
// Has to be lower case, because BeginsWithOwnPrefix lowers only the text it checks, and has to
// match the start of what ProgId builds: "mp3" gives "Zimbrel2.mp3.File".
constexpr char kOwnPrefix[] = "zimbrel2.";
constexpr size_t kMaxExtension = 16;
// The registry's "EditFlags" of the program's file types: the 32-bit value
// 0x10000, little-endian.
const std::vector<uint8_t> kEditFlags = {0x00, 0x00, 0x01, 0x00};

std::string ProgId(const std::string& extension) { return "Zimbrel2." + extension + ".File"; }
std::string ExtensionKey(const std::string& extension) { return "." + extension; }
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool BeginsWithOwnPrefix(const std::string& text) {
  // sizeof counts the terminating zero, so the prefix is 9 characters long and anything shorter
  // cannot match.
  if (text.size() < sizeof(kOwnPrefix) - 1) return false;
  for (size_t i = 0; i + 1 < sizeof(kOwnPrefix); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kOwnPrefix[i]) return false;
  }
  return true;
}

// A value of any of the store's types, as the store holds it.
struct Value {
  enum Kind { kNone, kString, kNumber, kBinary } kind = kNone;
  std::string text;
  uint32_t number = 0;
  std::vector<uint8_t> bytes;
};

// Tries the typed getters in turn and keeps the first that succeeds. If none does, the kind stays
// kNone, which callers treat as no value. A null name means the key's default value.
Value ReadValue(const std::string& key, const char* name) {
  Value v;
  if (RegistryStore::GetString(kRoot, key.c_str(), name, &v.text))
    v.kind = Value::kString;
  else if (RegistryStore::GetNumber(kRoot, key.c_str(), name, &v.number))
    v.kind = Value::kNumber;
  else if (RegistryStore::GetBinary(kRoot, key.c_str(), name, &v.bytes))
    v.kind = Value::kBinary;
  return v;
}

// Writes the value with the type it was read as, so a saved number or binary default does not come
// back as a string. kNone has nothing to write and counts as failure, so callers test for it
// first.
bool WriteValue(const std::string& key, const char* name, const Value& v) {
  switch (v.kind) {
    case Value::kString:
      return RegistryStore::SetString(kRoot, key.c_str(), name, v.text);
    case Value::kNumber:
      return RegistryStore::SetNumber(kRoot, key.c_str(), name, v.number);
    case Value::kBinary:
      return RegistryStore::SetBinary(kRoot, key.c_str(), name, v.bytes);
    case Value::kNone:
      break;
  }
  return false;
}

bool BelongsToPlayer(const Value& v) { return v.kind == Value::kString && BeginsWithOwnPrefix(v.text); }

bool SetText(const std::string& key, const std::string& text) {
  return RegistryStore::SetString(kRoot, key.c_str(), nullptr, text);
}

// One verb's keys below "shell": its command, then its name when the
// language gives one.
bool WriteVerb(const std::string& progId, const char* verb, const std::string& command, const std::string& name) {
  // For "mp3" and "Open" the command lands in the default value of
  // "Zimbrel2.mp3.File\shell\Open\Command", and the display name in that of the "Open" key above
  // it.
  const std::string key = progId + "\\shell\\" + verb;
  return SetText(key + "\\Command", command) && (name.empty() || SetText(key, name));
}

// The program's key of the extension, written afresh (a renewal with fewer
// verbs keeps none of the old ones).
bool WriteProgId(const std::string& extension, uint32_t verbs, const std::string& description, const Program& program) {
  const std::string progId = ProgId(extension);
  if (RegistryStore::KeyExists(kRoot, progId.c_str()) && !RegistryStore::DeleteKey(kRoot, progId.c_str())) return false;
  const std::string text = description.empty() ? extension + " File (Zimbrel 2)" : description + " (Zimbrel 2)";
  const std::string exe = Quoted(program.executable);
  // The chain stops at the first failed write, and Register then deletes the partial key. The
  // default of "shell" names the preferred verb: Open whenever it is among the verbs, otherwise
  // Add.
  bool ok = SetText(progId, text) && RegistryStore::SetBinary(kRoot, progId.c_str(), "EditFlags", kEditFlags) &&
            SetText(progId + "\\DefaultIcon", program.executable + ",0") &&
            SetText(progId + "\\shell", (verbs & kFileVerbOpen) ? "Open" : "Add");
  // The quotes keep a path with blanks together as one argument, both for the program and for the
  // file that replaces %1.
  if (ok && (verbs & kFileVerbOpen)) ok = WriteVerb(progId, "Open", exe + " " + Quoted("%1"), program.openName);
  if (ok && (verbs & kFileVerbAdd)) ok = WriteVerb(progId, "Add", exe + " -add " + Quoted("%1"), program.addName);
  return ok;
}

// The extension key names the program's key, keeping a foreign default.
bool ClaimExtension(const std::string& extension) {
  const std::string key = ExtensionKey(extension);
  const Value current = ReadValue(key, nullptr);
  // Registering again must stop here: saving the current default once more would replace the kept
  // foreign value with the player's own.
  if (BelongsToPlayer(current)) return true;
  // The foreign default is saved before it is overwritten, so if saving fails the extension still
  // has its former owner.
  if (current.kind != Value::kNone && !WriteValue(key, kOldValue, current)) return false;
  return SetText(key, ProgId(extension));
}

// Whether the key holds values besides its default, or subkeys.
bool HoldsMoreThanTheDefault(const std::string& key) {
  std::vector<std::string> names;
  if (RegistryStore::ListSubKeys(kRoot, key.c_str(), &names) && !names.empty()) return true;
  if (!RegistryStore::ListValues(kRoot, key.c_str(), &names)) return false;
  // The default value is listed under an empty name, so only a named value counts.
  for (const std::string& name : names)
    if (!name.empty()) return true;
  return false;
}

// Skips items already present and keeps first-seen order, since several extensions can share a
// MIME type.
void Append(std::vector<std::string>& to, const std::vector<std::string>& items) {
  for (const std::string& item : items)
    if (std::find(to.begin(), to.end(), item) == to.end()) to.push_back(item);
}

// The MIME types of the extensions the player holds.
std::vector<std::string> HeldMimeTypes() {
  std::vector<std::string> types;
  for (const std::string& held : HeldExtensions()) Append(types, platform::desktop::MimeTypesOfExtension(held));
  return types;
}

}  // namespace

// Letters and digits only, because the extension becomes part of key names: ".mp3", "tar.gz" and
// anything with a backslash are refused.
bool IsValidExtension(const TString<unsigned short>& extension) {
  const int n = extension.Length();
  if (n < 1 || n > static_cast<int>(kMaxExtension)) return false;
  for (int i = 0; i < n; ++i) {
    const unsigned short c = extension[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

int Register(const std::string& extension, uint32_t verbs, const std::string& description, const Program& program) {
  if (!WriteProgId(extension, verbs, description, program)) {
    RegistryStore::DeleteKey(kRoot, ProgId(extension).c_str());
    return kErrPermissionDenied;
  }
  // A failure from here on leaves the program's key in place.
  return ClaimExtension(extension) ? kOk : kErrPermissionDenied;
}

// Touches the extension key only while its default is still the player's. If another program has
// taken it over since, that default stays and only the player's program key is deleted.
int Unregister(const std::string& extension) {
  const std::string key = ExtensionKey(extension);
  // Only an existing key is opened: removing what was never made makes nothing.
  if (RegistryStore::KeyExists(kRoot, key.c_str()) && BelongsToPlayer(ReadValue(key, nullptr))) {
    const Value old = ReadValue(key, kOldValue);
    bool restored = false;
    // A kept default is written back before its copy is deleted, so a failed write does not lose
    // it. Without a copy, the whole key goes only if nothing else is in it.
    if (old.kind != Value::kNone)
      restored = WriteValue(key, nullptr, old) && RegistryStore::DeleteValue(kRoot, key.c_str(), kOldValue);
    else if (HoldsMoreThanTheDefault(key))
      restored = RegistryStore::DeleteValue(kRoot, key.c_str(), nullptr);  // what else it holds is not ours
    else
      restored = RegistryStore::DeleteKey(kRoot, key.c_str());
    if (!restored) return kErrPermissionDenied;
  }
  return RegistryStore::DeleteKey(kRoot, ProgId(extension).c_str()) ? kOk : kErrPermissionDenied;
}

// Follows the name stored in the extension key instead of building it, and answers 0 if the
// program key it names does not exist.
uint32_t Query(const std::string& extension) {
  std::string progId;
  if (!RegistryStore::GetString(kRoot, ExtensionKey(extension).c_str(), nullptr, &progId) ||
      !BeginsWithOwnPrefix(progId) || !RegistryStore::KeyExists(kRoot, progId.c_str()))
    return 0;
  uint32_t verbs = 0;
  // A verb counts as held when its Command key exists, which is what WriteVerb creates first.
  if (RegistryStore::KeyExists(kRoot, (progId + "\\shell\\Open\\Command").c_str())) verbs |= kFileVerbOpen;
  if (RegistryStore::KeyExists(kRoot, (progId + "\\shell\\Add\\Command").c_str())) verbs |= kFileVerbAdd;
  return verbs;
}

std::vector<std::string> HeldExtensions() {
  std::vector<std::string> keys, held;
  RegistryStore::ListSubKeys(kRoot, "", &keys);
  // The root lists program keys beside extension keys; the leading dot tells them apart and is cut
  // off, so ".mp3" is returned as "mp3".
  for (const std::string& key : keys)
    if (key.size() > 1 && key[0] == '.' && BelongsToPlayer(ReadValue(key, nullptr))) held.push_back(key.substr(1));
  return held;
}

std::string DesktopEntryText(const Program& program, const std::vector<std::string>& mimeTypes) {
  std::string exe;
  platform::desktop::QuoteExecArgument(program.executable, &exe);
  std::string types;
  // Each type is followed by a semicolon, the last one too: "audio/mpeg;audio/flac;".
  for (const std::string& type : mimeTypes) types += platform::desktop::EscapeEntryString(type) + ";";
  // The action needs a name even when the language gave none.
  const std::string addName = program.addName.empty() ? "Add" : program.addName;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Zimbrel 2\n"
         "Exec=" +
         exe +
         " %f\n"
         "MimeType=" +
         types +
         "\n"
         "Actions=Add;\n"
         "\n"
         "[Desktop Action Add]\n"
         "Name=" +
         platform::desktop::EscapeEntryString(addName) +
         "\n"
         "Exec=" +
         exe + " -add %f\n";
}

bool ExportToDesktop(const std::string& extension, bool added, const Program& program) {
  namespace desktop = platform::desktop;
  const std::vector<std::string> own = desktop::MimeTypesOfExtension(extension);
  // Read after the registry change, so it already reflects the registration or removal of this
  // extension.
  const std::vector<std::string> held = HeldMimeTypes();
  bool ok = true;
  // With no extension left the entry is removed. With some left but no executable path, which can
  // happen when unregistering, the existing entry is kept as it is.
  if (HeldExtensions().empty()) {
    ok = desktop::RemoveApplicationEntry(kDesktopId);
  } else if (!program.executable.empty()) {
    ok = desktop::WriteApplicationEntry(kDesktopId, DesktopEntryText(program, held));
  }
  // A type is given up only if no held extension still needs it: if "jpg" and "jpeg" both map to
  // image/jpeg, unregistering "jpg" keeps that type while "jpeg" is held.
  std::vector<std::string> gone;
  if (!added)
    for (const std::string& type : own)
      if (std::find(held.begin(), held.end(), type) == held.end()) gone.push_back(type);
  // The call stands before "&& ok" so that the defaults are updated even when writing or removing
  // the entry failed.
  return desktop::ChangeDefaultApplications(kDesktopId, added ? own : std::vector<std::string>(), gone) && ok;
}

}  // namespace file_associations
