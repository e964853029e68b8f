// IXmlElement: one node of an XML document's tree (elements, special tags,
// comments, and the document's root face).
//
// Threading: a document and its nodes have no lock; one thread at a time uses
// a document (documents are made per request, so separate documents may live
// on separate threads). Reference counts of nodes and of the shared document
// context change atomically, so a node may be kept (AddRef) and dropped on
// another thread.
//
// Ownership: a parent holds one reference on each child. Queries, finds and
// insertions answer borrowed pointers, valid while the node stays in its
// parent and the parent lives; keep one longer with AddRef. Attribute records
// belong to their element and are borrowed the same way. The root is part of
// the document: AddRef/Release on the root face count the document.
//
// Text: element and attribute names are 8-bit (UTF-8); text and attribute
// values are 16-bit (UTF-16). The 8-bit forms of text are UTF-8, read with the
// byte fallback (a byte that starts no valid sequence is the character of the
// same value).
//
// Writing: what is written reads back as the same tree (in column mode every
// text as well; the other modes lay texts out anew). A name the parser took
// but no markup carries back (a tag's or attribute's name with an odd double
// quote, an entity's name that reads back in neither form, a ">" in a
// declaration), or a text or value holding U+0000, makes the write answer
// kErrInvalidParameter instead of writing what would read back otherwise; a
// name holding white space, "=", a leading "/", "!" or "?", or no character is
// written between double quotes. The trees of preprocessor instructions are
// the exception: they hold both the instruction and what it expanded to.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

// The kind of a node (32-bit signed).
enum XmlNodeType : int32_t {
  kXmlRoot = 1,  // the document root after a successful load
  kXmlElement = 2,
  kXmlCloseTag = 3,    // inside the parser only, never stored
  kXmlSpecialTag = 4,  // "<?" name text "?>"
  kXmlAnyKind = 5,     // the any-kind argument of the child queries
  kXmlComment = 6,     // "<!--" text "-->"
};

// Writer format flags (only these bits are read).
enum XmlFormatFlags : uint32_t {
  kXmlModeMask = 0x03,
  kXmlModeTabs = 0x00,     // 0 and 1: depth tabs before, CR LF after every node
  kXmlModeBreaks = 0x01,   // as 0, with line breaks inside elements that hold children
  kXmlModeCompact = 0x02,  // no tabs, no line ends around nodes
  kXmlModeAligned = 0x03,  // as 0, attributes aligned one per line
  kXmlColumnMode = 0x04,   // children put back at their text offsets
  kXmlTrimText = 0x10,     // trailing white space of text dropped
  kXmlReflowText = 0x20,   // words re-flowed with single spaces
  // Text trimmed at both ends, its tabs, carriage returns and line feeds written as character
  // references: the writer adds no layout inside a text, and a reader gets every text back as
  // the document held it, whatever white space it has inside.
  kXmlExactText = 0x40,
};

// What EncodeEntities may write: references to the document's own entities
// (the longest value that matches wins) besides the built-in ones, and a CDATA
// section instead of the references when they would lengthen the text by
// more than 12 characters (and it holds no "]]>").
enum class XmlEntityUse : bool { kBuiltinOnly = false, kDocumentEntities = true };
enum class XmlCDataUse : bool { kNever = false, kAllowed = true };

// The answer of the Remove slots (children, attributes, entities) when
// nothing matched; otherwise they answer the new count.
constexpr int kXmlNothingRemoved = -1;

// An attribute of an element; callers read the fields directly.
struct XmlAttribute {
  TString<char> name;
  TString<unsigned short> value;  // null: written as a name without "="
  int32_t line;                   // where the parser met it; 0 when inserted
  XmlAttribute* next;
};

