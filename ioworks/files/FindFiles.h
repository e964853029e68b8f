// FindFiles: the recursive directory listing behind folder archives, language
// files and the file registry; the last-write time of a file; and the 16-bit
// text comparison the services use for paths and names.
//
// Threading: free functions on their arguments, safe on any thread; the list
// a listing fills belongs to the caller, who serialises access to it.
//
// Paths: "\" and "/" both separate in a pattern; the paths the listing builds
// use "/". A listing never follows a link into a folder: a link to a folder is
// listed as a folder (with kFindDirectories) but not entered, so a link loop
// cannot make it recurse without end.
#pragma once

#include <cstdint>

#include "framework/foundation/PathUtils.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

// Listing flags (one byte).
typedef uint8_t FindFilesFlags;
constexpr FindFilesFlags kFindAppend = 0x01;       // keep what the list holds; else it is cleared
constexpr FindFilesFlags kFindRecurse = 0x02;      // list subdirectories too, depth first
constexpr FindFilesFlags kFindDirectories = 0x04;  // list directories whose names match
constexpr FindFilesFlags kFindNoFiles = 0x08;      // list no files

// Lists the entries matching pattern ("dir/*.xml": directory, then a name
// pattern compared without regard to case; no separator: the current
// directory ".") as directory + "/" + name, in the order the system returns
// names; with kFindRecurse a subdirectory's entries come where the
// subdirectory is met, before the subdirectory itself. Answers the number of
// paths added; 0 when the directory cannot be read (the list is then left as
// it was, even without kFindAppend); kErrOutOfMemory when the list could not
// grow.
int FindFilesW(StringArray<unsigned short>& list, const unsigned short* pattern, const FindFilesFlags& flags);
int FindFilesA(StringArray<char>& list, const char* pattern, const FindFilesFlags& flags);

// A last-write time in UTC, field by field (32-bit each).
struct FileTime {
  int32_t second;
  int32_t minute;
  int32_t hour;
  int32_t day;        // of the month, 1..31
  int32_t month;      // 0 = January
  int32_t year;       // the full year
  int32_t unused[3];  // always 0
};

// False when the path does not exist.
bool FileModifiedTime(const unsigned short* path, FileTime& out);

// 0 when equal; the same pointer is equal; a null a answers 1, a null b -1.
// count -1 compares whole texts, else at most count characters.
inline int CompareStrW(const unsigned short* a, const unsigned short* b, bool caseSensitive, int count = -1) {
  return CompareTextW(a, b, caseSensitive, count);
}

// True when the path exists and is a directory (links followed).
bool IsDirectoryW(const unsigned short* path);
bool IsDirectoryA(const char* path);
