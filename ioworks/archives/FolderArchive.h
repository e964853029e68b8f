// FolderArchive: a plain folder served as a package. Every file below the
// folder is an entry named by its path under the folder, with "/" between the
// levels ("sub/x.psd").
//
// Names that are absolute or hold a ".." level are refused, so an entry can
// never reach outside the folder.
//
// Threading: one thread at a time (see ioworks/archives/IArchive.h). Buffers of
// ReadEntry are freed with FreeEntryBuffer (the archive's FreeBuffer).
#pragma once

#include <cstdint>

#include "framework/foundation/QorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "ioworks/archives/ArchiveBuffers.h"
#include "ioworks/archives/IArchive.h"

// True when name may be looked up below a folder: not empty, not absolute
// (no leading separator, no drive form), and no level that is "..".
bool IsSafeEntryName(const char* name);

class FolderArchive final : public QorObject<FolderArchive, IArchive> {
 public:
  // QueryInterface answers -15 for every interface.
  static constexpr Face kFaces[] = {Face::None()};

  FolderArchive() = default;

  // False when closed, the name is refused, or no file of that name exists.
  bool GetEntryInfo(const char* name, ArchiveEntryInfo& info) override;
  // The whole file; 0 when refused, missing, empty or unreadable.
  uint64_t ReadEntry(const char* name, void** buffer) override;
  void FreeBuffer(void* buffer) override;
  // The set name, else the root (the folder path followed by "/").
  void GetName(TString<unsigned short>& out) override;
  void SetName(const unsigned short* name) override;
  // Always false: a folder has no file form.
  bool OpenFile(const TFile& file) override;
  // Lists every file below the folder; false when the path is no folder.
  bool OpenW(const unsigned short* path) override;
  bool OpenA(const char* path) override;
  bool Close() override;
  int GetEntryCount() override;
  bool GetEntryInfoAt(int index, ArchiveEntryInfo& info) override;
  uint64_t ReadEntryAt(int index, void** buffer) override;

 private:
  TString<unsigned short> PathOf(const char* name) const;

  StringArray<unsigned short> m_entries;  // full paths, each starting with m_root
  TString<unsigned short> m_root;         // empty when closed
  TString<unsigned short> m_name;
};
