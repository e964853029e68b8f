// IArchive and its relatives: one contract for reading packages, whatever
// holds them (a DAF package, a zip file, a plain folder, memory blocks, or
// several of those searched as one).
//
// Threading: an IArchive (automatic, DAF, zip, folder) belongs to one thread
// at a time; its owner serialises every call, as the archive keeps an open
// file whose position moves while an entry is read. An IMemoryArchive may be
// called from any thread: one lock guards its entry list for every slot. An
// IMultiArchive may be called from any thread too: its lock guards the source
// list and the record of buffers it handed out, and is held while a source is
// asked, so the sources it holds are never called by two threads at once
// through it.
//
// Ownership: a buffer answered by ReadEntry or ReadEntryAt belongs to the
// archive that answered it and is given back with that archive's FreeBuffer
// (a memory archive hands out its own block, which FreeBuffer leaves alone).
// A multi-archive counts each source it holds; a memory archive either owns a
// copy of an entry's bytes or refers to the caller's, which must then outlive
// the entry.
//
// Entry names are 8-bit (UTF-8) texts; archive names and paths are 16-bit
// unless an 8-bit form is named. Sizes are 64-bit (they were 32-bit on the
// original layout; the package formats still store 32-bit sizes).
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"
#include "ioworks/IIoWorksModule.h"

// What GetEntryInfo and GetEntryInfoAt describe.
struct ArchiveEntryInfo {
  uint64_t size;        // the uncompressed size of a compressed entry, else the stored size
  bool compressed;
  uint64_t storedSize;  // bytes the entry takes in the package
  TString<char> name;
};

// The face every archive kind shares.
class IArchiveSource : public IQorObject {
 public:
  // True when the entry is there; info describes it.
  virtual bool GetEntryInfo(const char* name, ArchiveEntryInfo& info) = 0;
  // The entry's bytes in *buffer and their count; 0 (and a null *buffer) when
  // the entry is absent, empty or unreadable.
  virtual uint64_t ReadEntry(const char* name, void** buffer) = 0;
  // Gives back a buffer of ReadEntry or ReadEntryAt (null is ignored).
  virtual void FreeBuffer(void* buffer) = 0;
  virtual void GetName(TString<unsigned short>& out) = 0;

 protected:
  ~IArchiveSource() = default;
};

// A package opened from a file or a path (IID_Archive).
class IArchive : public IArchiveSource {
 public:
  virtual void SetName(const unsigned short* name) = 0;
  // Opens the package at the file's current position (the file is copied; the
  // caller keeps its own). False when it is not a package of this kind.
  virtual bool OpenFile(const TFile& file) = 0;
  virtual bool OpenW(const unsigned short* path) = 0;
  virtual bool OpenA(const char* path) = 0;
  // False when nothing was open.
  virtual bool Close() = 0;
  // 0 when closed.
  virtual int GetEntryCount() = 0;
  // False / 0 when closed or index is not in 0 .. count - 1.
  virtual bool GetEntryInfoAt(int index, ArchiveEntryInfo& info) = 0;
  virtual uint64_t ReadEntryAt(int index, void** buffer) = 0;

 protected:
  ~IArchive() = default;
};

// Named memory blocks served as entries (IID_MemoryArchive). Names compare
// without regard to case.
class IMemoryArchive : public IArchiveSource {
 public:
  virtual void SetName(const unsigned short* name) = 0;
  // copy: the archive keeps its own copy; else it refers to data, which must
  // outlive the entry. An entry of the same name is replaced. False for a null
  // name, a null data of non-zero size, or when memory ran out.
  virtual bool AddEntry(const void* data, uint64_t size, const char* name, bool copy) = 0;
  // False when no entry has the name.
  virtual bool RemoveEntry(const char* name) = 0;
  // False when there was no entry.
  virtual bool RemoveAll() = 0;

 protected:
  ~IMemoryArchive() = default;
};

// Several sources searched as one, lowest priority value first
// (IID_MultiArchive).
class IMultiArchive : public IArchiveSource {
 public:
  // Counts the source; it goes after every source of equal or lower priority.
  // False for a null source.
  virtual bool AddArchive(IArchiveSource* source, uint32_t priority) = 0;
  // Drops the last hold on source; false when it is not held.
  virtual bool RemoveArchive(IArchiveSource* source) = 0;
  // Drops every source, last first; false when there was none.
  virtual bool RemoveAll() = 0;
  // Slot 10 held the destructor on the original layout; interfaces here have
  // none, so the slot is kept empty (it does nothing) to leave SetName at 11.
  virtual void ReservedSlot10() = 0;
  virtual void SetName(const unsigned short* name) = 0;

 protected:
  ~IMultiArchive() = default;
};
