/*
 * Keeps trees of keys and typed values in one text file, loaded for each call as a flat list of
 * records. Readers take no lock: Save replaces the file by rename, so they load either the old
 * store or the new one. Writers go through Modify, which locks, loads, applies an edit and saves
 * only a change. A key exists while some record lies at or below it, so the deletes leave a marker
 * record of kind Key where a key would otherwise vanish with its last record. Keys and names
 * compare without regard to case.
 */
#include "platform/Registry.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/File.h"
#include "platform/NamedMutex.h"
#include "platform/NativePath.h"
#include "platform/Process.h"
#include "platform/RegistryFormat.h"
#include "platform/SpecialFolders.h"

namespace platform {

namespace {

using registry_file::CanonicalKey;
using registry_file::EqualNoCase;
using registry_file::Fold;
using registry_file::Kind;
using registry_file::Record;
using registry_file::Store;

// A store is a few hundred lines; the cap bounds what a damaged or hostile file could make us read.
// A larger file fails every call instead of being rewritten without what could not be read.
constexpr size_t kMaxFileBytes = size_t{16} << 20;
// How long a change waits for another writer. A holder that hangs longer makes the change fail
// visibly rather than hang its caller.
constexpr uint32_t kLockTimeoutMs = 10000;

// Whether key is top itself or lies below it.
bool IsAtOrBelow(const std::string& key, const std::string& top) {
  // The empty key is the hive's root, which lies above every key.
  if (top.empty()) return true;
  if (key.size() < top.size() || !EqualNoCase(key.substr(0, top.size()), top)) return false;
  // The prefix must end at a separator: "A\B\C" lies below "A\B", but "A\BC" only shares its first
  // three characters.
  return key.size() == top.size() || key[top.size()] == '\\';
}

std::string ParentKey(const std::string& key) {
  // "A\B\C" gives "A\B"; a top-level "A" gives the empty root key.
  size_t pos = key.rfind('\\');
  return pos == std::string::npos ? std::string() : key.substr(0, pos);
}

bool Load(const std::string& path, Store* store) {
  NativeFile file;
  if (!file.Open(path.c_str(), kFileRead, FileCreate::OpenExisting, FileHint::Sequential)) {
    // Other errors must fail: Modify would otherwise take an unreadable store for an empty one and
    // save over it.
    return errno == ENOENT;  // no file yet: an empty store
  }
  int64_t size = file.Size();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) return false;
  // One byte more than the reported size, so a file that grew past the cap after Size() is still
  // noticed by the check on got.
  std::string text(static_cast<size_t>(size) + 1, '\0');
  size_t got = 0;
  if (!file.Read(&text[0], text.size(), &got) || got > kMaxFileBytes) return false;
  text.resize(got);

  *store = registry_file::ParseStore(text);
  return true;
}

bool Save(const std::string& path, const Store& store) {
  size_t slash = path.rfind('/');
  // "registry.txt" gives ".", "/registry.txt" gives "/", and "/a/registry.txt" gives "/a".
  std::string dir = slash == std::string::npos ? std::string(".")
                    : slash == 0               ? std::string("/")
                                               : path.substr(0, slash);
  if (!MakePrivateFolders(dir.c_str())) return false;

  const std::string text = registry_file::FormatStore(store);

  // mkstemp makes the file 0600 with a name of its own, so a stray temporary file of an earlier,
  // crashed writer is never reused.
  std::string temp = path + ".XXXXXX";
  // Replaces the X's in temp with the name chosen. The file lies beside the target because rename
  // works only within one file system.
  int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) return false;
  NativeFile out;
  bool ok = fchmod(fd, 0600) == 0;
  // This descriptor only creates the file and sets its mode; the text is written through
  // NativeFile, opened by name.
  close(fd);
  ok = ok && out.Open(temp.c_str(), kFileWrite, FileCreate::OpenExisting, FileHint::None);
  size_t written = 0;
  // Flushed before the rename, so that the store's name does not come to point at text that has
  // not reached the disk.
  ok = ok && out.Write(text.data(), text.size(), &written) && out.Flush();
  // Close stands on the left so that it runs even after a failed step.
  ok = out.Close() && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    // unlink may change errno, and the caller should see the error of the step that failed.
    int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return false;
  }
  // The rename itself is on the disk once the folder is.
  SyncFolder(dir.c_str());
  return true;
}

