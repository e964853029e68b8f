// The XML parser: one pass over 8-bit (UTF-8) or 16-bit text, building the
// tree of a document. Lenient rather than validating: tags, attributes with
// or without quotes, text, comments, CDATA sections, entity declarations and
// special tags, with the preprocessor's insertions read in place.
#include <cstring>

#include "framework/foundation/PathUtils.h"
#include "ioworks/xml/XmlElement.h"
#include "ioworks/xml/XmlPreprocessor.h"

namespace {

using Text = TString<unsigned short>;

inline bool IsBlank(unsigned c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Width helpers: names are 8-bit, text 16-bit, whatever the input's form.
inline void AppendWide(Text& s, const char* p, int64_t n) {
  // ASCII runs (the common case) widen without the decoder's two passes.
  int64_t ascii = 0;
  while (ascii < n && static_cast<unsigned char>(p[ascii]) < 0x80) ++ascii;
  if (ascii < n) {
    s.AssignA(p, static_cast<int>(n), false);
    return;
  }
  if (n == 0 || !s.MakeUnique()) return;
  int old = s.Length();
  unsigned short* d = s.GetBuffer(old + static_cast<int>(n));  // an own buffer keeps its text
  if (!d) return;
  for (int64_t k = 0; k < n; ++k) d[old + k] = static_cast<unsigned char>(p[k]);
}
inline void AppendWide(Text& s, const unsigned short* p, int64_t n) { s.Assign(p, static_cast<int>(n), false); }
inline void SetNarrow(TString<char>& s, const char* p, int64_t n) { s.Assign(p, static_cast<int>(n)); }
inline void SetNarrow(TString<char>& s, const unsigned short* p, int64_t n) { s.AssignW(p, static_cast<int>(n)); }

inline const char* FindUnit(const char* p, const char* end, char c) {
  const void* r = std::memchr(p, c, static_cast<size_t>(end - p));
  return r ? static_cast<const char*>(r) : end;
}
inline const unsigned short* FindUnit(const unsigned short* p, const unsigned short* end, unsigned short c) {
  while (p < end && *p != c) ++p;
  return p;
}
template <typename C>
int CountLines(const C* p, const C* end) {
  int n = 0;
  for (p = FindUnit(p, end, C('\n')); p < end; p = FindUnit(p + 1, end, C('\n'))) ++n;
  return n;
}
// The first occurrence of the ASCII terminator t (2 or 3 characters) in
// [p, end), or end.
template <typename C>
const C* FindTerminator(const C* p, const C* end, const char* t, int length) {
  for (p = FindUnit(p, end, C(t[0])); p + length <= end; p = FindUnit(p + 1, end, C(t[0]))) {
    int k = 1;
    while (k < length && p[k] == C(t[k])) ++k;
    if (k == length) return p;
  }
  return end;
}
template <typename C>
bool StartsWithText(const C* p, const C* end, const char* word) {
  for (; *word; ++word, ++p)
    if (p >= end || FoldCase(*p) != FoldCase(static_cast<unsigned char>(*word))) return false;
  return true;
}

template <typename C>
class XmlParser {
 public:
  XmlParser(XmlElement& root, IXmlIncludeSource* source)
      : m_root(root), m_context(*root.m_context), m_pre(source), m_current(&root) {}
  ~XmlParser() { Unwind(); }

  int Run(const C* text, int64_t size, int* errorLine);

 private:
  // An insertion being read: where reading resumes after it and the end of
  // the enclosing text; its text (owned, or an include buffer read in place).
  struct Frame {
    const C* resume;
    const C* end;
    TString<C> owned;
    Text name;
    void* buffer;
    int64_t size;
  };
  static constexpr int kNoErrorIndex = -1;  // the failure is the include source's own code
  static constexpr int kMaxDepth = 2048;    // open elements; deeper input is refused

  bool Fail(int index, int line) {
    m_errorIndex = index;
    m_errorLine = line;
    return false;
  }
  int OpenLine() const { return m_current->m_lines[0]; }
  // The text ended inside markup: the error's line is that of the open
  // element (0 at the top level).
  bool FailAtEnd() { return Fail(kXmlErrOpenTag, m_depth ? OpenLine() : 0); }
  void Lines(const C* from, const C* to) {
    if (m_depthOfInput == 0) m_line += CountLines(from, to);
  }
  void SkipBlank(const C*& q) {
    for (; q < m_end && IsBlank(*q); ++q)
      if (*q == '\n' && m_depthOfInput == 0) ++m_line;
  }
  bool AtTagEnd(const C* q) const { return *q == '>' || (*q == '/' && q + 1 < m_end && q[1] == '>'); }
  // Where a tag token ends besides white space, ">" and "/>".
  enum class TokenEnd { kPlain, kAlsoAtEquals };
  // Scans a tag token from q: quotes toggle; outside them white space, ">"
  // and "/>" end it (and "=" for an attribute's name).
  const C* Token(const C* q, TokenEnd ends) {
    const bool stopAtEquals = ends == TokenEnd::kAlsoAtEquals;
    bool quoted = false;
    for (; q < m_end; ++q) {
      C c = *q;
      if (c == '"')
        quoted = !quoted;
      else if (!quoted && (IsBlank(c) || AtTagEnd(q) || (stopAtEquals && c == '=')))
        break;
      if (c == '\n' && m_depthOfInput == 0) ++m_line;
    }
    return q;
  }
  static void TrimQuotes(const C*& from, const C*& to) {
    if (from < to && *from == '"') ++from;
    if (from < to && to[-1] == '"') --to;
  }

  void AppendPending(const C* to);
  bool Markup();
  enum class TagSide { kOpening, kClosing };
  bool Tag(TagSide side);
  bool Comment();
  bool CData();
  bool EntityDeclaration();
  bool SpecialTag();
  bool Preprocess(XmlPreprocessor::Tag tag, const Text& text);
  void Push(Frame* frame, const C* begin, const C* end);
  void Pop();
  void Unwind();

  XmlElement& m_root;
  XmlDocumentContext& m_context;
  XmlPreprocessor m_pre;
  XmlElement* m_current;
  int m_depth = 0;
  const C* m_p = nullptr;
  const C* m_end = nullptr;
  const C* m_pending = nullptr;  // null before the first markup
  int m_pendingLine = 1;
  int m_line = 1;
  int m_tagLine = 1;
  int m_errorIndex = kNoErrorIndex;  // else an "XML Parser" position
  int m_errorLine = 0;
  int m_sourceCode = 0;  // an include source's own error code
  int64_t m_decodeBudget = int64_t(1) << 24;
  Frame* m_frames[XmlPreprocessor::kMaxNesting] = {};
  int m_depthOfInput = 0;  // frames on the stack; lines advance only at 0
};

template <typename C>
int XmlParser<C>::Run(const C* text, int64_t size, int* errorLine) {
  m_context.ClearEntities();
  m_p = text;
  m_end = text + size;
  for (;;) {
    const C* lt = FindUnit(m_p, m_end, C('<'));
    Lines(m_p, lt);
    if (lt == m_end) {
      if (m_depthOfInput == 0) break;
      if (m_pending) AppendPending(m_end);
      Pop();
      continue;
    }
    m_tagLine = m_line;
    if (m_pending) AppendPending(lt);
    m_p = lt + 1;
    if (!Markup()) {
      if (errorLine) *errorLine = m_errorLine;
      return m_errorIndex != kNoErrorIndex ? m_context.ErrorCode(m_errorIndex) : m_sourceCode;
    }
    // Pending text starts behind the markup (after an insertion, at the
    // start of the inserted text).
    m_pending = m_p;
    m_pendingLine = m_line;
  }
  if (m_depth != 0) {
    if (errorLine) *errorLine = OpenLine();
    return m_context.ErrorCode(kXmlErrOpenElement);
  }
  m_root.m_type = kXmlRoot;
  if (errorLine) *errorLine = 0;
  return 0;
}

template <typename C>
void XmlParser<C>::AppendPending(const C* to) {
  XmlElement* e = m_current;
  if (e->m_lines[2] == 0) {
    int line = m_pendingLine;
    for (const C* q = m_pending; q < to; ++q) {
      if (!IsBlank(*q)) {
        e->m_lines[2] = line;
        break;
      }
      if (*q == '\n' && m_depthOfInput == 0) ++line;
    }
  }
  AppendWide(e->m_text, m_pending, to - m_pending);
}

template <typename C>
bool XmlParser<C>::Markup() {
  if (m_p >= m_end) return FailAtEnd();
  C c = *m_p;
  if (c == '!') {
    if (m_end - m_p >= 3 && m_p[1] == '-' && m_p[2] == '-') {
      m_p += 3;
      return Comment();
    }
    // "<![CDATA[" and "<!ENTITY " are both 9 characters from the "<".
    if (m_end - m_p < 8) return Fail(kXmlErrSpecialTag, m_line);
    if (StartsWithText(m_p + 1, m_end, "[CDATA[")) {
      m_p += 8;
      return CData();
    }
    if (StartsWithText(m_p + 1, m_end, "ENTITY ")) {
      m_p += 8;
      return EntityDeclaration();
    }
    return Fail(kXmlErrSpecialTag, m_line);
  }
  if (c == '?') {
    ++m_p;
    return SpecialTag();
  }
  if (c == '/') {
    ++m_p;
    return Tag(TagSide::kClosing);
  }
  return Tag(TagSide::kOpening);
}

template <typename C>
bool XmlParser<C>::Tag(TagSide side) {
  const C* q = m_p;
  SkipBlank(q);
  const C* nameFrom = q;
  q = Token(q, TokenEnd::kPlain);
  if (q >= m_end) return FailAtEnd();
  const C* nameTo = q;
  TrimQuotes(nameFrom, nameTo);
  if (side == TagSide::kClosing) {
    TString<char> name;
    SetNarrow(name, nameFrom, nameTo - nameFrom);
    if (m_depth == 0 || CompareText(name.Chars(), m_current->m_name.Chars(), false) != 0)
      return Fail(kXmlErrCloseName, OpenLine());
    if (!m_current->m_text.Data()) m_current->m_text.GetBuffer(0);  // empty, not null
    m_current->m_lines[1] = m_tagLine;
    SkipBlank(q);
    if (q >= m_end) return Fail(kXmlErrOpenTag, OpenLine());
    if (*q != '>')
      return Fail(*q == '/' && q + 1 < m_end && q[1] == '>' ? kXmlErrCloseSyntax : kXmlErrCloseParameters, m_line);
    m_current = m_current->m_parent;
    --m_depth;
    m_p = q + 1;
    return true;
  }
  if (m_depth >= kMaxDepth) return Fail(kXmlErrOpenElement, OpenLine());
  XmlElement* e = m_current->AppendChild(kXmlElement);
  SetNarrow(e->m_name, nameFrom, nameTo - nameFrom);
  e->m_lines[0] = m_tagLine;
  m_current = e;
  ++m_depth;
  for (;;) {
    SkipBlank(q);
    if (q >= m_end) return Fail(kXmlErrOpenTag, OpenLine());
    if (*q == '>') {
      m_p = q + 1;
      return true;
    }
    if (AtTagEnd(q)) {  // "/>": an empty element, closed at the "/"
      e->m_lines[1] = m_line;
      m_current = e->m_parent;
      --m_depth;
      m_p = q + 2;
      return true;
    }
    // An attribute: name, optional white space, "=", optional white space, value.
    const C* attrFrom = q;
    q = Token(q, TokenEnd::kAlsoAtEquals);
    if (q >= m_end) return Fail(kXmlErrOpenTag, OpenLine());
    const C* attrTo = q;
    bool hasValue = *q == '=';
    if (!hasValue && IsBlank(*q)) {
      const C* r = q;
      int lines = m_line;
      SkipBlank(r);
      if (r < m_end && *r == '=') {
        hasValue = true;
        q = r;
      } else {
        m_line = lines;  // the blank run is skipped again before the next token
      }
    }
    TrimQuotes(attrFrom, attrTo);
    if (attrFrom == attrTo) return Fail(kXmlErrNoAttributeName, m_line);
    XmlAttribute* a = e->AppendAttribute();
    SetNarrow(a->name, attrFrom, attrTo - attrFrom);
    if (hasValue) {
      ++q;
      SkipBlank(q);
      const C* valueFrom = q;
      q = Token(q, TokenEnd::kPlain);
      if (q >= m_end) return Fail(kXmlErrOpenTag, OpenLine());
      const C* valueTo = q;
      TrimQuotes(valueFrom, valueTo);
      Text raw;
      AppendWide(raw, valueFrom, valueTo - valueFrom);
      if (!raw.Data()) raw.GetBuffer(0);  // "a=" has an empty, not a null, value
      if (!m_context.Decode(a->value, raw, &m_decodeBudget)) return Fail(kXmlErrEntitySyntax, m_line);
    }
    a->line = m_line;
  }
}

template <typename C>
bool XmlParser<C>::Comment() {
  const C* close = FindTerminator(m_p, m_end, "-->", 3);
  if (close >= m_end) return FailAtEnd();
  if (close > m_p) {
    XmlElement* c = m_current->AppendChild(kXmlComment);
    AppendWide(c->m_text, m_p, close - m_p);
    c->m_lines[0] = m_tagLine;
  }
  Lines(m_p, close);
  m_p = close + 3;
  return true;
}

template <typename C>
bool XmlParser<C>::CData() {
  const C* close = FindTerminator(m_p, m_end, "]]>", 3);
  if (close >= m_end) return FailAtEnd();
  int32_t start = m_current->m_text.Length();
  AppendWide(m_current->m_text, m_p, close - m_p);
  int32_t length = m_current->m_text.Length() - start;
  m_current->m_cdata.Append({start, length});
  Lines(m_p, close);
  m_p = close + 3;
  return true;
}

template <typename C>
bool XmlParser<C>::EntityDeclaration() {
  const C* gt = FindUnit(m_p, m_end, C('>'));
  if (gt >= m_end) return FailAtEnd();
  Lines(m_p, gt);
  const C* q = m_p;
  while (q < gt && IsBlank(*q)) ++q;
  const C* nameFrom = q;
  bool quoted = false;
  for (; q < gt && (quoted || !IsBlank(*q)); ++q)
    if (*q == '"') quoted = !quoted;
  if (q >= gt) return Fail(kXmlErrEntitySyntax, m_line);
  const C* nameTo = q;
  const C* valueFrom = q;
  const C* valueTo = gt;
  while (valueFrom < valueTo && IsBlank(*valueFrom)) ++valueFrom;
  while (valueTo > valueFrom && IsBlank(valueTo[-1])) --valueTo;
  auto unquote = [](const C*& from, const C*& to) {
    if (to - from >= 2 && *from == '"' && to[-1] == '"') {
      ++from;
      --to;
    }
  };
  unquote(nameFrom, nameTo);
  unquote(valueFrom, valueTo);
  Text name, written, once, value;
  AppendWide(name, nameFrom, nameTo - nameFrom);
  AppendWide(written, valueFrom, valueTo - valueFrom);
  // The value is the written value decoded twice; both count against the
  // parse's expansion budget.
  if (!m_context.Decode(once, written, &m_decodeBudget) || !m_context.Decode(value, once, &m_decodeBudget))
    return Fail(kXmlErrEntitySyntax, m_line);
  m_context.AppendEntity(name, written, value);
  m_p = gt + 1;
  return true;
}

template <typename C>
bool XmlParser<C>::SpecialTag() {
  const C* close = FindTerminator(m_p, m_end, "?>", 2);
  if (close >= m_end) return FailAtEnd();
  Lines(m_p, close);
  const C* q = m_p;
  m_p = close + 2;
  if (close == q) return true;  // "<??>" adds nothing
  while (q < close && IsBlank(*q)) ++q;
  const C* nameFrom = q;
  while (q < close && !IsBlank(*q)) ++q;
  const C* nameTo = q;
  while (q < close && IsBlank(*q)) ++q;
  XmlElement* node = m_current->AppendChild(kXmlSpecialTag);
  SetNarrow(node->m_name, nameFrom, nameTo - nameFrom);
  AppendWide(node->m_text, q, close - q);
  node->m_lines[0] = m_tagLine;
  XmlPreprocessor::Tag tag = XmlPreprocessor::Classify(node->m_name.Chars(), node->m_name.Length());
  return tag == XmlPreprocessor::kNone || Preprocess(tag, node->m_text);
}

template <typename C>
bool XmlParser<C>::Preprocess(XmlPreprocessor::Tag tag, const Text& text) {
  auto fail = [this]() {
    if (m_pre.Error() >= 0) return Fail(m_pre.Error(), m_line);
    m_sourceCode = m_pre.Error();
    m_errorLine = m_line;
    return false;
  };
  if (tag == XmlPreprocessor::kMacroDef) return m_pre.Define(text) || fail();
  Frame* frame = new Frame{nullptr, nullptr, TString<C>(), Text(), nullptr, 0};
  const C* begin = nullptr;
  int64_t length = 0;
  if (tag == XmlPreprocessor::kMacroIns) {
    Text inserted;
    if (!m_pre.Insert(text, inserted)) {
      delete frame;
      return fail();
    }
    if constexpr (sizeof(C) == 1)
      frame->owned = TString<char>(inserted);
    else
      frame->owned = inserted;
    begin = frame->owned.Data();
    length = frame->owned.Length();
  } else {
    if (!m_pre.Include(text, frame->name, &frame->buffer, &frame->size)) {
      delete frame;
      return fail();
    }
    // The file's form: 16-bit after a mark (little- or big-endian), else
    // 8-bit. The parse's own form is read in place; other forms are
    // converted and the buffer is handed back at once.
    const uint8_t* b = static_cast<const uint8_t*>(frame->buffer);
    int64_t size = frame->size;
    bool wide = size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
    bool swapped = wide && b[0] == 0xFE;
    bool inPlace = sizeof(C) == 1 ? !wide : wide && !swapped && (reinterpret_cast<uintptr_t>(b) & 1) == 0;
    if (inPlace) {
      begin = reinterpret_cast<const C*>(wide ? b + 2 : b);
      length = wide ? size / 2 - 1 : size;
    } else {
      Text converted;
      if (wide) {
        int64_t units = size / 2 - 1;
        unsigned short* d = converted.GetBuffer(static_cast<int>(units));
        for (int64_t i = 0; d && i < units; ++i) {
          const uint8_t* u = b + 2 + 2 * i;
          d[i] =
              swapped ? static_cast<unsigned short>(u[0] << 8 | u[1]) : static_cast<unsigned short>(u[0] | u[1] << 8);
        }
      } else {
        AppendWide(converted, reinterpret_cast<const char*>(b), size);
      }
      m_pre.Free(frame->name, frame->buffer, frame->size);
      frame->buffer = nullptr;
      if constexpr (sizeof(C) == 1)
        frame->owned = TString<char>(converted);
      else
        frame->owned = converted;
      begin = frame->owned.Data();
      length = frame->owned.Length();
    }
  }
  if (!m_pre.Charge(tag, m_depthOfInput, length)) {
    if (frame->buffer) m_pre.Free(frame->name, frame->buffer, frame->size);
    delete frame;
    return fail();
  }
  static const C kEmpty[1] = {0};
  if (!begin) begin = kEmpty;
  Push(frame, begin, begin + length);
  return true;
}

template <typename C>
void XmlParser<C>::Push(Frame* frame, const C* begin, const C* end) {
  frame->resume = m_p;
  frame->end = m_end;
  m_frames[m_depthOfInput++] = frame;
  m_p = begin;
  m_end = end;
  m_pending = begin;
  m_pendingLine = m_line;
}

template <typename C>
void XmlParser<C>::Pop() {
  Frame* frame = m_frames[--m_depthOfInput];
  m_frames[m_depthOfInput] = nullptr;
  m_p = frame->resume;
  m_end = frame->end;
  if (frame->buffer) m_pre.Free(frame->name, frame->buffer, frame->size);
  delete frame;
  m_pending = m_p;
  m_pendingLine = m_line;
}

template <typename C>
void XmlParser<C>::Unwind() {
  while (m_depthOfInput > 0) Pop();
}

}  // namespace

int XmlParse8(XmlElement& root, const char* text, int64_t size, int* errorLine, IXmlIncludeSource* source) {
  XmlParser<char> parser(root, source);
  return parser.Run(text, size, errorLine);
}

int XmlParseW(XmlElement& root, const unsigned short* text, int64_t size, int* errorLine, IXmlIncludeSource* source) {
  XmlParser<unsigned short> parser(root, source);
  return parser.Run(text, size, errorLine);
}