// The face of every node and of the document's root. QueryInterface of a node
// answers kErrUnknownType; of the root face, the document's answer. Comments are passed
// over by every operation that takes a kind or a name. Indexes count from 0.
class IXmlElement : public IQorObject {
 public:
  virtual const unsigned short* GetTextPtr() = 0;                                     // 3: null when no text
  virtual TString<char>& GetName(TString<char>& out) = 0;                             // 4
  virtual TString<char>& SetName(TString<char>& out, const TString<char>& name) = 0;  // 5
  virtual const unsigned short* GetTextOr(const unsigned short* fallback) = 0;        // 6: fallback when blank
  virtual TString<unsigned short>& GetText(TString<unsigned short>& out) = 0;         // 7: not decoded
  virtual TString<unsigned short>& SetText(TString<unsigned short>& out,
                                           const TString<unsigned short>& text) = 0;  // 8: sets modified
  virtual IXmlElement* GetParent() = 0;                                               // 9: null for the root
  virtual int CountChildrenWithAttribute(const char* name, const char* attribute, const unsigned short* value,
                                         XmlNodeType kind) = 0;            // 10
  virtual int CountChildrenNamed(const char* name, XmlNodeType kind) = 0;  // 11
  virtual int CountChildren(XmlNodeType kind) = 0;                         // 12
  virtual IXmlElement* FindChildWithAttribute(const char* name, const char* attribute, const unsigned short* value,
                                              int index, XmlNodeType kind) = 0;            // 13
  virtual IXmlElement* FindChildNamed(const char* name, int index, XmlNodeType kind) = 0;  // 14
  virtual IXmlElement* GetChild(int index, XmlNodeType kind) = 0;                          // 15
  virtual IXmlElement* GetNextSibling(IXmlElement* node) = 0;                              // 16: comments included
  virtual IXmlElement* InsertCopy(IXmlElement* node, int position) = 0;                    // 17: null on failure
  virtual IXmlElement* InsertChild(const char* name, const unsigned short* text, XmlNodeType kind,
                                   int position) = 0;                                      // 18: null on failure
  virtual IXmlElement* InsertChild(const char* name, XmlNodeType kind, int position) = 0;  // 19: null text
  virtual int RemoveChildWithAttribute(const char* name, const char* attribute, const unsigned short* value, int index,
                                       XmlNodeType kind) = 0;  // 20: new count or kXmlNothingRemoved
  virtual int RemoveChild(IXmlElement* node) = 0;              // 21: new count or kXmlNothingRemoved
  virtual int RemoveChildNamed(const unsigned short* name, int index,
                               XmlNodeType kind) = 0;                   // 22: new count or kXmlNothingRemoved
  virtual int RemoveChildAt(int index, XmlNodeType kind) = 0;           // 23: new count or kXmlNothingRemoved
  virtual int GetAttributeCount() = 0;                                  // 24
  virtual XmlAttribute* FindAttribute(const char* name) = 0;            // 25
  virtual XmlAttribute* GetAttributeAt(int index) = 0;                  // 26
  virtual XmlAttribute* GetNextAttribute(XmlAttribute* attribute) = 0;  // 27
  virtual XmlAttribute* InsertAttribute(const char* name, const unsigned short* value, int position) = 0;  // 28
  virtual XmlAttribute* InsertEmptyAttribute(int position) = 0;                                            // 29
  virtual int RemoveAttribute(const char* name) = 0;                        // 30: new count or kXmlNothingRemoved
  virtual int RemoveAttributeAt(int index) = 0;                             // 31: new count or kXmlNothingRemoved
  // 32, 33: 0 or a code (error 9 of "XML Parser" for a bare "<" in a text,
  // kErrInvalidParameter for what has no written form: see Writing above).
  virtual int WriteXml8(TString<char>* out, uint32_t flags) = 0;            // 32: 0 or a code
  virtual int WriteXmlW(TString<unsigned short>* out, uint32_t flags) = 0;  // 33: 0 or a code
  virtual int GetLine(int which) = 0;                                       // 34: 0 open, 1 close, 2 text
  virtual XmlNodeType GetType() = 0;                                        // 35
  virtual int GetTextOffset() = 0;                                          // 36
  virtual TString<unsigned short>& EncodeEntities(TString<unsigned short>& out, const TString<unsigned short>& text,
                                                  XmlEntityUse entities, XmlCDataUse cdata) = 0;  // 37
  virtual TString<unsigned short>& DecodeEntities(TString<unsigned short>& out,
                                                  const TString<unsigned short>& text) = 0;  // 38
  // Attribute values are stored decoded (the parser decodes them once), so
  // decode adds no second decoding: "&amp;lt;" in a file reads as "&lt;".
  virtual TString<unsigned short>& GetAttribute(TString<unsigned short>& out, const char* name,
                                                const unsigned short* fallback, bool decode) = 0;  // 39
  virtual int32_t GetAttributeLong(const char* name, int32_t fallback) = 0;                        // 40
  virtual double GetAttributeDouble(const char* name, double fallback) = 0;                        // 41
  virtual uint32_t GetAttributeUnsigned(const char* name, uint32_t fallback) = 0;                  // 42
  virtual bool GetAttributeBool(const char* name, bool fallback) = 0;                              // 43
  virtual int32_t GetTextLong(int32_t fallback) = 0;                                               // 44

 protected:
  ~IXmlElement() = default;
};
