// What the three playlist formats share: the content of a file read whole,
// locations turned into URLs and back, the lengths they store in whole
// seconds, and the 8-bit text they write.
//
// Threading: pure functions, and a content object that belongs to one call.
#pragma once

#include <cstdint>

#include "core/playlist/PlaylistItemInfo.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"

// The bytes of a file from its start, held while the object lives (through
// a copy of the caller's TFile, so a content lock the caller holds is
// neither taken nor dropped).
class PlaylistFileContent {
 public:
  explicit PlaylistFileContent(TFile* file);
  ~PlaylistFileContent();
  PlaylistFileContent(const PlaylistFileContent&) = delete;
  PlaylistFileContent& operator=(const PlaylistFileContent&) = delete;

  // 0; kErrInvalidParameter for a null file; kErrReadFailed when the file
  // cannot be positioned or read, or is larger than kMaxPlaylistFileBytes.
  int Status() const { return m_status; }
  const char* Bytes() const { return static_cast<const char*>(m_data); }
  uint64_t Size() const { return m_size; }
  // The bytes after a UTF-8 byte-order mark, when one starts the file.
  uint64_t TextStart() const;

 private:
  TFile m_reader;
  const void* m_data = nullptr;
  uint64_t m_size = 0;
  int m_status;
};

// The file's size when it is small enough to be read as a playlist; else
// kErrReadFailed (also when the size cannot be had).
int PlaylistFileSize(TFile* file, uint64_t* size);

// True when the 8-bit mark (matched without regard to case) starts at some
// offset of the content.
bool ContentHolds(const PlaylistFileContent& content, const char* mark);

// Takes out of the records read from a playlist file those a playlist
// refuses (a record without a URL, as an XPL entry with an empty "URL"
// reads), so that one bad entry does not lose the file's others: AddItems
// refuses the whole list for one of them. Answers how many went, and when
// any did, says so on the console, naming the file.
int SkipRefusedRecords(PlaylistItemInfoList* records, TFile* file);

// The folder relative locations of the file are read against (the folder of
// its path; "." for a file without one).
TString<unsigned short> PlaylistFolderOf(TFile* file);

// A location read from a playlist as the entry's URL: a text holding "://"
// is a URL already; anything else is a path, made absolute against folder.
TString<unsigned short> UrlOfLocation(const TString<unsigned short>& folder, const TString<unsigned short>& location);

// An entry's URL as a playlist line writes it: a "file://" URL (any case) as
// its path, made relative to folder when asked; any other URL unchanged.
TString<unsigned short> LocationOfUrl(const TString<unsigned short>& url, const TString<unsigned short>& folder,
                                      bool relative);
// A "file://" URL (any case) with its path made relative to folder, still a
// "file://" URL; any other URL unchanged.
TString<unsigned short> RelativeFileUrl(const TString<unsigned short>& url, const TString<unsigned short>& folder);

// A text as one line of 8-bit (UTF-8) text: line breaks become spaces (a
// break in a title would start a line of its own, which a reader takes for
// an entry) and blanks at both ends go (the readers trim them anyway).
TString<char> OneLine(const TString<unsigned short>& text);

// The length a line-based format stores: whole seconds (rounded) for a
// record with an estimated or verified duration, saturated to 32 bits. False
// when the record carries none.
bool WholeSeconds(const PlaylistItemInfo& info, int32_t* seconds);
// The record names a length that is not known or never ends: written as -1.
bool LengthUnknown(const PlaylistItemInfo& info);
// A length read from a file: seconds as an estimate; a negative number (-1
// for a stream) as a length not known.
void SetLengthFromFile(PlaylistItemInfo* info, int32_t seconds);

// Writes bytes as the file's whole content, from its start (what stood
// beyond them is cut off). 0, or kErrDiskFull when a step fails.
int WriteWholeFile(TFile* file, const void* bytes, uint64_t size);
// Moves the file to its start before a service writes it; kErrDiskFull when
// it cannot be moved.
int RewindForWriting(TFile* file);
// After a service wrote the file from its start: what stood beyond the end
// of the writing is cut off. 0 or kErrDiskFull.
int CutAfterWriting(TFile* file);
