// IArchiveSource: the face every kind of package shares, whatever holds it (a
// DAF package, a zip file, a plain folder, memory blocks, or several of those
// searched as one: IArchive, IMemoryArchive, IMultiArchive extend it).
//
// Threading: as the kind says (see its header); a source that is shared among
// threads guards itself.
//
// Ownership: a buffer answered by ReadEntry (or IArchive::ReadEntryAt)
// belongs to the source that answered it and is given back with that source's
// FreeBuffer (a memory archive hands out its own block, which FreeBuffer
// leaves alone).
//
// Entry names are 8-bit (UTF-8) texts; archive names and paths are 16-bit
// unless an 8-bit form is named. Sizes are 64-bit (they were 32-bit on the
// original layout; the package formats still store 32-bit sizes).
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

// What GetEntryInfo and IArchive::GetEntryInfoAt describe.
struct ArchiveEntryInfo {
  uint64_t size;  // the uncompressed size of a compressed entry, else the stored size
  bool compressed;
  uint64_t storedSize;  // bytes the entry takes in the package
  TString<char> name;
};

class IArchiveSource : public IQorObject {
 public:
  // 3: true when the entry is there; info describes it.
  virtual bool GetEntryInfo(const char* name, ArchiveEntryInfo& info) = 0;
  // 4: the entry's bytes in *buffer and their count; 0 (and a null *buffer)
  // when the entry is absent, empty or unreadable.
  virtual uint64_t ReadEntry(const char* name, void** buffer) = 0;
  // 5: gives back a buffer of ReadEntry or ReadEntryAt (null is ignored).
  virtual void FreeBuffer(void* buffer) = 0;
  // 6
  virtual void GetName(TString<unsigned short>& out) = 0;

 protected:
  ~IArchiveSource() = default;
};
