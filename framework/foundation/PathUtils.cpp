/*
 * Joins, splits and resolves path text, compares texts with or without regard to case, and asks
 * the platform layer about files, environment and current directory. Joining, directory extraction
 * and resolving are templates over the character type with thin 8-bit and 16-bit overloads on top.
 * Splitting and resolving work on the characters and do not consult the file system. The two
 * comparisons follow one scheme but fold differently, because one reads UTF-8 bytes and the other
 * 16-bit units.
 */
#include "framework/foundation/PathUtils.h"

#include <string>

#include "platform/File.h"
#include "platform/Process.h"

bool IsWindowsNT() { return platform::GetOsVersion().platformId != 1; }

// A failed read leaves out as it was, unlike GetCurrentDirectoryPath, which releases it.
bool ReadEnvironmentVariable(const char* name, TString<char>& out) {
  std::string value;
  if (!name || !platform::GetEnvironment(name, &value)) return false;
  out.Assign(value.c_str(), static_cast<int>(value.size()));
  return true;
}

// Whatever kind the platform reports other than missing counts as existing, so true does not prove
// a regular file.
bool FileExists(const char* path) { return path && *path && platform::PathKind(path) != platform::kPathMissing; }

bool FileExists(const unsigned short* path) {
  if (!path || !*path) return false;
  TString<char> narrow;
  narrow.AssignW(path);
  return FileExists(narrow.Chars());
}

namespace {

// The separators are arrays of C so that one body serves both character widths. "d/", "a" and
// "txt" give "d//a.txt": a doubled separator is kept here, while ResolvePathT drops one found in
// its path argument.
template <typename C>
TString<C> MakePathT(const C* directory, const C* name, const C* extension) {
  static const C kSep[2] = {'/', 0};
  static const C kDot[2] = {'.', 0};
  TString<C> out(directory);
  out += kSep;
  out += name;
  if (extension && *extension) {
    out += kDot;
    out += extension;
  }
  return out;
}

template <typename C>
TString<C> ExtractDirectoryT(const C* path) {
  static const C kDot[2] = {'.', 0};
  int n = path ? TextLength(path) : 0;
  // Stopping at index 1 leaves a leading separator to the test below: "a/b" gives "a", "/a" gives
  // "", and "abc" falls through to ".".
  for (int i = n - 1; i >= 1; --i)
    if (IsPathSeparator(static_cast<unsigned>(path[i]))) return TString<C>(path, i);
  if (n > 0 && IsPathSeparator(static_cast<unsigned>(path[0]))) return TString<C>();
  return TString<C>(kDot);
}

// What LastSeparator answers for a path without separator: the name then
// starts at kNoSeparator + 1, the path's first character.
constexpr int kNoSeparator = -1;

template <typename C>
int LastSeparator(const C* path, int n) {
  for (int i = n - 1; i >= 0; --i)
    if (IsPathSeparator(static_cast<unsigned>(path[i]))) return i;
  return kNoSeparator;
}

// Applies path to base one component at a time. Base "a/b" with "../c" first shrinks to "a/", then
// grows to "a/c"; a separator at the end of path survives, so "../c/" gives "a/c/".
template <typename C>
TString<C> ResolvePathT(const C* base, const C* path) {
  if (!path) path = TString<C>().Chars();
  if (IsPathSeparator(static_cast<unsigned>(path[0])) || (path[0] && path[1] == ':')) return TString<C>(path);

  // Build in a plain buffer: components only ever shorten or extend the end.
  std::basic_string<C> result;
  if (base) result.assign(base, static_cast<size_t>(TextLength(base)));
  const C* p = path;
  while (*p) {
    const C* start = p;
    while (*p && !IsPathSeparator(static_cast<unsigned>(*p))) ++p;
    size_t len = static_cast<size_t>(p - start);
    bool hasSep = *p != 0;
    if (hasSep) ++p;  // the separator that ends the component travels with it
    // Doubled separators yield empty components, which add nothing.
    if (len == 0) continue;
    if (len == 1 && start[0] == '.') continue;
    if (len == 2 && start[0] == '.' && start[1] == '.') {
      // A ".." with nothing left to remove is ignored, so climbing too far stops at the empty
      // text.
      if (result.empty()) continue;
      // The trailing separator has to go first, or the loop below would stop on it at once and
      // remove no component: "a/b/" becomes "a/b", then "a/".
      if (IsPathSeparator(static_cast<unsigned>(result.back()))) result.pop_back();
      while (!result.empty() && !IsPathSeparator(static_cast<unsigned>(result.back()))) result.pop_back();
      continue;
    }
    // An empty result also gets a separator, so a null or empty base with "x" gives "/x".
    if (result.empty() || !IsPathSeparator(static_cast<unsigned>(result.back()))) result.push_back('/');
    result.append(start, len);
    if (hasSep) result.push_back('/');
  }
  return TString<C>(result.c_str(), static_cast<int>(result.size()));
}

}  // namespace

