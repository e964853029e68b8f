// The paths of playlist files: relative locations inside a playlist made
// absolute against the playlist's folder, and absolute paths made relative
// to it for writing.
//
// Both "\" and "/" are read as separators (lists written on other systems
// use "\"); every path built here uses "/". A path is absolute when it
// begins with a separator or its second character is ":" (a stored drive
// form). Names compare exactly: on this platform "Music" and "music" are two
// folders, so a path is only made relative to a folder it really lies in.
//
// The folder of a playlist file and its name part are the foundation's
// ExtractDirectory and FileNameOfPath (PathUtils.h).
//
// Threading: pure functions.
#pragma once

#include "framework/foundation/TString.h"

// directory + relative: "." is skipped, ".." takes the last component off,
// any other component is appended; an absolute relative answers unchanged
// (but for its separators); an empty relative answers the directory and a
// separator. JoinPath("/a/b", "..\\c\\.\\d.mp3") is "/a/c/d.mp3".
TString<unsigned short> JoinPath(const TString<unsigned short>& directory, const TString<unsigned short>& relative);

// path relative to directory through their longest common leading folder:
// one "../" per component of directory below it, then the rest of path.
// A path that shares no leading folder with directory answers unchanged (but
// for its separators). MakeRelativePath("/a/b", "/a/c/x.mp3") is
// "../c/x.mp3"; with "/a/bc/x.mp3" it is "../bc/x.mp3".
TString<unsigned short> MakeRelativePath(const TString<unsigned short>& directory, const TString<unsigned short>& path);
