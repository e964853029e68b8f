// XmlDocument: the IXmlDocument face, its root node (the second face) and the
// context shared with every node (see IXmlDocument.h for the threading and
// ownership contract).
#pragma once

#include "framework/foundation/QorObject.h"
#include "ioworks/xml/IXmlDocument.h"
#include "ioworks/xml/XmlElement.h"

class XmlDocument final : public QorObject<XmlDocument, IXmlDocument> {
 public:
  // Only IID_XmlDocument answers (the root face answers the same); anything
  // else -15.
  static constexpr Face kFaces[] = {Face::Of<IXmlDocument>(IID_XmlDocument)};

  // Starts at count 0: the creator counts it once (AddRef). The "XML Parser"
  // codes come from the framework's error registry.
  XmlDocument();
  // The same with the registry handed in (null: none; the codes are then
  // those of a fresh registry), so that a caller holding a lock the module's
  // teardown takes makes a document without calling into the framework.
  explicit XmlDocument(IErrorStrings* registry);
  ~XmlDocument();

  IXmlDocument* CopyFrom(IXmlDocument* other) override;
  int Load(TFile* file, int* errorLine, IXmlIncludeSource* source) override;
  int64_t Save(TFile* file, XmlEncoding encoding, uint32_t flags) override;
  int GetEntityCount() override;
  XmlEntity* FindEntity(const unsigned short* name) override;
  XmlEntity* GetEntityAt(int index) override;
  XmlEntity* GetNextEntity(XmlEntity* entity) override;
  XmlEntity* AddEntity(TString<unsigned short> name, TString<unsigned short> value) override;
  int RemoveEntity(const unsigned short* name) override;
  int RemoveEntityAt(int index) override;
  IXmlElement* GetRoot() override;

  // Parses a block already in memory, as Load does with a file's content.
  int Parse(const void* data, uint64_t size, int* errorLine, IXmlIncludeSource* source);
  XmlElement& Root() { return m_root; }
  XmlDocumentContext& Context() { return *m_context; }

 private:
  XmlDocumentContext* m_context;  // counted by the document and by every node
  XmlElement m_root;
};
