// XmlDocument: the IXmlDocument face, its root node (the second face) and the
// context shared with every node (see IXmlDocument.h for the threading and
// ownership contract).
#pragma once

#include <atomic>

#include "ioworks/xml/IXmlDocument.h"
#include "ioworks/xml/XmlElement.h"

class XmlDocument : public IXmlDocument {
 public:
  // Starts at count 0: the creator counts it once (AddRef).
  XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override;
  int Release() override;
  IXmlDocument* CopyFrom(IXmlDocument* other) override;
  int Load(TFile* file, int* errorLine, IXmlIncludeSource* source) override;
  int64_t Save(TFile* file, bool wide, uint32_t flags) override;
  int GetEntityCount() override;
  XmlEntity* FindEntity(const unsigned short* name) override;
  XmlEntity* GetEntityAt(int index) override;
  XmlEntity* GetNextEntity(XmlEntity* entity) override;
  XmlEntity* AddEntity(TString<unsigned short> name, TString<unsigned short> value) override;
  int RemoveEntity(const unsigned short* name) override;
  int RemoveEntityAt(int index) override;
  IXmlElement* GetRoot() override;
  // Deleting destructor: the slot after the interface's operations.
  virtual ~XmlDocument();

  // Parses a block already in memory, as Load does with a file's content.
  int Parse(const void* data, uint64_t size, int* errorLine, IXmlIncludeSource* source);
  XmlElement& Root() { return m_root; }
  XmlDocumentContext& Context() { return *m_context; }

 private:
  XmlDocumentContext* m_context;  // counted by the document and by every node
  XmlElement m_root;
  std::atomic<int32_t> m_refs{0};
};
