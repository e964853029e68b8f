#pragma once
// RegistryFormat: the text of the registry store's file (see Registry.h for its lines), apart from
// the file, the lock and the edits, so that the reader can be driven by itself (the fuzz target).
//
// Threading: pure functions on their arguments; any thread.
//
// Reading never fails: a line that does not read is kept, byte for byte, among the unreadable lines,
// and writing puts it back as it was, so a rewrite loses nothing of a damaged or hand-edited file.
// Reading what was written gives the same records and unreadable lines again.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace platform {
namespace registry_file {

enum class Kind { Key, String, Number, Binary };

struct Record {
  Hive hive;
  std::string key;   // canonical: names joined by single "\", none empty
  std::string name;  // "" for the default value and for a Key record
  Kind kind;
  std::string data;  // string or binary bytes
  uint32_t number = 0;
};

struct Store {
  std::vector<Record> records;          // in file order
  std::vector<std::string> unreadable;  // lines kept as they were, without their LF
};

// Names compare without regard to ASCII case.
std::string Fold(const std::string& s);
bool EqualNoCase(const std::string& a, const std::string& b);
// key with its empty names dropped: names joined by single "\".
std::string CanonicalKey(const std::string& key);

// The records and unreadable lines of a file's text. Lines end at LF; a CR before the LF is dropped
// from a line that reads (a file edited with CR LF lines). Empty lines and comments ('#') are passed over. Of records
// with the same hive, kind, key and name (without case) the later line wins, in the place of the first.
Store ParseStore(const std::string& text);
// The file's text: a comment header, the records in order, then the unreadable lines.
std::string FormatStore(const Store& store);

}  // namespace registry_file
}  // namespace platform
