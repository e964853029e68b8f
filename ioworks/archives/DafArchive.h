// DafReader and DafArchive: the system's own package format, read only.
//
// A package is a directory followed by the entries' bytes, each stored plainly
// or as a zlib stream. It may start anywhere in a file (a program can carry one
// appended to itself): the reader takes the file's position at open as the
// package's base and puts the position back there after every read.
//
// Layouts (all numbers little-endian, offsets from the base):
//   version 1  "DAF\0LIST\0\0\0\0", directory size u32 @12, count u32 @104,
//              count entries of 100 bytes @108: flags u32 (bit 0 zlib),
//              name[84] zero-terminated, offset u32 (from the base), stored
//              size u32, uncompressed size u32.
//   version 2  "DAF\0LISTREV2", directory size u32 @12, count u32 @44,
//              entries @48 one after the other: flags u16 (bit 0 zlib, bit 1 a
//              u32 number instead of a name), the number or a zero-terminated
//              name of at most 80 bytes, offset u32 (from base + directory
//              size), stored size u32, uncompressed size u32.
// Both are read field by field; nothing in memory mirrors the stored records.
//
// Threading: a reader and its archive belong to one thread at a time (see
// ioworks/archives/IArchive.h). Buffers of ReadEntry are freed with FreeEntryBuffer
// (the archive's FreeBuffer).
#pragma once

#include <cstdint>

#include "framework/foundation/TArray.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"
#include "ioworks/archives/ArchiveBuffers.h"
#include "ioworks/archives/IArchive.h"
#include "ioworks/archives/PackageArchive.h"

class DafReader {
 public:
  // The directory at the file's current position (the reader keeps a copy of
  // the file); null when no readable package stands there.
  static DafReader* Open(const TFile& file);
  // The path opened for reading (the base is the file's start).
  static DafReader* OpenW(const unsigned short* path);
  static DafReader* OpenA(const char* path);
  ~DafReader() = default;
  DafReader(const DafReader&) = delete;
  DafReader& operator=(const DafReader&) = delete;

  // 1 or 2.
  int GetVersion() const { return m_version; }
  int GetEntryCount() const { return m_entries.Count(); }
  // The entry's bytes (inflated for zlib entries) in a new buffer, *size their
  // count; null (and *size 0) when absent, out of the file or not inflatable.
  // By name: the last entry of exactly that name.
  uint8_t* ReadEntry(const char* name, uint64_t* size);
  uint8_t* ReadEntryAt(int index, uint64_t* size);
  // Entry information; false when index is out of range. A numbered entry
  // has an empty name.
  bool GetEntryInfoAt(int index, ArchiveEntryInfo& info) const;
  // Which of the entries of one name a lookup finds.
  enum class Match { kFirst, kLast };
  // The index of the first (or last) entry of exactly that name, kNoEntry
  // when none; numbered entries never match.
  int FindEntry(const char* name, Match match) const;
  TFile& File() { return m_file; }

 private:
  struct Entry {
    uint32_t flags;      // bit 0 zlib; bit 1 numbered (version 2)
    uint32_t number;     // numbered entries
    TString<char> name;  // named entries
    uint64_t offset;     // from the base
    uint32_t storedSize;
    uint32_t size;  // uncompressed size of a zlib entry
  };
  DafReader() = default;
  bool ReadDirectory();
  bool ReadVersion1(uint64_t available);
  bool ReadVersion2(uint64_t available, uint32_t directorySize);

  TFile m_file;
  uint64_t m_base = 0;
  int m_version = 0;
  TArray<Entry> m_entries;
};

// The version of a package at the file's current position (1 or 2), 0 when
// none; the position is left as it was.
int DafVersionAt(TFile& file);
bool IsDafAt(TFile& file);
bool IsDafFile(const unsigned short* path);
bool IsDafFile(const char* path);

class DafArchive final : public PackageArchive<DafArchive> {
 public:
  // QueryInterface answers -15 for every interface.
  static constexpr Face kFaces[] = {Face::None()};

  DafArchive() = default;
  ~DafArchive();

  // Names compare byte by byte, case-sensitive: GetEntryInfo describes the
  // first entry of the name, ReadEntry reads the last. GetName: the set name,
  // else the path of the package's file; "::null::" when closed.
  bool OpenFile(const TFile& file) override;
  bool Close() override;

 private:
  friend PackageArchive<DafArchive>;
  // Opening again closes first.
  bool OpenPath(const unsigned short* path) {
    Close();
    return Adopt(DafReader::OpenW(path));
  }
  bool OpenPath(const char* path) {
    Close();
    return Adopt(DafReader::OpenA(path));
  }
  int Count() { return m_reader ? m_reader->GetEntryCount() : 0; }
  bool DescribeAt(int index, ArchiveEntryInfo& info) { return m_reader->GetEntryInfoAt(index, info); }
  uint8_t* ReadAt(int index, uint64_t* size) { return m_reader->ReadEntryAt(index, size); }
  bool DescribeNamed(const char* name, ArchiveEntryInfo& info) {
    return m_reader && m_reader->GetEntryInfoAt(m_reader->FindEntry(name, DafReader::Match::kFirst), info);
  }
  uint8_t* ReadNamed(const char* name, uint64_t* size) { return m_reader ? m_reader->ReadEntry(name, size) : nullptr; }
  void OwnName(TString<unsigned short>& out);
  bool Adopt(DafReader* reader);

  DafReader* m_reader = nullptr;
};
