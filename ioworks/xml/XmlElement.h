// XmlElement: one node of a document's tree, behind IXmlElement (see
// IXmlDocument.h for the threading and ownership contract). The parser, the
// writer and the document reach the fields directly; everything else goes
// through the interface.
#pragma once

#include <cstdint>

#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "ioworks/xml/IXmlDocument.h"
#include "ioworks/xml/XmlEntities.h"

// Whether a write starts with the context's entity declarations (the root
// face's writes do).
enum class XmlDeclarations { kOmitted, kWrittenFirst };

// An attachable object: a document's root is attached to its document (its
// identity and count are the document's, and it lives as the document's
// member); every other node counts on its own and answers no interface ID.
// A parent takes its children's counts apart itself (DropOwnRef) so that a
// tree of any depth is freed without recursion.
class XmlElement : public AttachableObject<XmlElement, IXmlElement> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  // A node of the context, counted 0 (its parent or creator counts it).
  // owner is set only for a document's root: its count is the document's.
  XmlElement(XmlDocumentContext* context, XmlNodeType type, IQorObject* owner = nullptr);
  const unsigned short* GetTextPtr() override;
  TString<char>& GetName(TString<char>& out) override;
  TString<char>& SetName(TString<char>& out, const TString<char>& name) override;
  const unsigned short* GetTextOr(const unsigned short* fallback) override;
  TString<unsigned short>& GetText(TString<unsigned short>& out) override;
  TString<unsigned short>& SetText(TString<unsigned short>& out, const TString<unsigned short>& text) override;
  IXmlElement* GetParent() override;
  int CountChildrenWithAttribute(const char* name, const char* attribute, const unsigned short* value,
                                 XmlNodeType kind) override;
  int CountChildrenNamed(const char* name, XmlNodeType kind) override;
  int CountChildren(XmlNodeType kind) override;
  IXmlElement* FindChildWithAttribute(const char* name, const char* attribute, const unsigned short* value, int index,
                                      XmlNodeType kind) override;
  IXmlElement* FindChildNamed(const char* name, int index, XmlNodeType kind) override;
  IXmlElement* GetChild(int index, XmlNodeType kind) override;
  IXmlElement* GetNextSibling(IXmlElement* node) override;
  IXmlElement* InsertCopy(IXmlElement* node, int position) override;
  IXmlElement* InsertChild(const char* name, const unsigned short* text, XmlNodeType kind, int position) override;
  IXmlElement* InsertChild(const char* name, XmlNodeType kind, int position) override;
  int RemoveChildWithAttribute(const char* name, const char* attribute, const unsigned short* value, int index,
                               XmlNodeType kind) override;
  int RemoveChild(IXmlElement* node) override;
  int RemoveChildNamed(const unsigned short* name, int index, XmlNodeType kind) override;
  int RemoveChildAt(int index, XmlNodeType kind) override;
  int GetAttributeCount() override;
  XmlAttribute* FindAttribute(const char* name) override;
  XmlAttribute* GetAttributeAt(int index) override;
  XmlAttribute* GetNextAttribute(XmlAttribute* attribute) override;
  XmlAttribute* InsertAttribute(const char* name, const unsigned short* value, int position) override;
  XmlAttribute* InsertEmptyAttribute(int position) override;
  int RemoveAttribute(const char* name) override;
  int RemoveAttributeAt(int index) override;
  int WriteXml8(TString<char>* out, uint32_t flags) override;
  int WriteXmlW(TString<unsigned short>* out, uint32_t flags) override;
  int GetLine(int which) override;
  XmlNodeType GetType() override;
  int GetTextOffset() override;
  TString<unsigned short>& EncodeEntities(TString<unsigned short>& out, const TString<unsigned short>& text,
                                          XmlEntityUse entities, XmlCDataUse cdata) override;
  TString<unsigned short>& DecodeEntities(TString<unsigned short>& out, const TString<unsigned short>& text) override;
  TString<unsigned short>& GetAttribute(TString<unsigned short>& out, const char* name, const unsigned short* fallback,
                                        bool decode) override;
  int32_t GetAttributeLong(const char* name, int32_t fallback) override;
  double GetAttributeDouble(const char* name, double fallback) override;
  uint32_t GetAttributeUnsigned(const char* name, uint32_t fallback) override;
  bool GetAttributeBool(const char* name, bool fallback) override;
  int32_t GetTextLong(int32_t fallback) override;
  // Deleting destructor: the slot after the interface's operations. Children
  // are released without recursion, so a tree of any depth can be destroyed.
  virtual ~XmlElement();

  // Appends a new child counted by this node (the parser's path).
  XmlElement* AppendChild(XmlNodeType type);
  XmlAttribute* AppendAttribute();
  // Drops children, attributes, name and text (a failed load's root).
  void Clear();
  // Copies of other's attributes and children (with its context replaced by
  // this node's), inserted in front of this node's own.
  void PrependCopiesOf(const XmlElement& other);
  void CopyAttributesOf(const XmlElement& other);
  void CopyChildrenOf(const XmlElement& other);
  int ElementChildCount() const;

  XmlElement* m_next = nullptr;
  XmlDocumentContext* m_context;
  TString<char> m_name;
  TString<unsigned short> m_text;
  XmlAttribute* m_attributeHead = nullptr;
  XmlAttribute* m_attributeTail = nullptr;
  int32_t m_attributeCount = 0;
  XmlElement* m_childHead = nullptr;
  XmlElement* m_childTail = nullptr;
  int32_t m_childCount = 0;
  XmlElement* m_parent = nullptr;
  int32_t m_lines[3] = {0, 0, 0};  // open tag, close tag, first text
  XmlNodeType m_type;
  int32_t m_textOffset = 0;
  uint8_t m_modified = 0;
  // Where CDATA sections stood in the text (start, length), in order, so the
  // writer can put their markers back while the text is unmodified. The
  // parser only ever appends to a text, so the positions stay valid.
  struct CDataSpan {
    int32_t start;
    int32_t length;
  };
  TArray<CDataSpan> m_cdata;

 private:
  struct Selection;
  XmlElement* Select(const Selection& match, int index, XmlElement** previous);
  int CountSelected(const Selection& match);
  int Unlink(XmlElement* child, XmlElement* previous);
  XmlDeclarations Declarations() const;
  void ReleaseChildren();
  void FreeAttributes();

};

// The writer (XmlWriter.cpp): appends node as XML to out. 0 or a negative code.
int XmlWrite(const XmlElement& node, TString<char>& out, uint32_t flags, XmlDeclarations declarations);
int XmlWrite(const XmlElement& node, TString<unsigned short>& out, uint32_t flags, XmlDeclarations declarations);

// The parser (XmlParser.cpp): parses into root; 0 or a negative code.
int XmlParse8(XmlElement& root, const char* text, int64_t size, int* errorLine, IXmlIncludeSource* source);
int XmlParseW(XmlElement& root, const unsigned short* text, int64_t size, int* errorLine, IXmlIncludeSource* source);