std::mutex& ProcessLock() {
  static std::mutex lock;
  return lock;
}

enum class Edit { Failed, Unchanged, Changed };

// Reads, edits and rewrites the store under the named mutex. The process lock queues this library's
// own threads without the polling rounds of the named mutex; the named mutex holds off every other
// writer.
template <class Editor>
bool Modify(Editor edit) {
  std::string path = RegistryStore::FilePath();
  if (path.empty()) return false;
  std::lock_guard<std::mutex> processLock(ProcessLock());
  // Declared before held, so that the lock is given back before its mutex object goes. The name
  // does not depend on path, so writers of different store files also wait for each other.
  NamedMutex mutex;
  if (!mutex.Create("ZimbrelRegistry")) return false;
  ScopedNamedLock held(mutex, kLockTimeoutMs);
  if (!held.Held()) return false;
  Store store;
  // Loaded only once the lock is held; an earlier copy could miss another writer's change, and
  // saving it would undo that change.
  if (!Load(path, &store)) return false;
  Edit result = edit(store);
  // Unchanged counts as success without touching the file.
  return result != Edit::Failed && (result == Edit::Unchanged || Save(path, store));
}

bool Read(Store* store) {
  std::string path = RegistryStore::FilePath();
  return !path.empty() && Load(path, store);
}

constexpr int kNoRecord = -1;

// The index of the value record of key and name, or kNoRecord.
int FindValue(const Store& store, Hive hive, const std::string& key, const std::string& name) {
  for (size_t i = 0; i < store.records.size(); ++i) {
    const Record& r = store.records[i];
    // Marker records are passed over, because they stand for a key and not for its unnamed value.
    if (r.hive == hive && r.kind != Kind::Key && EqualNoCase(r.key, key) && EqualNoCase(r.name, name)) {
      return static_cast<int>(i);
    }
  }
  return kNoRecord;
}

bool HasKey(const Store& store, Hive hive, const std::string& key) {
  // The root exists even in an empty store.
  if (key.empty()) return true;
  for (const Record& r : store.records) {
    if (r.hive == hive && IsAtOrBelow(r.key, key)) return true;
  }
  return false;
}

// The spelling key has in the store: the spelling of the first record at or below it.
std::string SpellingOf(const Store& store, Hive hive, const std::string& key) {
  for (const Record& r : store.records) {
    // The match covers exactly key.size() characters, so the cut yields the same key in its stored
    // case: "soft\app" finds "Soft\App\View" and gives "Soft\App".
    if (r.hive == hive && IsAtOrBelow(r.key, key)) return r.key.substr(0, key.size());
  }
  return key;
}

// Does not look for an existing marker; callers add one only after HasKey has answered false.
void AddKeyRecord(Store& store, Hive hive, const std::string& key) {
  Record marker;
  marker.hive = hive;
  marker.key = key;
  marker.kind = Kind::Key;
  store.records.push_back(marker);
}

