// IXmlDocument: every XML file of the system read into one tree type (IID_XmlDocument
// of ioworks/IIoWorksModule.h).
//
// Threading: a document and its nodes have no lock; one thread at a time uses
// a document (documents are made per request, so separate documents may live
// on separate threads). The count of a document changes atomically. The
// process-wide built-in entity table is built and freed under the service's
// own lock.
//
// Ownership: the root is part of the document (see IXmlElement.h), and GetRoot
// hands it out without a reference. Entity records belong to their document
// and are borrowed, valid while the entity stays in the document.
//
// Text: entity names and values are 16-bit (UTF-16).
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/xml/IXmlElement.h"
#include "ioworks/xml/IXmlIncludeSource.h"

// The form Save writes: 8-bit (UTF-8) text, or 16-bit text (UTF-16,
// little-endian, after its mark FF FE).
enum class XmlEncoding : bool { kUtf8 = false, kUtf16 = true };

// An entity of a document's list; callers read the fields directly.
struct XmlEntity {
  TString<unsigned short> name;
  TString<unsigned short> writtenValue;  // as declared, written back by Save
  TString<unsigned short> value;         // what a reference decodes to
  XmlEntity* next;
};

// {A111ECF7-22DE-4109-A0B0-F1C12F6B97B4}: IID_XmlDocument of ioworks/IIoWorksModule.h.
class IXmlDocument : public IQorObject {
 public:
  virtual IXmlDocument* CopyFrom(IXmlDocument* other) = 0;  // 3: this document
  // 0, kErrOutOfMemory when the content cannot be had, or a parse error code; *errorLine
  // (may be null) gets the error's line.
  virtual int Load(TFile* file, int* errorLine, IXmlIncludeSource* source) = 0;  // 4
  // Bytes of the last write, 0 when a write failed, or the writer's code.
  virtual int64_t Save(TFile* file, XmlEncoding encoding, uint32_t flags) = 0;                    // 5
  virtual int GetEntityCount() = 0;                                                               // 6
  virtual XmlEntity* FindEntity(const unsigned short* name) = 0;                                  // 7: ignoring case
  virtual XmlEntity* GetEntityAt(int index) = 0;                                                  // 8
  virtual XmlEntity* GetNextEntity(XmlEntity* entity) = 0;                                        // 9
  virtual XmlEntity* AddEntity(TString<unsigned short> name, TString<unsigned short> value) = 0;  // 10
  virtual int RemoveEntity(const unsigned short* name) = 0;  // 11: new count or kXmlNothingRemoved
  virtual int RemoveEntityAt(int index) = 0;                 // 12: new count or kXmlNothingRemoved
  virtual IXmlElement* GetRoot() = 0;                        // 13: borrowed

 protected:
  ~IXmlDocument() = default;
};
