// The entity side of the XML service: the hashed map shared by entity, macro
// and parameter tables, the built-in entity table, and the document context
// every node of a document shares (entity list, lookup table, error codes).
//
// Threading: a context belongs to its document's thread; its count is atomic
// because nodes kept with AddRef may be dropped on any thread. The built-in
// table is one process-wide object, built on first need and freed when the
// last context goes, both under the service's lock; once built it is only read.
#pragma once

#include <cstdint>

#include "framework/IErrorStrings.h"
#include "framework/foundation/RefCount.h"
#include "framework/foundation/TString.h"
#include "ioworks/xml/IXmlDocument.h"

// Hashed map of 16-bit keys: 256 buckets, the ELF hash, entries of a bucket in
// insertion order. Adding never replaces; a lookup answers the first entry of
// the same key (exactly, or ignoring case).
enum class XmlKeyCase { kExact, kIgnored };

template <typename V>
class XmlHashTable {
 public:
  struct Entry {
    TString<unsigned short> key;
    V value;
    Entry* next;
  };
  explicit XmlHashTable(XmlKeyCase keyCase) : m_ignoreCase(keyCase == XmlKeyCase::kIgnored) {}
  ~XmlHashTable() { Clear(); }
  XmlHashTable(const XmlHashTable&) = delete;
  XmlHashTable& operator=(const XmlHashTable&) = delete;

  void Clear() {
    for (Entry*& head : m_buckets) {
      while (head) {
        Entry* e = head;
        head = e->next;
        delete e;
      }
    }
  }
  Entry* Add(const TString<unsigned short>& key, const V& value) {
    Entry* e = new Entry{key, value, nullptr};
    Entry** link = &m_buckets[Bucket(key.Data(), key.Length())];
    while (*link) link = &(*link)->next;
    *link = e;
    return e;
  }
  Entry* Find(const unsigned short* key, int length) const {
    for (Entry* e = m_buckets[Bucket(key, length)]; e; e = e->next)
      if (e->key.Length() == length && SameKey(e->key.Data(), key, length)) return e;
    return nullptr;
  }
  // Removes the first entry of the key whose value is value.
  bool Remove(const TString<unsigned short>& key, const V& value) {
    for (Entry** link = &m_buckets[Bucket(key.Data(), key.Length())]; *link; link = &(*link)->next) {
      Entry* e = *link;
      if (e->value == value && e->key == key) {
        *link = e->next;
        delete e;
        return true;
      }
    }
    return false;
  }

 private:
  // h = h * 16 + c; when the top nibble is set it is folded back in 24 bits
  // lower and cleared, so h stays below 2^28.
  unsigned Bucket(const unsigned short* key, int length) const {
    uint32_t h = 0;
    for (int i = 0; i < length; ++i) {
      h = (h << 4) + (m_ignoreCase ? FoldKey(key[i]) : key[i]);
      uint32_t top = h & 0xF0000000u;
      if (top) h = (h & 0x0FFFFFFFu) ^ (top >> 24);
    }
    return h & 255;
  }
  bool SameKey(const unsigned short* a, const unsigned short* b, int length) const {
    for (int i = 0; i < length; ++i)
      if (a[i] != b[i] && (!m_ignoreCase || FoldKey(a[i]) != FoldKey(b[i]))) return false;
    return true;
  }
  static unsigned FoldKey(unsigned c);

  Entry* m_buckets[256] = {};
  bool m_ignoreCase;
};

template <typename V>
unsigned XmlHashTable<V>::FoldKey(unsigned c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  return c;
}

using XmlEntityTable = XmlHashTable<XmlEntity*>;

// The 225 built-in rows: the five XML names, the Latin-1 names and the symbol
// and Greek names of HTML 4.01, in that order.
struct XmlBuiltinRow {
  const char* name;
  unsigned short value;
};
extern const XmlBuiltinRow kXmlBuiltinRows[];
extern const int kXmlBuiltinCount;