bool SetValue(Hive hive, const char* key, const char* value, Kind kind, const std::string& data, uint32_t number) {
  if (key == nullptr) return false;
  const std::string canonical = CanonicalKey(key);
  // A null value name means the key's unnamed value, stored under the empty name.
  const std::string name = value != nullptr ? value : "";
  return Modify([&](Store& store) {
    int found = FindValue(store, hive, canonical, name);
    if (found != kNoRecord) {
      Record& r = store.records[static_cast<size_t>(found)];
      // Writing the same value again avoids rewriting the file.
      if (r.kind == kind && r.data == data && r.number == number) return Edit::Unchanged;
      // All three fields are replaced, so a change of kind leaves nothing behind: a number 5
      // overwritten with the string "x" ends with data "x" and number 0. The record keeps its
      // stored spelling of key and name.
      r.kind = kind;
      r.data = data;
      r.number = number;
      return Edit::Changed;
    }
    Record record;
    record.hive = hive;
    // Taken before the markers are erased below, since a marker may be the only record that holds
    // the key's spelling.
    record.key = SpellingOf(store, hive, canonical);
    record.name = name;
    record.kind = kind;
    record.data = data;
    record.number = number;
    // A key record only keeps a key without values alive; the new value now keeps this key and the
    // ones above it.
    store.records.erase(std::remove_if(store.records.begin(), store.records.end(),
                                       [&](const Record& r) {
                                         // The arguments run from the new key upwards: writing to
                                         // "A\B" removes markers for "A\B" and "A", but not one
                                         // for "A\B\C", which may be all that keeps that subkey.
                                         return r.hive == hive && r.kind == Kind::Key && IsAtOrBelow(canonical, r.key);
                                       }),
                        store.records.end());
    store.records.push_back(record);
    return Edit::Changed;
  });
}

template <class Out>
bool GetValue(Hive hive, const char* key, const char* value, Kind kind, Out take) {
  if (key == nullptr) return false;
  Store store;
  if (!Read(&store)) return false;
  int found = FindValue(store, hive, CanonicalKey(key), value != nullptr ? value : "");
  // A value of another kind counts as missing; nothing is converted.
  if (found == kNoRecord || store.records[static_cast<size_t>(found)].kind != kind) return false;
  // The record belongs to the local store, so take must copy what it needs.
  take(store.records[static_cast<size_t>(found)]);
  return true;
}

}  // namespace

std::string RegistryStore::FilePath() {
  std::string file;
  // Looked up on each call, so a changed variable applies from the next call on; an empty one
  // counts as unset.
  if (GetEnvironment("ZB2_REGISTRY_FILE", &file) && !file.empty()) return NativePath(file.c_str());
  std::string appData = AppDataDir();
  return appData.empty() ? std::string() : appData + "/Team Zimbrel/registry.txt";
}

bool RegistryStore::GetString(Hive hive, const char* key, const char* value, std::string* out) {
  return out != nullptr && GetValue(hive, key, value, Kind::String, [&](const Record& r) { *out = r.data; });
}

bool RegistryStore::SetString(Hive hive, const char* key, const char* value, const std::string& data) {
  return SetValue(hive, key, value, Kind::String, data, 0);
}

bool RegistryStore::GetNumber(Hive hive, const char* key, const char* value, uint32_t* out) {
  return out != nullptr && GetValue(hive, key, value, Kind::Number, [&](const Record& r) { *out = r.number; });
}

bool RegistryStore::SetNumber(Hive hive, const char* key, const char* value, uint32_t data) {
  return SetValue(hive, key, value, Kind::Number, std::string(), data);
}

// The bytes travel in the record's string, and assign turns each char back into a uint8_t, so a
// byte 0xFF comes back as 255 even where char is signed.
bool RegistryStore::GetBinary(Hive hive, const char* key, const char* value, std::vector<uint8_t>* out) {
  return out != nullptr &&
         GetValue(hive, key, value, Kind::Binary, [&](const Record& r) { out->assign(r.data.begin(), r.data.end()); });
}

bool RegistryStore::SetBinary(Hive hive, const char* key, const char* value, const std::vector<uint8_t>& data) {
  return SetValue(hive, key, value, Kind::Binary, std::string(data.begin(), data.end()), 0);
}

bool RegistryStore::KeyExists(Hive hive, const char* key) {
  Store store;
  return key != nullptr && Read(&store) && HasKey(store, hive, CanonicalKey(key));
}

