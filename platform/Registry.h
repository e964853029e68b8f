#pragma once
// Registry: a per-user, file-backed store of keys and typed values in two hives.
//
// Threading: any thread of any process may call any function at any time. Every call reads the file
// afresh, so a change made by another process is seen at once; every change reads, edits and rewrites
// the file while holding NamedMutex("ZimbrelRegistry"), so two writers (threads, libraries or
// processes) never lose each other's changes. A rewrite goes to a temporary file in the same folder
// that is flushed and renamed over the old one: a reader sees the old or the new store, never half.
//
// Keys are paths of names separated by "\" ("Software\QOR"); empty names are dropped, so "" is the
// root of a hive, which always exists. Key and value names compare without regard to ASCII case and
// keep the spelling of their first writer. The value named "" is the key's default value. A value has
// one type (string, number or binary); Get of another type answers false, Set of another type replaces
// the value. Setting a value creates its key and the keys above it; a key stays when its last value is
// deleted, as does the key above a deleted key.
//
// The file is $ZB2_REGISTRY_FILE when set, else <AppDataDir>/Team Zimbrel/registry.txt; a missing file
// is an empty store, folders made for it get mode 0700, the file 0600. Its lines are
//   <hive> TAB <key> TAB <type> TAB <value name> TAB <data>
// with hive HKCU or HKCR, type key (a key without values), str, num (decimal) or bin (hex), and every
// '%', control byte and DEL in key, name and string data written as %XX. Lines starting with '#' are
// comments. A line that does not read is left out of every answer but kept, unchanged, in the file.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class Hive { CurrentUser, ClassesRoot };

class RegistryStore {
 public:
  // Getters answer false when the key or value is missing or of another type (out is then untouched);
  // changes answer false when the file could not be read, locked or written (nothing is changed then).
  // A null value name means the default value "". A null key or out is refused.
  static bool GetString(Hive hive, const char* key, const char* value, std::string* out);
  static bool SetString(Hive hive, const char* key, const char* value, const std::string& data);
  static bool GetNumber(Hive hive, const char* key, const char* value, uint32_t* out);
  static bool SetNumber(Hive hive, const char* key, const char* value, uint32_t data);
  static bool GetBinary(Hive hive, const char* key, const char* value, std::vector<uint8_t>* out);
  static bool SetBinary(Hive hive, const char* key, const char* value,
                        const std::vector<uint8_t>& data);

  static bool KeyExists(Hive hive, const char* key);
  static bool DeleteValue(Hive hive, const char* key, const char* value);  // false when missing
  static bool DeleteKey(Hive hive, const char* key);  // with its subkeys; false when missing or root
  // The names of the key's direct subkeys, sorted without regard to case; false when the key is missing.
  static bool ListSubKeys(Hive hive, const char* key, std::vector<std::string>* out);
  // The key's value names in the order they were first set; false when the key is missing.
  static bool ListValues(Hive hive, const char* key, std::vector<std::string>* out);

  // The file the store lives in now (see above); empty when no folder can be found for it.
  static std::string FilePath();
};

}  // namespace platform
