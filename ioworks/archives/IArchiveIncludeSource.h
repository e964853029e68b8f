// IArchiveIncludeSource: connects a package's archive to the XML "include"
// tag (IID_ArchiveIncludeSource of ioworks/IIoWorksModule.h). The caller sets
// the archive and hands the include face to IXmlDocument::Load; every include
// then reads the named entry of that archive.
//
// Threading: one parse at a time uses an include source; the count is atomic.
// Ownership: the object holds one reference on its archive (replaced by
// SetArchive, released with the object). Buffers handed out by the include
// face belong to the archive until they are given back.
#pragma once

#include "framework/IQorObject.h"
#include "ioworks/archives/IArchiveSource.h"
#include "ioworks/xml/IXmlIncludeSource.h"

class IArchiveIncludeSource : public IQorObject {
 public:
  // QueryInterface answers kErrUnknownType: the creator takes the include face directly.
  virtual void SetArchive(IArchiveSource* archive) = 0;  // 3: null allowed
  // The include face the parser reads through.
  virtual IXmlIncludeSource* IncludeFace() = 0;  // 4

 protected:
  ~IArchiveIncludeSource() = default;
};
