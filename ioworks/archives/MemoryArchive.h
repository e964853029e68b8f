// MemoryArchive: named memory blocks served as entries (the IID_MemoryArchive
// service; for example each module's embedded settings page as "dlgs.xml").
//
// Threading: any thread; one lock guards the entry list in every slot. A
// buffer ReadEntry answers is the entry's own block, valid until the entry is
// replaced or removed; FreeBuffer leaves it alone.
#pragma once

#include <cstdint>

#include "framework/foundation/TArray.h"
#include "ioworks/archives/GuardedSource.h"
#include "ioworks/archives/IMemoryArchive.h"

class MemoryArchive final : public GuardedSource<MemoryArchive, IMemoryArchive> {
 public:
  MemoryArchive() = default;
  ~MemoryArchive();

  // Names compare without regard to case (ASCII and Latin-1 letters).
  bool GetEntryInfo(const char* name, ArchiveEntryInfo& info) override;
  uint64_t ReadEntry(const char* name, void** buffer) override;
  // A buffer of ReadEntry is the entry's own block: nothing to give back.
  void FreeBuffer(void*) override {}
  // GetName: the set name, else this.
  static const unsigned short* OwnName() { return W(u"::mem::"); }
  bool AddEntry(const void* data, uint64_t size, const char* name, bool copy) override;
  bool RemoveEntry(const char* name) override;
  bool RemoveAll() override;

 private:
  struct Entry {
    TString<char> name;
    const void* data;
    uint64_t size;
    bool owned;  // data is the archive's own copy
  };
  // The first entry of the name, kNoEntry when none; the lock is held.
  int Find(const char* name) const;

  TArray<Entry> m_entries;
};
