// IPlaylistLoader: one playlist file format (M3U, PLS, XPL) read into and
// written from PlaylistItemInfo records, or straight into and out of a
// playlist. Each loader is a class of zb2_core listed in the category
// CATID_PlaylistLoader, so the path expansion and the user interface find
// them by category; the user interface saves and loads its default playlist
// through the XPL loader by class ID.
//
// Threading: a loader keeps no state of its own; any thread may call any
// slot, and calls on several threads at once do not meet. A TFile belongs to
// the caller's thread for the length of a call.
//
// Ownership: a loader is one object of the library, counted but never
// destroyed by its count. Files, playlists and record lists are the caller's.
//
// Paths: relative locations in a file are made absolute against the folder
// of the file's own path (TFile::GetPath) when read; with relative asked,
// "file://" locations below that folder are written relative to it. Both "\"
// and "/" are read as separators, "/" is written. 8-bit text is UTF-8, read
// with the byte fallback (a byte that starts no valid sequence is the
// character of the same value, so Latin-1 lists read too); a UTF-8
// byte-order mark at the start of an M3U or PLS file is passed over.
//
// Answers (kErr... of BasicErrors.h): kErrInvalidParameter for a null file;
// kErrReadFailed when the file cannot be positioned at its start or read, is
// larger than kMaxPlaylistFileBytes, or (XPL) does not parse as XML;
// kErrWrongFileType for an XPL without its "xpl" instruction or element;
// kErrUnknownVersion for an XPL version below 1.0; kErrLibraryMissing when
// the INI or XML service cannot be had; kErrDiskFull when writing or saving
// fails.
#pragma once

#include <cstdint>

#include "core/playlist/IPlaylist.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"

// {3D0750BA-489D-4D8A-A942-2A51B209456D}
inline constexpr Guid IID_PlaylistLoader = {
    0x3D0750BA, 0x489D, 0x4D8A, {0xA9, 0x42, 0x2A, 0x51, 0xB2, 0x09, 0x45, 0x6D}};
// {F8C77DA3-A8F1-4D5B-8E98-ADF0B262FA06}: the category of the loaders.
inline constexpr Guid CATID_PlaylistLoader = {
    0xF8C77DA3, 0xA8F1, 0x4D5B, {0x8E, 0x98, 0xAD, 0xF0, 0xB2, 0x62, 0xFA, 0x06}};
// {0B1FC198-4D79-4BD7-ADC0-0B129465EC13}
inline constexpr Guid CLSID_M3uPlaylistLoader = {
    0x0B1FC198, 0x4D79, 0x4BD7, {0xAD, 0xC0, 0x0B, 0x12, 0x94, 0x65, 0xEC, 0x13}};
// {93908C99-38D8-4F9F-BA17-B864671C8753}
inline constexpr Guid CLSID_PlsPlaylistLoader = {
    0x93908C99, 0x38D8, 0x4F9F, {0xBA, 0x17, 0xB8, 0x64, 0x67, 0x1C, 0x87, 0x53}};
// {72C4FF21-B1DD-43DE-A949-558AC8F46813}
inline constexpr Guid CLSID_XplPlaylistLoader = {
    0x72C4FF21, 0xB1DD, 0x43DE, {0xA9, 0x49, 0x55, 0x8A, 0xC8, 0xF4, 0x68, 0x13}};

// Playlist files larger than this are not read (a list of 100,000 entries
// takes a few megabytes).
inline constexpr uint64_t kMaxPlaylistFileBytes = 64u << 20;

// A file type a loader reads: pattern ("*.m3u"), description, and the
// priority with which it is tried when a file's type is in doubt (higher
// first).
struct PlaylistFilter {
  TString<unsigned short> pattern;
  TString<char> description;
  int32_t priority;
};

class IPlaylistLoader : public IQorObject {
 public:
  // 0: always kErrUnknownType. 1, 2: count only.
  // 3: the array becomes the loader's one filter. 0.
  virtual int GetFilters(TArray<PlaylistFilter>* out) = 0;
  // 4: 1 when the file's content looks like the loader's format, else 0
  // (M3U: always 1).
  virtual int Detect(TFile* file) = 0;
  // 5: reads the file; when that succeeds the playlist's entries are
  // replaced by the records (under one holding of its lock, so its listeners
  // hear one change). Records a playlist refuses (no URL) are left out, with
  // a console warning that counts them. 0 or the first failure.
  virtual int ReadIntoPlaylist(TFile* file, IPlaylist* playlist) = 0;
  // 6: the array is emptied and gets one record per entry of the file; the
  // number of records.
  virtual int Read(TFile* file, PlaylistItemInfoList* out) = 0;
  // 7: the playlist's entries in list order, read under one holding of its
  // lock, written as 8. The number written or the first failure.
  virtual int WriteFromPlaylist(TFile* file, IPlaylist* playlist, bool extended, bool relative) = 0;
  // 8: the file (from its start, whatever it held before) becomes the
  // records; extended asks for the format's optional information (XPL
  // always writes it), relative for locations relative to the file's
  // folder. The number written.
  virtual int Write(TFile* file, const PlaylistItemInfoList& records, bool extended, bool relative) = 0;

 protected:
  ~IPlaylistLoader() = default;
};
