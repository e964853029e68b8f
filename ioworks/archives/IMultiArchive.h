// IMultiArchive: several sources searched as one, lowest priority value first
// (IID_MultiArchive of ioworks/IIoWorksModule.h).
//
// Threading: any thread: the lock guards the source list and the record of
// buffers handed out, and is held while a source is asked, so the sources it
// holds are never called by two threads at once through it.
//
// Ownership: the archive counts each source it holds; each buffer ReadEntry
// answered goes back to the source that made it.
#pragma once

#include <cstdint>

#include "ioworks/IIoWorksModule.h"
#include "ioworks/archives/IArchiveSource.h"

class IMultiArchive : public IArchiveSource {
 public:
  // 7: counts the source; it goes after every source of equal or lower
  // priority. False for a null source.
  virtual bool AddArchive(IArchiveSource* source, uint32_t priority) = 0;
  // 8: drops the last hold on source; false when it is not held.
  virtual bool RemoveArchive(IArchiveSource* source) = 0;
  // 9: drops every source, last first; false when there was none.
  virtual bool RemoveAll() = 0;
  // 10 held the destructor on the original layout; interfaces here have none,
  // so the slot is kept empty (it does nothing) to leave SetName at 11.
  virtual void ReservedSlot10() = 0;
  virtual void SetName(const unsigned short* name) = 0;  // 11

 protected:
  ~IMultiArchive() = default;
};
