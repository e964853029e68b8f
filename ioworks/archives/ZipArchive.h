// ZipArchive: a zip file read through minizip's unzip functions, which reach
// the bytes only through the archive's own copy of a TFile (so a zip may lie
// on disk or in a memory block, and may be appended to another file).
//
// Threading: one thread at a time (see ioworks/archives/IArchive.h). Buffers of
// ReadEntry are freed with FreeEntryBuffer (the archive's FreeBuffer).
#pragma once

#include <cstdint>

#include "framework/foundation/TArray.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"
#include "ioworks/archives/ArchiveBuffers.h"
#include "ioworks/archives/IArchive.h"
#include "ioworks/archives/PackageArchive.h"

class ZipArchive final : public PackageArchive<ZipArchive> {
 public:
  // IID_Archive answers this; anything else -15.
  static constexpr Face kFaces[] = {Face::Of<IArchive>(IID_Archive)};

  ZipArchive() = default;
  ~ZipArchive();

  // Names compare byte by byte, case-sensitive; folder records ("x/") are not
  // entries. GetName: the set name, else the file's path (empty when closed).
  // False when the file is not open, is no zip, or has no records.
  bool OpenFile(const TFile& file) override;
  bool Close() override;

  struct Stream;  // minizip's view of m_file (ZipArchive.cpp)

 private:
  friend PackageArchive<ZipArchive>;
  int Count() { return m_entries.Count(); }
  // Both take any index: Find answers kNoEntry for a name that is not there.
  bool DescribeAt(int index, ArchiveEntryInfo& info);
  uint8_t* ReadAt(int index, uint64_t* size);
  bool DescribeNamed(const char* name, ArchiveEntryInfo& info) { return DescribeAt(Find(name), info); }
  uint8_t* ReadNamed(const char* name, uint64_t* size) { return ReadAt(Find(name), size); }
  void OwnName(TString<unsigned short>& out) { m_file.GetPath(out); }
  // The path opened as a file, then OpenFile; closed when it does not open.
  template <typename C>
  bool OpenPath(const C* path);

  // Where an entry's central record lies (minizip's unz64_file_pos), so a
  // lookup goes straight to it instead of scanning the central directory.
  struct Position {
    uint64_t record;  // offset of the central record in the central directory
    uint64_t number;  // its number in the directory
  };
  int Find(const char* name) const;
  bool Select(int index, struct unz_file_info64_s& info);

  void* m_zip = nullptr;  // unzFile
  StringArray<char> m_entries;
  TArray<Position> m_positions;  // one per entry
  TFile m_file;
  Stream* m_stream = nullptr;
  uint64_t m_fileSize = 0;
};
