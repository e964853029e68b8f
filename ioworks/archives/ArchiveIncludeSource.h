// ArchiveIncludeSource: connects a package's archive to the XML "include"
// tag. The caller sets the archive and hands the IXmlIncludeSource face to
// IXmlDocument::Load; every include then reads the named entry of that archive.
//
// Threading: one parse at a time uses an include source; the count is atomic.
// Ownership: the object holds one reference on its archive (replaced by
// SetArchive, released with the object). Buffers handed out by ReadInclude
// belong to the archive until FreeInclude gives them back.
#pragma once

#include <atomic>

#include "framework/IQorObject.h"
#include "ioworks/archives/IArchive.h"
#include "ioworks/xml/IXmlDocument.h"

class IArchiveIncludeSource : public IQorObject {
 public:
  // QueryInterface answers -15: the creator takes the include face directly.
  virtual void SetArchive(IArchiveSource* archive) = 0;  // 3: null allowed
  // The include face the parser reads through.
  virtual IXmlIncludeSource* IncludeFace() = 0;           // 4

 protected:
  ~IArchiveIncludeSource() = default;
};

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
