/*
 * Keeps one node's children and attributes in two singly linked lists, each with a head, a tail
 * and a count, and implements the queries, edits and copies over them. Child queries by kind, name
 * or attribute fill a Selection that Select or CountSelected runs along the list; edits go through
 * the shared list helpers, which need the node before the place of change. A parent takes one
 * reference when it links a child and gives it back in Unlink or ReleaseChildren. Entity coding is
 * passed to the shared context and writing to XmlWrite.
 */
#include "ioworks/xml/XmlElement.h"

#include <cstdlib>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/TArray.h"
#include "ioworks/TextNumbers.h"
#include "ioworks/xml/XmlLists.h"

namespace {

bool IsBlank(unsigned c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// A number of an attribute or a text, as the C runtime reads it; fallback
// when no digit was read.
uint32_t ReadNumber(const unsigned short* s, int base, IntegerKind kind, uint32_t fallback) {
  uint32_t value = 0;
  return ReadRuntimeInteger(s, base, kind, value) ? value : fallback;
}

bool StartsWith0x(const TString<unsigned short>& v) { return v.Length() >= 2 && v[0] == '0' && v[1] == 'x'; }

// An attribute's number: "0x" (a small x) reads base 16 unsigned, anything
// else base 10 of the kind asked for.
uint32_t AttributeNumber(const TString<unsigned short>& v, IntegerKind decimal, uint32_t fallback) {
  // "0x1F" gives 31, but "0X1F" is read in base 10, stops after its leading 0 and gives 0.
  return StartsWith0x(v) ? ReadNumber(v.Data(), 16, IntegerKind::kUnsigned, fallback)
                         : ReadNumber(v.Data(), 10, decimal, fallback);
}

// The attribute's value as GetAttribute answers it (empty when absent).
TString<unsigned short> ValueOf(XmlElement& element, const char* name) {
  TString<unsigned short> v;
  element.GetAttribute(v, name, nullptr, true);
  return v;
}

}  // namespace

// What a child query matches: a kind (5: any), and optionally a name and an
// attribute with a value, compared ignoring case. Comments never match.
struct XmlElement::Selection {
  XmlNodeType kind;
  // Kept apart from name so that a query by kind alone skips the name test.
  bool byName;
  const char* name;
  const char* attribute;  // null: no attribute test
  const unsigned short* value;

