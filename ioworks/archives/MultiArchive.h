// MultiArchive: several archive sources searched as one, in ascending order
// of priority value (the IID_MultiArchive service).
//
// Threading: any thread; the lock guards the source list and the record of
// buffers handed out, and is held while a source is asked (see
// ioworks/archives/IMultiArchive.h). Each buffer ReadEntry answered is given back to the
// source that made it, which stays counted until then, even when it was
// removed from the list meanwhile.
#pragma once

#include <cstdint>

#include "framework/foundation/TArray.h"
#include "ioworks/archives/GuardedSource.h"
#include "ioworks/archives/IMultiArchive.h"

class MultiArchive final : public GuardedSource<MultiArchive, IMultiArchive> {
 public:
  MultiArchive() = default;
  ~MultiArchive();

  // The first source in list order that knows the name answers.
  bool GetEntryInfo(const char* name, ArchiveEntryInfo& info) override;
  uint64_t ReadEntry(const char* name, void** buffer) override;
  // Hands the buffer to the source that made it; a buffer this archive did not
  // hand out is left alone.
  void FreeBuffer(void* buffer) override;
  // GetName: the set name, else this.
  static const unsigned short* OwnName() { return W(u"::multidaf::"); }
  bool AddArchive(IArchiveSource* source, uint32_t priority) override;
  bool RemoveArchive(IArchiveSource* source) override;
  bool RemoveAll() override;
  void ReservedSlot10() override {}

 private:
  struct Source {
    IArchiveSource* source;  // counted
    uint32_t priority;
  };
  struct Lent {
    void* buffer;
    IArchiveSource* source;  // counted until the buffer is back
  };

  TArray<Source> m_sources;  // ascending priority; equal ones in the order added
  TArray<Lent> m_lent;
};
