// ArchiveIncludeSource: the include source behind IArchiveIncludeSource (see
// that header for the threading and ownership contract). Its include face
// reads entries of the archive set last.
#pragma once

#include "framework/foundation/QorObject.h"
#include "ioworks/archives/IArchiveIncludeSource.h"

class ArchiveIncludeSource final : public QorObject<ArchiveIncludeSource, IArchiveIncludeSource, IXmlIncludeSource> {
 public:
  // QueryInterface answers -15 for every interface: the include face is taken
  // with IncludeFace.
  static constexpr Face kFaces[] = {Face::None()};

  ArchiveIncludeSource() = default;  // count 0, no archive
  void SetArchive(IArchiveSource* archive) override;
  IXmlIncludeSource* IncludeFace() override { return this; }
  // kErrInvalidParameter for a null argument, kErrNotInitialized without an
  // archive, kErrNotFound for an absent or empty entry; 0 with the entry's
  // bytes.
  int ReadInclude(const unsigned short* name, void** buffer, int64_t* size) override;
  void FreeInclude(const unsigned short* name, void* buffer, int64_t size) override;
  ~ArchiveIncludeSource();

 private:
  IArchiveSource* m_archive = nullptr;
};
