// FolderArchive: a plain folder served as a package. Every file below the
// folder is an entry named by its path under the folder, with "/" between the
// levels ("sub/x.psd").
//
// Names that are absolute or hold a ".." level are refused, and every entry is
// opened below the folder following links only while they stay inside it: a
// link to a file or a folder outside is no entry (not listed, not described,
// not read), so an entry can never reach outside the folder.
//
// Threading: one thread at a time (see ioworks/archives/IArchive.h). Buffers of
// ReadEntry are freed with FreeEntryBuffer (the archive's FreeBuffer).
#pragma once

#include <cstdint>
#include <string>

#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "ioworks/archives/ArchiveBuffers.h"
#include "ioworks/archives/IArchive.h"
#include "ioworks/archives/PackageArchive.h"

// True when name may be looked up below a folder: not empty, not absolute
// (no leading separator, no drive form), and no level that is "..".
bool IsSafeEntryName(const char* name);

class FolderArchive final : public PackageArchive<FolderArchive> {
 public:
  // QueryInterface answers -15 for every interface.
  static constexpr Face kFaces[] = {Face::None()};

  FolderArchive() = default;

  // A folder has no file form.
  bool OpenFile(const TFile&) override { return false; }
  bool Close() override;

 private:
  friend PackageArchive<FolderArchive>;
  // Lists every file below the folder; false when the path is no folder.
  bool OpenPath(const unsigned short* path);
  bool OpenPath(const char* path);
  int Count() { return m_entries.Count(); }
  bool DescribeAt(int index, ArchiveEntryInfo& info);
  // The whole file (see ReadNamed).
  uint8_t* ReadAt(int index, uint64_t* size);
  // By name the folder is asked, not the listing: false when closed, the name
  // is refused, or no file of that name exists.
  bool DescribeNamed(const char* name, ArchiveEntryInfo& info);
  // The whole file; null when refused, missing, empty or unreadable.
  uint8_t* ReadNamed(const char* name, uint64_t* size);
  // The root (the folder path followed by "/").
  void OwnName(TString<unsigned short>& out) { out = m_root; }
  // The name of the listed entry at index (its path below the root).
  TString<char> EntryName(int index) const;

  StringArray<unsigned short> m_entries;  // full paths, each starting with m_root
  TString<unsigned short> m_root;         // empty when closed
  std::string m_folder;                   // m_root in the file system's form
};