  bool Matches(XmlElement* c) const {
    // Tested before the kind, so even a query for kXmlComment finds nothing.
    if (c->m_type == kXmlComment) return false;
    if (kind != kXmlAnyKind && kind != c->m_type) return false;
    if (byName && CompareText(c->m_name.Chars(), name, false) != 0) return false;
    if (attribute) {
      XmlAttribute* a = c->FindAttribute(attribute);
      // An absent attribute never matches. A null value stands for the empty text, so it finds
      // attributes that are present but empty.
      if (!a || CompareTextW(a->value.Chars(), value ? value : W(u""), false) != 0) return false;
    }
    return true;
  }
};

// A new node has no reference from its parent yet; AppendChild and InsertChild add it. The count
// on the context lets a node that is kept longer than its document still encode and decode
// entities.
XmlElement::XmlElement(XmlDocumentContext* context, XmlNodeType type, IQorObject* owner)
    : AttachableObject(owner), m_context(context), m_type(type) {
  m_context->AddRef();
}

XmlElement::~XmlElement() {
  ReleaseChildren();
  FreeAttributes();
  m_context->Release();
}

// With a child B that holds C, B goes on the work list first; the next pass moves C to the list
// and deletes B, and the last pass deletes C.
void XmlElement::ReleaseChildren() {
  // Children whose last reference goes are collected on a work list (threaded
  // through their now unused sibling links) and taken apart one at a time, so
  // the destruction of a deep tree never recurses.
  XmlElement* pending = nullptr;
  XmlElement* owner = this;
  for (;;) {
    for (XmlElement* c = owner->m_childHead; c;) {
      // Read before the reference is dropped, because the link is reused for the work list below.
      XmlElement* next = c->m_next;
      // A child that someone still holds survives this node, so it must not point back to it.
      c->m_parent = nullptr;
      if (c->DropOwnRef() == 0) {
        c->m_next = pending;
        pending = c;
      }
      c = next;
    }
    owner->m_childHead = owner->m_childTail = nullptr;
    owner->m_childCount = 0;
    if (owner != this) delete owner;  // its destructor finds no children left
    if (!pending) break;
    owner = pending;
    pending = pending->m_next;
  }
}

void XmlElement::FreeAttributes() {
  DeleteAll(m_attributeHead, m_attributeTail, m_attributeCount, &XmlAttribute::next);
}

// Empties the node but keeps its kind, parent and context; the document's entities stay as well.
void XmlElement::Clear() {
  ReleaseChildren();
  FreeAttributes();
  m_name.Release();
  m_text.Release();
  m_cdata.SetCount(0);
}

const unsigned short* XmlElement::GetTextPtr() { return m_text.Data(); }

TString<char>& XmlElement::GetName(TString<char>& out) {
  out = m_name;
  return out;
}

TString<char>& XmlElement::SetName(TString<char>& out, const TString<char>& name) {
  m_name = name;
  out = m_name;
  return out;
}

// Text made only of white space counts as blank and gives the fallback. The answer is either
// borrowed from this node or the caller's own pointer.
const unsigned short* XmlElement::GetTextOr(const unsigned short* fallback) {
  return m_text.HasNonBlank() ? m_text.Data() : fallback;
}

TString<unsigned short>& XmlElement::GetText(TString<unsigned short>& out) {
  out = m_text;
  return out;
}

TString<unsigned short>& XmlElement::SetText(TString<unsigned short>& out, const TString<unsigned short>& text) {
  m_text = text;
  m_modified = 1;
  out = m_text;
  return out;
}

IXmlElement* XmlElement::GetParent() { return m_parent; }

// The index counts matching children only: with index 2, two matches are passed over and the third
// is answered. The node before it, of whatever kind, goes to previous for Unlink, and is null when
// the match is the head. Without a match previous is left untouched.
XmlElement* XmlElement::Select(const Selection& match, int index, XmlElement** previous) {
  if (index < 0) return nullptr;
  XmlElement* before = nullptr;
  for (XmlElement* c = m_childHead; c; before = c, c = c->m_next) {
    if (!match.Matches(c) || index-- > 0) continue;
    if (previous) *previous = before;
    return c;
  }
  return nullptr;
}

int XmlElement::CountSelected(const Selection& match) {
  int n = 0;
  for (XmlElement* c = m_childHead; c; c = c->m_next) n += match.Matches(c);
  return n;
}

// Here previous must be the direct predecessor of child, or null for the head. The child leaves
// the list before its reference is dropped, since Release may destroy it along with its link. The
// count answered includes comments, so it can be larger than CountChildren gives.
int XmlElement::Unlink(XmlElement* child, XmlElement* previous) {
  UnlinkNode(m_childHead, m_childTail, m_childCount, previous, child, &XmlElement::m_next);
  // A child still held elsewhere keeps its subtree and its parent pointer.
  child->Release();
  return m_childCount;
}

int XmlElement::CountChildrenWithAttribute(const char* name, const char* attribute, const unsigned short* value,
                                           XmlNodeType kind) {
  // Selection takes a null attribute as no test at all, which would count every child of that
  // name; the guard answers 0 instead. The find and remove forms refuse null for the same reason.
  if (!attribute) return 0;
  return CountSelected({kind, true, name, attribute, value});
}

int XmlElement::CountChildrenNamed(const char* name, XmlNodeType kind) {
  return CountSelected({kind, true, name, nullptr, nullptr});
}

int XmlElement::CountChildren(XmlNodeType kind) { return CountSelected({kind, false, nullptr, nullptr, nullptr}); }

int XmlElement::ElementChildCount() const { return const_cast<XmlElement*>(this)->CountChildren(kXmlElement); }

IXmlElement* XmlElement::FindChildWithAttribute(const char* name, const char* attribute, const unsigned short* value,
                                                int index, XmlNodeType kind) {
  if (!attribute) return nullptr;
  return Select({kind, true, name, attribute, value}, index, nullptr);
}

IXmlElement* XmlElement::FindChildNamed(const char* name, int index, XmlNodeType kind) {
  return Select({kind, true, name, nullptr, nullptr}, index, nullptr);
}

IXmlElement* XmlElement::GetChild(int index, XmlNodeType kind) {
  return Select({kind, false, nullptr, nullptr, nullptr}, index, nullptr);
}

// The list is searched first, so a node that is not a child here gives null instead of its own
// next link. Stepping through all children this way takes quadratic time.
IXmlElement* XmlElement::GetNextSibling(IXmlElement* node) {
  for (XmlElement* c = m_childHead; c; c = c->m_next)
    if (c == node) return c->m_next;
  return nullptr;
}

XmlElement* XmlElement::AppendChild(XmlNodeType type) {
  XmlElement* c = new XmlElement(m_context, type);
  c->AddOwnRef();  // the parent's count
  c->m_parent = this;
  // Records how much of the parent's text came before the child: after "ab" the offset is 2.
  // Column mode uses it to put the child back in place.
  c->m_textOffset = m_text.Length();
  LinkAfter(m_childHead, m_childTail, m_childCount, m_childTail, c, &XmlElement::m_next);
  return c;
}

XmlAttribute* XmlElement::AppendAttribute() {
  XmlAttribute* a = new XmlAttribute{TString<char>(), TString<unsigned short>(), 0, nullptr};
  LinkAfter(m_attributeHead, m_attributeTail, m_attributeCount, m_attributeTail, a, &XmlAttribute::next);
  return a;
}

IXmlElement* XmlElement::InsertChild(const char* name, const unsigned short* text, XmlNodeType kind, int position) {
  // Negative positions count back over the element children. With three elements and no other
  // nodes, -1 becomes 3, after the last one, and -4 becomes 0, the front; anything lower also
  // lands in front.
  if (position < 0) position += ElementChildCount() + 1;
  // Position p > 0 inserts after the p-th child that is not a comment.
  XmlElement* after = nullptr;
  if (position > 0) {
    for (XmlElement* c = m_childHead; c && !after; c = c->m_next)
      if (c->m_type != kXmlComment && --position == 0) after = c;
    // A position past the last child fails before anything is allocated, so there is nothing to
    // undo.
    if (!after) return nullptr;
  }
  XmlElement* c = new XmlElement(m_context, kind);
  c->AddOwnRef();  // the parent's count
  c->m_name = name;
  c->m_text = text;
  if (text && !*text) c->m_text.GetBuffer(0);  // an empty text stays non-null
  c->m_parent = this;
  c->m_textOffset = m_text.Length();
  LinkAfter(m_childHead, m_childTail, m_childCount, after, c, &XmlElement::m_next);
  return c;
}

IXmlElement* XmlElement::InsertChild(const char* name, XmlNodeType kind, int position) {
  return InsertChild(name, nullptr, kind, position);
}

// Builds the copy through InsertChild and InsertAttribute, then recurses into the listed children.
// Unlike CopyChildrenOf, it does not carry over line numbers, CDATA spans or the original text
// offset.
IXmlElement* XmlElement::InsertCopy(IXmlElement* node, int position) {
  XmlElement* source = static_cast<XmlElement*>(node);
  if (!source) return nullptr;
  // The children are listed first: copying a node into its own subtree then
  // copies what it held, not the copy being made.
  TArray<XmlElement*> children;
  for (XmlElement* c = source->m_childHead; c; c = c->m_next) children.Append(c);
  XmlElement* copy =
      static_cast<XmlElement*>(InsertChild(source->m_name.Chars(), source->m_text.Data(), source->m_type, position));
  if (!copy) return nullptr;
  for (XmlAttribute* a = source->m_attributeHead; a; a = a->next)
    copy->InsertAttribute(a->name.Data(), a->value.Data(), -1);
  for (XmlElement* c : children) copy->InsertCopy(c, -1);
  return copy;
}

int XmlElement::RemoveChildWithAttribute(const char* name, const char* attribute, const unsigned short* value,
                                         int index, XmlNodeType kind) {
  if (!attribute) return kXmlNothingRemoved;
  XmlElement* previous = nullptr;
  XmlElement* c = Select({kind, true, name, attribute, value}, index, &previous);
  return c ? Unlink(c, previous) : kXmlNothingRemoved;
}

// The scan keeps the predecessor that Unlink needs; a node that is not a direct child changes
// nothing.
int XmlElement::RemoveChild(IXmlElement* node) {
  XmlElement* previous = nullptr;
  for (XmlElement* c = m_childHead; c; previous = c, c = c->m_next)
    if (c == node) return Unlink(c, previous);
  return kXmlNothingRemoved;
}

int XmlElement::RemoveChildNamed(const unsigned short* name, int index, XmlNodeType kind) {
  if (!name) return kXmlNothingRemoved;
  TString<char> narrow;
  // Names are stored in 8 bits, so the 16-bit argument is converted once before the comparison.
  narrow.AssignW(name);
  XmlElement* previous = nullptr;
  XmlElement* c = Select({kind, true, narrow.Chars(), nullptr, nullptr}, index, &previous);
  return c ? Unlink(c, previous) : kXmlNothingRemoved;
}

int XmlElement::RemoveChildAt(int index, XmlNodeType kind) {
  XmlElement* previous = nullptr;
  XmlElement* c = Select({kind, false, nullptr, nullptr, nullptr}, index, &previous);
  return c ? Unlink(c, previous) : kXmlNothingRemoved;
}

int XmlElement::GetAttributeCount() { return m_attributeCount; }

// Names compare ignoring case and the first match wins, so a later attribute of the same name is
// reached only by index or by stepping.
XmlAttribute* XmlElement::FindAttribute(const char* name) {
  if (!name) return nullptr;
  for (XmlAttribute* a = m_attributeHead; a; a = a->next)
    if (CompareText(a->name.Chars(), name, false) == 0) return a;
  return nullptr;
}

XmlAttribute* XmlElement::GetAttributeAt(int index) {
  XmlAttribute* a = index >= 0 ? m_attributeHead : nullptr;
  while (a && index-- > 0) a = a->next;
  return a;
}

XmlAttribute* XmlElement::GetNextAttribute(XmlAttribute* attribute) {
  for (XmlAttribute* a = m_attributeHead; a; a = a->next)
    if (a == attribute) return a->next;
  return nullptr;
}

// With two attributes, -1 becomes 2 and appends, 0 inserts in front, and 3 answers null. Existing
// names are not checked, so a second attribute of the same name can be added.
XmlAttribute* XmlElement::InsertAttribute(const char* name, const unsigned short* value, int position) {
  if (position < 0) position += m_attributeCount + 1;
  XmlAttribute* after = nullptr;
  if (position > 0) {
    if (position > m_attributeCount) return nullptr;
    after = GetAttributeAt(position - 1);
  }
  XmlAttribute* a = new XmlAttribute{TString<char>(name), TString<unsigned short>(value), 0, nullptr};
  LinkAfter(m_attributeHead, m_attributeTail, m_attributeCount, after, a, &XmlAttribute::next);
  return a;
}

XmlAttribute* XmlElement::InsertEmptyAttribute(int position) { return InsertAttribute(nullptr, nullptr, position); }

// Removes the first match only. The record is turned into an index because RemoveAttributeAt has
// to find its predecessor; the counting loop must end, since the record came from this very list.
int XmlElement::RemoveAttribute(const char* name) {
  XmlAttribute* a = FindAttribute(name);
  if (!a) return kXmlNothingRemoved;
  int index = 0;
  for (XmlAttribute* b = m_attributeHead; b != a; b = b->next) ++index;
  return RemoveAttributeAt(index);
}

int XmlElement::RemoveAttributeAt(int index) {
  if (index < 0 || index >= m_attributeCount) return kXmlNothingRemoved;
  // Index 0 has no predecessor, and the null tells the list helper to move the head.
  XmlAttribute* previous = index ? GetAttributeAt(index - 1) : nullptr;
  XmlAttribute* a = previous ? previous->next : m_attributeHead;
  UnlinkNode(m_attributeHead, m_attributeTail, m_attributeCount, previous, a, &XmlAttribute::next);
  // Pointers to this record that callers got from FindAttribute or GetAttributeAt end here.
  delete a;
  return m_attributeCount;
}

// A root face writes its document's entity declarations first.
XmlDeclarations XmlElement::Declarations() const {
  return Host() ? XmlDeclarations::kWrittenFirst : XmlDeclarations::kOmitted;
}

int XmlElement::WriteXml8(TString<char>* out, uint32_t flags) {
  return out ? XmlWrite(*this, *out, flags, Declarations()) : kErrInvalidParameter;
}

int XmlElement::WriteXmlW(TString<unsigned short>* out, uint32_t flags) {
  return out ? XmlWrite(*this, *out, flags, Declarations()) : kErrInvalidParameter;
}

int XmlElement::GetLine(int which) { return which >= 0 && which <= 2 ? m_lines[which] : 0; }

XmlNodeType XmlElement::GetType() { return m_type; }

int XmlElement::GetTextOffset() { return m_textOffset; }

TString<unsigned short>& XmlElement::EncodeEntities(TString<unsigned short>& out, const TString<unsigned short>& text,
                                                    XmlEntityUse entities, XmlCDataUse cdata) {
  m_context->Encode(out, text, entities, cdata);
  return out;
}

TString<unsigned short>& XmlElement::DecodeEntities(TString<unsigned short>& out, const TString<unsigned short>& text) {
  m_context->Decode(out, text);
  return out;
}

// An attribute that is present but empty gives the fallback, just like an absent one;
// FindAttribute tells the two apart. The last argument is ignored because values are already
// stored decoded.
TString<unsigned short>& XmlElement::GetAttribute(TString<unsigned short>& out, const char* name,
                                                  const unsigned short* fallback, bool) {
  XmlAttribute* a = FindAttribute(name);
  if (a && !a->value.IsEmpty())
    out = a->value;
  else
    out = fallback;
  return out;
}

// The fallback passes through unsigned and back unchanged: -1 travels as 0xFFFFFFFF and returns as
// -1. The attribute value "0xFFFFFFFF" therefore also reads as -1.
int32_t XmlElement::GetAttributeLong(const char* name, int32_t fallback) {
  return static_cast<int32_t>(
      AttributeNumber(ValueOf(*this, name), IntegerKind::kSigned, static_cast<uint32_t>(fallback)));
}

double XmlElement::GetAttributeDouble(const char* name, double fallback) {
  TString<unsigned short> v = ValueOf(*this, name);
  if (v.IsEmpty()) return fallback;
  uint32_t hex = 0;
  // The hexadecimal form stays unsigned, so "0xFFFFFFFF" gives 4294967295.0 here, where
  // GetAttributeLong gives -1.
  if (StartsWith0x(v)) return ReadRuntimeInteger(v.Data(), 16, IntegerKind::kUnsigned, hex) ? hex : fallback;
  // The number's characters are ASCII; the first other character ends it.
  char ascii[128];
  int n = 0;
  // At most 127 characters are taken, which leaves room for the closing zero.
  for (const unsigned short* p = v.Data(); *p && *p < 0x80 && n < 127; ++p) ascii[n++] = static_cast<char>(*p);
  ascii[n] = 0;
  char* end = nullptr;
  double r = std::strtod(ascii, &end);
  // When strtod consumed nothing, as with "abc", the fallback is answered; "1.5em" gives 1.5,
  // since trailing characters are ignored.
  return end == ascii ? fallback : r;
}

uint32_t XmlElement::GetAttributeUnsigned(const char* name, uint32_t fallback) {
  return AttributeNumber(ValueOf(*this, name), IntegerKind::kUnsigned, fallback);
}

// The two words match in any case, the digits exactly. Other values, such as "yes" or "2", give
// the fallback instead of counting as true.
bool XmlElement::GetAttributeBool(const char* name, bool fallback) {
  TString<unsigned short> v = ValueOf(*this, name);
  if (v.IsEmpty()) return fallback;
  if (CompareTextW(v.Data(), W(u"true"), false) == 0 || v.Equals(W(u"1"))) return true;
  if (CompareTextW(v.Data(), W(u"false"), false) == 0 || v.Equals(W(u"0"))) return false;
  return fallback;
}

int32_t XmlElement::GetTextLong(int32_t fallback) {
  const unsigned short* p = m_text.Data();
  if (!p) return fallback;
  while (IsBlank(*p)) ++p;
  // Base 0 takes the base from the prefix: "0x10" gives 16, "010" gives 8 and "10" gives 10. An
  // attribute differs here, as GetAttributeLong reads "010" as 10.
  return static_cast<int32_t>(ReadNumber(p, 0, IntegerKind::kSigned, static_cast<uint32_t>(fallback)));
}

// The callbacks add copies through the usual append methods, and the list helper puts them before
// the old entries: copying a, b into a node that holds c gives a, b, c. In a node that is still
// empty this is a plain copy.
void XmlElement::PrependCopiesOf(const XmlElement& other) {
  AppendInFront(m_attributeHead, m_attributeTail, m_attributeCount, &XmlAttribute::next,
                [&] { CopyAttributesOf(other); });
  AppendInFront(m_childHead, m_childTail, m_childCount, &XmlElement::m_next, [&] { CopyChildrenOf(other); });
}

// Copies of other's attributes, in its order, appended.
void XmlElement::CopyAttributesOf(const XmlElement& other) {
  for (XmlAttribute* a = other.m_attributeHead; a; a = a->next) {
    XmlAttribute* copy = AppendAttribute();
    copy->name = a->name;
    copy->value = a->value;
    copy->line = a->line;
  }
}

// Deep copies of other's children, in its order, appended.
void XmlElement::CopyChildrenOf(const XmlElement& other) {
  for (XmlElement* c = other.m_childHead; c; c = c->m_next) {
    // The new child takes this node's context, not the source's, so its entities are looked up in
    // the document it now belongs to.
    XmlElement* copy = AppendChild(c->m_type);
    copy->m_name = c->m_name;
    copy->m_text = c->m_text;
    for (int i = 0; i < 3; ++i) copy->m_lines[i] = c->m_lines[i];
    // Replaces the offset AppendChild took from this node's current text length, so the child
    // keeps its place within the copied text.
    copy->m_textOffset = c->m_textOffset;
    copy->m_modified = c->m_modified;
    for (const CDataSpan& span : c->m_cdata) copy->m_cdata.Append(span);
    // Adds the attributes and the next level of children; the recursion goes as deep as the source
    // tree.
    copy->PrependCopiesOf(*c);
  }
}
