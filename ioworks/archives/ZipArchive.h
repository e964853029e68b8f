// ZipArchive: a zip file read through minizip's unzip functions, which reach
// the bytes only through the archive's own copy of a TFile (so a zip may lie
// on disk or in a memory block, and may be appended to another file).
//
// Threading: one thread at a time (see ioworks/archives/IArchive.h). Buffers of
// ReadEntry are freed with FreeEntryBuffer (the archive's FreeBuffer).
#pragma once

#include <cstdint>

#include "framework/foundation/QorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"
#include "ioworks/archives/ArchiveBuffers.h"
#include "ioworks/archives/IArchive.h"

class ZipArchive final : public QorObject<ZipArchive, IArchive> {
 public:
  // IID_Archive answers this; anything else -15.
  static constexpr Face kFaces[] = {Face::Of<IArchive>(IID_Archive)};

  ZipArchive() = default;
  ~ZipArchive();

  // Names compare byte by byte, case-sensitive; folder records ("x/") are not
  // entries.
  bool GetEntryInfo(const char* name, ArchiveEntryInfo& info) override;
  uint64_t ReadEntry(const char* name, void** buffer) override;
  void FreeBuffer(void* buffer) override;
  // The set name, else the file's path (empty when closed).
  void GetName(TString<unsigned short>& out) override;
  void SetName(const unsigned short* name) override;
  // False when the file is not open, is no zip, or has no records.
  bool OpenFile(const TFile& file) override;
  bool OpenW(const unsigned short* path) override;
  bool OpenA(const char* path) override;
  bool Close() override;
  int GetEntryCount() override;
  bool GetEntryInfoAt(int index, ArchiveEntryInfo& info) override;
  uint64_t ReadEntryAt(int index, void** buffer) override;

 public:
  struct Stream;  // minizip's view of m_file (ZipArchive.cpp)

 private:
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
  TString<unsigned short> m_name;
};
