// Path, comparison and environment helpers of the foundation.
//
// Pure functions on their arguments (the environment and current-directory
// reads ask the process), safe on any thread.
//
// Paths: "\" and "/" are both read as separators; the paths built here use
// "/". A path is absolute when it begins with a separator or its second
// character is ":" (a stored drive form).
#pragma once

#include "framework/foundation/TString.h"

// True on the NT family of the original platform: decides between the 16-bit
// and 8-bit forms of system calls. This platform always reports that family.
bool IsWindowsNT();

// False for a null name or an unset variable.
bool ReadEnvironmentVariable(const char* name, TString<char>& out);

bool FileExists(const unsigned short* path);
bool FileExists(const char* path);

// directory + "/" + name, then "." + extension when the extension is
// non-empty. The separator is always inserted, even after an empty directory
// or one that already ends with a separator.
TString<unsigned short> MakePath(const unsigned short* directory, const unsigned short* name,
                                 const unsigned short* extension = nullptr);
TString<char> MakePath(const char* directory, const char* name, const char* extension = nullptr);

// The text before the last separator (the first character is not looked at);
// "" when the only separator is the first character; "." without separator.
TString<unsigned short> ExtractDirectory(const unsigned short* path);
TString<char> ExtractDirectory(const char* path);
// The text after the last separator (the whole path without one).
TString<unsigned short> FileNameOfPath(const unsigned short* path);
// The path up to the first "." after the last separator.
TString<unsigned short> PathWithoutExtension(const unsigned short* path);

// An absolute path from base and path: absolute paths answer unchanged;
// otherwise path's components are applied to base ("." skipped, ".." removes
// the last component).
TString<unsigned short> ResolvePath(const unsigned short* base, const unsigned short* path);
TString<char> ResolvePath(const char* base, const char* path);

bool GetCurrentDirectoryPath(TString<unsigned short>& out);

// 0 equal, negative when a sorts first, positive otherwise. count -1 compares
// whole texts, else at most count characters. Without regard to case, ASCII
// and Latin-1 letters fold (8-bit text is read as UTF-8). A null a answers 1
// and a null b -1; the same pointer compares equal.
int CompareText(const char* a, const char* b, bool caseSensitive, int count = -1);
int CompareTextW(const unsigned short* a, const unsigned short* b, bool caseSensitive, int count = -1);

// The lower-case form of a character for comparisons without regard to case
// (ASCII and Latin-1 letters; everything else unchanged).
inline unsigned FoldCase(unsigned c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  return c;
}

inline bool IsPathSeparator(unsigned c) { return c == '/' || c == '\\'; }
