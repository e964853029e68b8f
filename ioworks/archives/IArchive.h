// IArchive: a package opened from a file or a path (IID_Archive of
// ioworks/IIoWorksModule.h: an automatic archive that picks the kind, DAF,
// zip or folder, from what it is opened on).
//
// Threading: an IArchive belongs to one thread at a time; its owner
// serialises every call, as the archive keeps an open file whose position
// moves while an entry is read.
//
// Ownership: as IArchiveSource; a buffer of ReadEntryAt is given back with
// FreeBuffer too.
#pragma once

#include <cstdint>

#include "framework/foundation/TFile.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/archives/IArchiveSource.h"

class IArchive : public IArchiveSource {
 public:
  virtual void SetName(const unsigned short* name) = 0;  // 7
  // 8: opens the package at the file's current position (the file is copied;
  // the caller keeps its own). False when it is not a package of this kind.
  virtual bool OpenFile(const TFile& file) = 0;
  virtual bool OpenW(const unsigned short* path) = 0;  // 9
  virtual bool OpenA(const char* path) = 0;            // 10
  // 11: false when nothing was open.
  virtual bool Close() = 0;
  // 12: 0 when closed.
  virtual int GetEntryCount() = 0;
  // 13, 14: false / 0 when closed or index is not in 0 .. count - 1.
  virtual bool GetEntryInfoAt(int index, ArchiveEntryInfo& info) = 0;
  virtual uint64_t ReadEntryAt(int index, void** buffer) = 0;

 protected:
  ~IArchive() = default;
};
