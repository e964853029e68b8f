#include "ioworks/files/FindFiles.h"

#include <string>
#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/Wildcard.h"
#include "platform/File.h"

namespace {

constexpr int kListCouldNotGrow = kErrOutOfMemory;

// The OS form of a text: 8-bit texts are taken as they are, 16-bit ones are
// encoded as UTF-8.
TString<char> NativeText(const char* text, int count) { return TString<char>(text, count); }
TString<char> NativeText(const unsigned short* text, int count) {
  TString<char> out;
  out.AssignW(text, count);
  return out;
}
void FromNative(const std::string& name, TString<char>& out) {
  out.Assign(name.c_str(), static_cast<int>(name.size()));
}
void FromNative(const std::string& name, TString<unsigned short>& out) {
  out.AssignA(name.c_str(), static_cast<int>(name.size()));
}
bool NameMatches(const char* pattern, const TString<char>& name) {
  return WildcardMatchA(pattern, name.Chars(), -1) == 0;
}
bool NameMatches(const unsigned short* pattern, const TString<unsigned short>& name) {
  return WildcardMatchW(pattern, name.Chars(), -1) == 0;
}

enum class EntryKind { File, Directory, LinkedDirectory };

template <typename C>
int FindFilesT(StringArray<C>& list, const C* pattern, FindFilesFlags flags) {
  static const C kSeparator[2] = {'/', 0};
  static const C kCurrent[2] = {'.', 0};
  int length = TextLength(pattern);
  if (length == 0) return 0;
  int lastSeparator = -1;
  for (int i = length - 1; i >= 0 && lastSeparator < 0; --i)
    if (IsPathSeparator(static_cast<unsigned>(pattern[i]))) lastSeparator = i;

  // The directory the results are built on, the folder the OS reads (the
  // pattern up to and including its last separator), and the name pattern.
  TString<C> directory = lastSeparator < 0 ? TString<C>(kCurrent) : TString<C>(pattern, lastSeparator);
  TString<char> folder = lastSeparator < 0 ? TString<char>(".") : NativeText(pattern, lastSeparator + 1);
  const C* namePattern = pattern + lastSeparator + 1;

  // The names are gathered before anything is entered, so a deep tree holds
  // one open folder at a time.
  struct Entry {
    std::string name;
    EntryKind kind;
  };
  std::vector<Entry> entries;
  bool readable = platform::ListDirectory(folder.Chars(), [&](const platform::DirEntry& e) {
    EntryKind kind = e.isDirectory ? EntryKind::Directory : EntryKind::File;
    // A link to a folder reads as a folder but is never entered.
    if (e.isSymlink &&
        platform::PathKind((std::string(folder.Chars()) + "/" + e.name).c_str()) == platform::kPathDirectory)
      kind = EntryKind::LinkedDirectory;
    entries.push_back(Entry{e.name, kind});
    return true;
  });
  if (!readable) return 0;

  if ((flags & kFindAppend) == 0) list.RemoveAll();
  const FindFilesFlags inner = static_cast<FindFilesFlags>(flags | kFindAppend);
  TString<C> base = directory;
  if (directory.IsEmpty() || !IsPathSeparator(static_cast<unsigned>(directory[directory.Length() - 1])))
    base += kSeparator;

  int count = 0;
  for (const Entry& entry : entries) {
    TString<C> name;
    FromNative(entry.name, name);
    TString<C> path = base;
    path += name;
    bool isDirectory = entry.kind != EntryKind::File;
    if (entry.kind == EntryKind::Directory && (flags & kFindRecurse)) {
      TString<C> subPattern = path;
      subPattern += kSeparator;
      subPattern += namePattern;
      int added = FindFilesT(list, subPattern.Chars(), inner);
      if (added < 0) return added;
      count += added;
    }
    bool wanted = isDirectory ? (flags & kFindDirectories) != 0 : (flags & kFindNoFiles) == 0;
    if (wanted && NameMatches(namePattern, name)) {
      if (!list.Append(path)) return kListCouldNotGrow;
      ++count;
    }
  }
  return count;
}

// Days from 1601-01-01 to a civil date, done in the proleptic Gregorian
// calendar on years that start on 1 March, so that the leap day is the last
// day of a year:
//   z   = days since 0000-03-01; 1601-01-01 is day 584694 of that count
//         (1970-01-01 is day 719468, and 1601-01-01 lies 134774 days before it)
//   era = the 400-year cycle (146097 days) holding z, doe = the day in it
//   yoe = the year in the cycle: doe less one day per 4 years, plus one per
//         100, less one per 400 (the leap days before it), over 365
//   doy = the day in that March-based year; mp = its month counted from
//         March, as (5 * doy + 2) / 153 (months of 31,30,31,30,31 days repeat
//         every 153 days)
//   the civil month is mp + 3 (Mar..Dec) or mp - 9 (Jan, Feb, which belong
//   to the next civil year).
void CivilFromDays(int64_t days1601, int64_t* year, int* month, int* day) {
  int64_t z = days1601 + 584694;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2 ? 1 : 0);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

}  // namespace

int FindFilesW(StringArray<unsigned short>& list, const unsigned short* pattern, const FindFilesFlags& flags) {
  return FindFilesT(list, pattern, flags);
}

int FindFilesA(StringArray<char>& list, const char* pattern, const FindFilesFlags& flags) {
  return FindFilesT(list, pattern, flags);
}

bool FileModifiedTime(const unsigned short* path, FileTime& out) {
  TString<char> native = NativeText(path, -1);
  int64_t ticks = 0;  // 100 ns units since 1601-01-01 UTC
  if (native.IsEmpty() || !platform::LastWriteTime(native.Chars(), &ticks)) return false;
  int64_t seconds = FloorDiv(ticks, 10000000);
  int64_t days = FloorDiv(seconds, 86400);
  int64_t inDay = seconds - days * 86400;
  int64_t year = 0;
  int month = 0, day = 0;
  CivilFromDays(days, &year, &month, &day);
  out.second = static_cast<int32_t>(inDay % 60);
  out.minute = static_cast<int32_t>(inDay / 60 % 60);
  out.hour = static_cast<int32_t>(inDay / 3600);
  out.day = day;
  out.month = month - 1;
  out.year = static_cast<int32_t>(year);
  out.unused[0] = out.unused[1] = out.unused[2] = 0;
  return true;
}

bool IsDirectoryW(const unsigned short* path) { return GetPathKindW(path) == platform::kPathDirectory; }

bool IsDirectoryA(const char* path) { return path && *path && platform::PathKind(path) == platform::kPathDirectory; }