// The "XML Parser" set, X(name, text), in the order of its positions: the
// one list makes both the positions (XmlErrorIndex) and the texts the set
// registers, so the two cannot drift apart.
#define ZB_XML_PARSER_ERRORS(X)                                                                                  \
  X(kXmlErrOpenElement, "open/close tags do not have equal count, tag on line %d of file %s still open")         \
  X(kXmlErrOpenTag, "XML code ends with an open tag, tag started on line %d of file %s")                         \
  X(kXmlErrCloseParameters, "close tags can't have parameters, tag closed on line %d of file %s")                \
  X(kXmlErrCloseName, "close tag has different name to open tag, tag opened on line %d of file %s")              \
  X(kXmlErrNoAttributeName, "Entity in tag has no name on line %d of file %s")                                   \
  X(kXmlErrCloseSyntax, "tag does not have valid syntax on line %d of file %s")                                  \
  X(kXmlErrEntitySyntax, "entity tag does not have valid syntax on line %d of file %s")                          \
  X(kXmlErrSpecialTag, "special tag is unrecognised on line %d of file %s")                                      \
  X(kXmlErrTagType, "close tag type doesn't match open tag type on line %d of file %s")                          \
  X(kXmlErrInvalidChar, "XML content contains an invalid character ('<') - you must escape all such characters") \
  X(kXmlErrMacroDefinition, "macro definition doesn't have valid syntax")                                        \
  X(kXmlErrMacroInsertion, "macro insertion doesn't have valid syntax")                                          \
  X(kXmlErrMacroParameterName, "macro parameter name not properly terminated with close parenthesis (')')")      \
  X(kXmlErrMacroParameter, "macro parameter not defined during macro insertion")                                 \
  X(kXmlErrMacroUndefined, "macro insertion requested of macro not yet defined")                                 \
  X(kXmlErrNoInclude, "this XML parser instance does not have include tag support enabled")

enum XmlErrorIndex : int {
#define ZB_XML_ERROR_POSITION(name, text) name,
  ZB_XML_PARSER_ERRORS(ZB_XML_ERROR_POSITION)
#undef ZB_XML_ERROR_POSITION
      kXmlErrorCount
};
static_assert(kXmlErrorCount == 16 && kXmlErrNoInclude == 15, "the set's positions");

// Shared by a document and every node made in it; destroyed with the last
// reference (every node and the document hold one).
class XmlDocumentContext {
 public:
  // The "XML Parser" set is registered with registry (counted while the
  // context lives; null: no registry).
  explicit XmlDocumentContext(IErrorStrings* registry);
  ~XmlDocumentContext();
  XmlDocumentContext(const XmlDocumentContext&) = delete;
  XmlDocumentContext& operator=(const XmlDocumentContext&) = delete;

  void AddRef() { m_refs.Add(); }
  void Release() {
    if (m_refs.Drop() == 0) delete this;
  }

  // The code of an "XML Parser" entry. Without a framework the codes are
  // those the set gets as the first set of a fresh registry: kFirstSetBase -
  // index.
  int ErrorCode(int index) const;
  IErrorStrings* Registry() const { return m_registry; }

  // Entities: built-in names first, then the document's in definition order.
  XmlEntity* Lookup(const unsigned short* name, int length) const;
  XmlEntity* AppendEntity(const TString<unsigned short>& name, const TString<unsigned short>& written,
                          const TString<unsigned short>& value);
  // Unlinks and frees the entity (and its own lookup entry); new count.
  int RemoveEntity(XmlEntity* entity);
  void ClearEntities();
  XmlEntity* Entities() const { return m_head; }
  int EntityCount() const { return m_count; }

  // out = text with references resolved; when nothing is replaced out shares
  // text's buffer. "&#65;" is decimal, "&#x41;" hexadecimal. With a budget
  // (the characters decoding may still produce in one parse) the result's
  // length is taken from it, and a result that would pass it answers false
  // with out untouched: a chain of entities that doubles at every step ends
  // with an error instead of filling memory.
  bool Decode(TString<unsigned short>& out, const TString<unsigned short>& text, int64_t* budget = nullptr) const;
  void Encode(TString<unsigned short>& out, const TString<unsigned short>& text, XmlEntityUse entities,
              XmlCDataUse cdata) const;

 private:
  RefCount m_refs;
  XmlEntity* m_head = nullptr;
  XmlEntity* m_tail = nullptr;
  int32_t m_count = 0;
  XmlEntityTable m_table{XmlKeyCase::kExact};
  const XmlEntityTable* m_builtins;
  IErrorStrings* m_registry = nullptr;
  ErrorEntry m_errors[kXmlErrorCount];
};
