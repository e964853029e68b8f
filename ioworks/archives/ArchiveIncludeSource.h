// ArchiveIncludeSource: the include source behind IArchiveIncludeSource (see
// that header for the threading and ownership contract). Its include face
// reads entries of the archive set last.
#pragma once

#include <atomic>

#include "ioworks/archives/IArchiveIncludeSource.h"

class ArchiveIncludeSource : public IArchiveIncludeSource, public IXmlIncludeSource {
 public:
  ArchiveIncludeSource() = default;  // count 0, no archive
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override;
  int Release() override;
  void SetArchive(IArchiveSource* archive) override;
  IXmlIncludeSource* IncludeFace() override { return this; }
  // -9 for a null argument, -13 without an archive, -5 for an absent or
  // empty entry; 0 with the entry's bytes.
  int ReadInclude(const unsigned short* name, void** buffer, int64_t* size) override;
  void FreeInclude(const unsigned short* name, void* buffer, int64_t size) override;
  virtual ~ArchiveIncludeSource();

 private:
  std::atomic<int> m_refs{0};
  IArchiveSource* m_archive = nullptr;
};
