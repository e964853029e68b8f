// Fuzz target: arbitrary bytes through the parser and the preprocessor (an
// include source that answers every name with the input itself, so includes
// nest), then through the writer in two forms; and the round trip: a
// document the parser accepts either writes back in a form that parses to
// the same tree, or the writer answers an error instead of writing it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ioworks/xml/XmlDocument.h"
#include "ioworks/xml/XmlPreprocessor.h"

namespace {

class EchoSource : public IXmlIncludeSource {
 public:
  EchoSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  int ReadInclude(const unsigned short*, void** buffer, int64_t* size) override {
    if (m_size == 0) return kErrNotFound;
    *buffer = const_cast<uint8_t*>(m_data);
    *size = static_cast<int64_t>(m_size);
    ++m_open;
    return 0;
  }
  void FreeInclude(const unsigned short*, void*, int64_t) override { --m_open; }
  int Open() const { return m_open; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  int m_open = 0;
};

// A counted document, released on the way out.
struct Document {
  XmlDocument* doc = new XmlDocument;
  Document() { doc->AddRef(); }
  ~Document() { doc->Release(); }
  XmlElement& Root() { return *static_cast<XmlElement*>(doc->GetRoot()); }
};

// The same characters; with nulls apart, a null text apart from an empty one.
template <typename C>
bool Same(const TString<C>& a, const TString<C>& b, bool nullsApart = false) {
  if (nullsApart && (a.Data() == nullptr) != (b.Data() == nullptr)) return false;
  return a.Length() == b.Length() && (a.Length() == 0 || std::memcmp(a.Data(), b.Data(), a.Length() * sizeof(C)) == 0);
}

// Two trees are the same when every node has the same type, name, text and
// text offset, the same attributes in order (a null value apart from an
// empty one) and the same children; and the documents declare the same
// entities. An element's null text ("<a/>") is apart from an empty one
// ("<a></a>"); other nodes write both alike. Lines are not compared: a
// written form lays the nodes out anew.
bool SameTree(const XmlElement& a, const XmlElement& b) {
  std::vector<std::pair<const XmlElement*, const XmlElement*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x->m_type != y->m_type || !Same(x->m_name, y->m_name) ||
        !Same(x->m_text, y->m_text, x->m_type == kXmlElement) || x->m_textOffset != y->m_textOffset ||
        x->m_attributeCount != y->m_attributeCount || x->m_childCount != y->m_childCount)
      return false;
    for (const XmlAttribute *p = x->m_attributeHead, *q = y->m_attributeHead; p; p = p->next, q = q->next)
      if (!Same(p->name, q->name) || !Same(p->value, q->value, true)) return false;
    for (const XmlElement *p = x->m_childHead, *q = y->m_childHead; p; p = p->m_next, q = q->m_next)
      pending.push_back({p, q});
  }
  const XmlEntity* p = a.m_context->Entities();
  const XmlEntity* q = b.m_context->Entities();
  for (; p && q; p = p->next, q = q->next)
    if (!Same(p->name, q->name) || !Same(p->writtenValue, q->writtenValue) || !Same(p->value, q->value)) return false;
  return !p && !q;
}

// A preprocessor instruction stays in the tree beside what it expanded to,
// so its tree reads back with the expansion twice: such documents have no
// written form of the same tree.
bool HoldsInstructions(const XmlElement& root) {
  std::vector<const XmlElement*> pending{&root};
  while (!pending.empty()) {
    const XmlElement* n = pending.back();
    pending.pop_back();
    if (n->m_type == kXmlSpecialTag &&
        XmlPreprocessor::Classify(n->m_name.Chars(), n->m_name.Length()) != XmlPreprocessor::kNone)
      return true;
    for (const XmlElement* c = n->m_childHead; c; c = c->m_next) pending.push_back(c);
  }
  return false;
}

// The input parsed alone (no include source) and written in the form that
// keeps every text as read: the written text parses to the same tree, or
// the write answered an error.
void RoundTrip(const uint8_t* data, size_t size) {
  static const uint8_t kEmpty = 0;
  Document parsed;
  if (parsed.doc->Parse(size ? data : &kEmpty, size, nullptr, nullptr) != 0 || HoldsInstructions(parsed.Root())) return;
  TString<char> written;
  if (parsed.Root().WriteXml8(&written, kXmlColumnMode) < 0) return;
  Document again;
  if (again.doc->Parse(written.Length() ? written.Chars() : "", static_cast<uint64_t>(written.Length()), nullptr,
                       nullptr) != 0)
    __builtin_trap();  // a written document that no longer loads
  if (!SameTree(parsed.Root(), again.Root())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XmlDocument* doc = new XmlDocument;
  doc->AddRef();
  EchoSource source(data, size);
  static const uint8_t kEmpty = 0;
  int line = 0;
  if (doc->Parse(size ? data : &kEmpty, size, &line, &source) == 0) {
    TString<char> eight;
    TString<unsigned short> wide;
    doc->GetRoot()->WriteXml8(&eight, kXmlColumnMode);
    doc->GetRoot()->WriteXmlW(&wide, kXmlModeAligned | kXmlReflowText);
  }
  if (source.Open() != 0) __builtin_trap();  // every include buffer is handed back
  doc->Release();
  RoundTrip(data, size);
  return 0;
}