TString<unsigned short> MakePath(const unsigned short* d, const unsigned short* n, const unsigned short* e) {
  return MakePathT(d, n, e);
}
TString<char> MakePath(const char* d, const char* n, const char* e) { return MakePathT(d, n, e); }

TString<unsigned short> ExtractDirectory(const unsigned short* path) { return ExtractDirectoryT(path); }
TString<char> ExtractDirectory(const char* path) { return ExtractDirectoryT(path); }

TString<unsigned short> FileNameOfPath(const unsigned short* path) {
  if (!path) return TString<unsigned short>();
  int n = TextLength(path);
  int sep = LastSeparator(path, n);
  return TString<unsigned short>(path + sep + 1, n - sep - 1);
}

TString<unsigned short> PathWithoutExtension(const unsigned short* path) {
  if (!path) return TString<unsigned short>();
  int n = TextLength(path);
  int sep = LastSeparator(path, n);
  // Scanning forward from the name's start cuts at its first dot and passes over dots in
  // directories: "d.x/a.tar.gz" gives "d.x/a".
  for (int i = sep + 1; i < n; ++i)
    if (path[i] == '.') return TString<unsigned short>(path, i);
  return TString<unsigned short>(path);
}

TString<unsigned short> ResolvePath(const unsigned short* base, const unsigned short* path) {
  return ResolvePathT(base, path);
}
TString<char> ResolvePath(const char* base, const char* path) { return ResolvePathT(base, path); }

bool GetCurrentDirectoryPath(TString<unsigned short>& out) {
  std::string dir;
  if (!platform::GetCurrentDir(&dir)) {
    out.Release();
    return false;
  }
  out.AssignA(dir.c_str(), static_cast<int>(dir.size()));
  return true;
}

namespace {

// The orders CompareText answers where it does not answer a difference.
constexpr int kSortsBefore = -1;
constexpr int kSameText = 0;
constexpr int kSortsAfter = 1;

}  // namespace

int CompareText(const char* a, const char* b, bool caseSensitive, int count) {
  if (a == b) return kSameText;
  if (!a) return kSortsAfter;
  if (!b) return kSortsBefore;
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  if (caseSensitive) {
    for (int i = 0; count < 0 || i < count; ++i) {
      if (x[i] != y[i]) return x[i] < y[i] ? kSortsBefore : kSortsAfter;
      // The characters are equal at this point, so testing one side for the terminator covers
      // both.
      if (!x[i]) break;
    }
    return kSameText;
  }
  // Latin-1 letters arrive as the UTF-8 pairs C3 80..9E (upper) and C3 A0..BE
  // (lower): fold the second byte of such a pair.
  for (int i = 0; count < 0 || i < count; ++i) {
    // Bytes from 0x80 up bypass FoldCase, which would take them for Latin-1 characters and turn
    // the lead byte C3 into E3.
    unsigned cx = x[i] < 0x80 ? FoldCase(x[i]) : x[i];
    unsigned cy = y[i] < 0x80 ? FoldCase(y[i]) : y[i];
    // The lead byte is checked in the unfolded text one position back. C3 89 folds to C3 A9; 97 is
    // left out because C3 97 is the multiplication sign, not a letter.
    if (i > 0 && x[i - 1] == 0xC3 && cx >= 0x80 && cx <= 0x9E && cx != 0x97) cx += 0x20;
    if (i > 0 && y[i - 1] == 0xC3 && cy >= 0x80 && cy <= 0x9E && cy != 0x97) cy += 0x20;
    // The size of this answer is a byte difference ("a" against "c" gives -2), whereas the
    // case-sensitive branch answers -1 or 1, so callers may rely on the sign alone.
    if (cx != cy) return static_cast<int>(cx) - static_cast<int>(cy);
    if (!x[i]) break;
  }
  return kSameText;
}

int CompareTextW(const unsigned short* a, const unsigned short* b, bool caseSensitive, int count) {
  if (a == b) return kSameText;
  if (!a) return kSortsAfter;
  if (!b) return kSortsBefore;
  for (int i = 0; count < 0 || i < count; ++i) {
    // A 16-bit unit holds a whole Latin-1 letter, so FoldCase applies directly without the pair
    // handling of CompareText.
    unsigned cx = caseSensitive ? a[i] : FoldCase(a[i]);
    unsigned cy = caseSensitive ? b[i] : FoldCase(b[i]);
    if (cx != cy) return cx < cy ? kSortsBefore : kSortsAfter;
    if (!a[i]) break;
  }
  return kSameText;
}