bool RegistryStore::DeleteValue(Hive hive, const char* key, const char* value) {
  if (key == nullptr) return false;
  const std::string canonical = CanonicalKey(key);
  const std::string name = value != nullptr ? value : "";
  return Modify([&](Store& store) {
    int found = FindValue(store, hive, canonical, name);
    // Failed makes Modify answer false without saving, so deleting a missing value reports
    // failure.
    if (found == kNoRecord) return Edit::Failed;
    // Copied first, because erasing the record destroys its key string.
    std::string spelling = store.records[static_cast<size_t>(found)].key;
    store.records.erase(store.records.begin() + found);
    // Deleting a key's last value must not delete the key: if "A\B" held only this value and has
    // no subkeys, a marker for "A\B" takes its place.
    if (!HasKey(store, hive, canonical)) AddKeyRecord(store, hive, spelling);
    return Edit::Changed;
  });
}

bool RegistryStore::DeleteKey(Hive hive, const char* key) {
  if (key == nullptr) return false;
  const std::string canonical = CanonicalKey(key);
  if (canonical.empty()) return false;  // a hive's root cannot go
  return Modify([&](Store& store) {
    if (!HasKey(store, hive, canonical)) return Edit::Failed;
    // Worked out before the erase, while the records that hold the spelling are still there.
    std::string parent = ParentKey(SpellingOf(store, hive, canonical));
    // Removes the key with its whole subtree: values, subkeys and markers.
    store.records.erase(
        std::remove_if(store.records.begin(), store.records.end(),
                       [&](const Record& r) { return r.hive == hive && IsAtOrBelow(r.key, canonical); }),
        store.records.end());
    // The parent may have existed only through the deleted subtree. If "A\B" was all there was
    // below "A", a marker keeps "A"; the root needs none.
    if (!parent.empty() && !HasKey(store, hive, parent)) AddKeyRecord(store, hive, parent);
    return Edit::Changed;
  });
}

bool RegistryStore::ListSubKeys(Hive hive, const char* key, std::vector<std::string>* out) {
  if (key == nullptr || out == nullptr) return false;
  const std::string canonical = CanonicalKey(key);
  Store store;
  if (!Read(&store) || !HasKey(store, hive, canonical)) return false;
  std::vector<std::string> names;
  // The child's name begins after the key and its separator; below the root there is no separator
  // to skip.
  const size_t start = canonical.empty() ? 0 : canonical.size() + 1;
  for (const Record& r : store.records) {
    if (r.hive != hive || r.key.size() <= canonical.size() || !IsAtOrBelow(r.key, canonical)) continue;
    size_t end = r.key.find('\\', start);
    // For key "A" and record "A\B\C", start is 2 and end is 3, which gives "B". With no further
    // separator the rest of the key is the name.
    std::string child = r.key.substr(start, end == std::string::npos ? std::string::npos : end - start);
    bool known = false;
    // Many records can lie below one child, and their spellings may differ in case; the first one
    // met is listed.
    for (const std::string& n : names) known = known || EqualNoCase(n, child);
    if (!known) names.push_back(child);
  }
  // Sorted by folded name, so case does not affect the order.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Fold(a) < Fold(b); });
  *out = names;
  return true;
}

bool RegistryStore::ListValues(Hive hive, const char* key, std::vector<std::string>* out) {
  if (key == nullptr || out == nullptr) return false;
  const std::string canonical = CanonicalKey(key);
  Store store;
  if (!Read(&store) || !HasKey(store, hive, canonical)) return false;
  // Cleared only after the key was found, so a failed call leaves the caller's list alone.
  out->clear();
  for (const Record& r : store.records) {
    // Only the key's own values count, in the order of the records; the unnamed value appears as
    // an empty string.
    if (r.hive == hive && r.kind != Kind::Key && EqualNoCase(r.key, canonical)) {
      out->push_back(r.name);
    }
  }
  return true;
}

}  // namespace platform
