// IMemoryArchive: named memory blocks served as entries (IID_MemoryArchive of
// ioworks/IIoWorksModule.h; for example each module's embedded settings page
// as "dlgs.xml"). Names compare without regard to case.
//
// Threading: any thread: one lock guards the entry list for every slot.
//
// Ownership: the archive either owns a copy of an entry's bytes or refers to
// the caller's, which must then outlive the entry. A buffer ReadEntry answers
// is the entry's own block; FreeBuffer leaves it alone.
#pragma once

#include <cstdint>

#include "ioworks/IIoWorksModule.h"
#include "ioworks/archives/IArchiveSource.h"

class IMemoryArchive : public IArchiveSource {
 public:
  virtual void SetName(const unsigned short* name) = 0;  // 7
  // 8: copy: the archive keeps its own copy; else it refers to data, which
  // must outlive the entry. An entry of the same name is replaced. False for a
  // null name, a null data of non-zero size, or when memory ran out.
  virtual bool AddEntry(const void* data, uint64_t size, const char* name, bool copy) = 0;
  // 9: false when no entry has the name.
  virtual bool RemoveEntry(const char* name) = 0;
  // 10: false when there was no entry.
  virtual bool RemoveAll() = 0;

 protected:
  ~IMemoryArchive() = default;
};
