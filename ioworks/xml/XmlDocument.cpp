/*
 * Turns bytes into an XML tree and a tree back into bytes, and answers for the document's entity
 * list. Load locks a file's content and hands it to Parse, which picks the 8-bit or the 16-bit
 * parser by the leading mark and lets it fill the root node; Save runs the root's writer and sends
 * the result to the file. Entities live in the context that the document shares with its nodes, so
 * the entity methods only walk or change that list.
 */
#include "ioworks/xml/XmlDocument.h"

#include <cstring>
#include <new>

#include "framework/foundation/PathUtils.h"
#include "ioworks/ErrorRegistry.h"

XmlDocument::XmlDocument() : XmlDocument(FrameworkErrorRegistry().Get()) {}

// The context is made first because the root's constructor takes it and adds its own count; the
// AddRef in the body is the document's separate count.
XmlDocument::XmlDocument(IErrorStrings* registry)
    : m_context(new XmlDocumentContext(registry)), m_root(m_context, kXmlRoot, this) {
  m_context->AddRef();
}

// The root is destroyed after this body has run, and its own count keeps the context alive until
// then.
XmlDocument::~XmlDocument() { m_context->Release(); }

// Copies of the other root's attributes and children go in front of what this document already
// holds, while name, text and lines are replaced. The entity list is left as it is.
IXmlDocument* XmlDocument::CopyFrom(IXmlDocument* other) {
  if (!other || other == this) return this;
  const XmlElement& source = static_cast<XmlDocument*>(other)->m_root;
  m_root.m_name = source.m_name;
  m_root.m_text = source.m_text;
  for (int i = 0; i < 3; ++i) m_root.m_lines[i] = source.m_lines[i];
  m_root.m_parent = source.m_parent;
  m_root.PrependCopiesOf(source);
  return this;
}

int XmlDocument::Load(TFile* file, int* errorLine, IXmlIncludeSource* source) {
  const void* data = nullptr;
  uint64_t size = 0;
  if (!file || !file->LockData(&data, &size)) return kErrOutOfMemory;
  // The block stays locked until Parse returns, since aligned little-endian text is read in place.
  int result = Parse(data, size, errorLine, source);
  file->ReleaseData();
  return result;
}

int XmlDocument::Parse(const void* data, uint64_t size, int* errorLine, IXmlIncludeSource* source) {
  // Every length inside the tree is a 32-bit count of characters.
  if (size > 0x7FFFFFF0u) return kErrOutOfMemory;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  int result;
  if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    // 16-bit: little-endian text after its mark is parsed in place when it
    // is aligned; big-endian text (and unaligned text) is copied, swapped
    // where needed, mark included (U+FEFF then lies before the first markup
    // and is dropped with the leading text).
    bool swap = bytes[0] == 0xFE;
    // The mark counts as one unit and an odd last byte is dropped: 7 bytes give 3 units, of which
    // 2 reach the parser.
    int64_t units = static_cast<int64_t>(size / 2);
    const unsigned short* text = reinterpret_cast<const unsigned short*>(bytes + 2);
    unsigned short* copy = nullptr;
    if (swap || (reinterpret_cast<uintptr_t>(text) & 1)) {
      copy = new (std::nothrow) unsigned short[static_cast<size_t>(units)];
      if (!copy) return kErrOutOfMemory;
      // Joining single bytes avoids unaligned 16-bit reads: the big-endian bytes 00 3C become
      // 0x003C, "<".
      for (int64_t i = 0; i < units; ++i)
        copy[i] = swap ? static_cast<unsigned short>(bytes[2 * i] << 8 | bytes[2 * i + 1])
                       : static_cast<unsigned short>(bytes[2 * i] | bytes[2 * i + 1] << 8);
      text = copy + 1;
    }
    result = XmlParseW(m_root, text, units - 1, errorLine, source);
    delete[] copy;
  } else {
    result = XmlParse8(m_root, reinterpret_cast<const char*>(bytes), static_cast<int64_t>(size), errorLine, source);
  }
  // A failed parse leaves no half-built tree; what the root held before the call goes too.
  if (result < 0) m_root.Clear();
  return result;
}

int64_t XmlDocument::Save(TFile* file, XmlEncoding encoding, uint32_t flags) {
  if (!file) return 0;
  uint64_t written = 0;
  if (encoding == XmlEncoding::kUtf8) {
    TString<char> out;
    int r = m_root.WriteXml8(&out, flags);
    if (r < 0) return r;
    if (!file->Write(out.Chars(), static_cast<uint64_t>(out.Length()), &written)) return 0;
    return static_cast<int64_t>(written);
  }
  static const uint8_t kMark[2] = {0xFF, 0xFE};
  if (!file->Write(kMark, 2, &written)) return 0;
  TString<unsigned short> out;
  int r = m_root.WriteXmlW(&out, flags);
  if (r < 0) return r;
  int n = TextLength(out.Data());  // up to the first U+0000
  TByteArray bytes;
  if (!bytes.SetSize(2 * n)) return 0;
  // The low byte goes first whatever the host's byte order, to agree with the mark: 0x263A is
  // stored as 3A 26.
  for (int i = 0; i < n; ++i) {
    bytes.Bytes()[2 * i] = static_cast<uint8_t>(out[i] & 0xFF);
    bytes.Bytes()[2 * i + 1] = static_cast<uint8_t>(out[i] >> 8);
  }
  if (!file->Write(bytes.Bytes(), static_cast<uint64_t>(2 * n), &written)) return 0;
  return static_cast<int64_t>(written);
}

int XmlDocument::GetEntityCount() { return m_context->EntityCount(); }

// Names compare ignoring case, and the first match in list order wins.
XmlEntity* XmlDocument::FindEntity(const unsigned short* name) {
  if (!name) return nullptr;
  for (XmlEntity* e = m_context->Entities(); e; e = e->next)
    if (CompareTextW(e->name.Chars(), name, false) == 0) return e;
  return nullptr;
}

// A negative index or one past the end answers null. Each call walks from the head, so
// GetNextEntity is cheaper for a full pass.
XmlEntity* XmlDocument::GetEntityAt(int index) {
  XmlEntity* e = index >= 0 ? m_context->Entities() : nullptr;
  while (e && index-- > 0) e = e->next;
  return e;
}

XmlEntity* XmlDocument::GetNextEntity(XmlEntity* entity) { return entity ? entity->next : nullptr; }

XmlEntity* XmlDocument::AddEntity(TString<unsigned short> name, TString<unsigned short> value) {
  return m_context->AppendEntity(name, value, value);
}

int XmlDocument::RemoveEntity(const unsigned short* name) {
  XmlEntity* e = FindEntity(name);
  return e ? m_context->RemoveEntity(e) : kXmlNothingRemoved;
}

int XmlDocument::RemoveEntityAt(int index) {
  XmlEntity* e = GetEntityAt(index);
  return e ? m_context->RemoveEntity(e) : kXmlNothingRemoved;
}

IXmlElement* XmlDocument::GetRoot() { return &m_root; }
