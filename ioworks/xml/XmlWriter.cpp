// The XML writer: a node and its subtree as 8-bit (UTF-8) or 16-bit text, in
// the layout the format flags choose.
#include "ioworks/xml/XmlElement.h"

namespace {

using Text = TString<unsigned short>;

bool IsBlank(unsigned c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool HasLineFeed(const Text& t) {
  for (int i = 0; i < t.Length(); ++i)
    if (t[i] == '\n') return true;
  return false;
}

template <typename C>
class XmlWriter {
 public:
  XmlWriter(TString<C>& out, uint32_t flags, const XmlDocumentContext& context)
      : m_out(out),
        m_context(context),
        m_mode(flags & kXmlModeMask),
        m_column((flags & kXmlColumnMode) != 0),
        m_rules3((flags & 7) == 3),
        m_trim((flags & (kXmlTrimText | kXmlReflowText)) != 0),
        m_reflow((flags & kXmlReflowText) != 0) {}

  int Node(const XmlElement& n, int d, const TString<C>& s);
  void Entities();

 private:
  void Ascii(const char* t) { Append(t, -1); }
  void Append(const char* t, int n) {
    if constexpr (sizeof(C) == 1)
      m_out.Assign(t, n, false);
    else
      m_out.AssignA(t, n, false);
  }
  void Wide(const unsigned short* t, int n) {
    if (n <= 0) return;
    if constexpr (sizeof(C) == 1)
      m_out.AssignW(t, n, false);
    else
      m_out.Assign(t, n, false);
  }
  void Wide(const Text& t) { Wide(t.Data(), t.Length()); }
  // A name holding a space is written between double quotes.
  void Name(const TString<char>& name) {
    bool quote = false;
    for (int i = 0; i < name.Length() && !quote; ++i) quote = name[i] == ' ';
    if (quote) Ascii("\"");
    Append(name.Chars(), name.Length());
    if (quote) Ascii("\"");
  }
  void Repeat(char c, int n) {
    for (int i = 0; i < n; ++i) Append(&c, 1);
  }
  bool Around() const { return m_mode != kXmlModeCompact && !m_column; }
  void Prefix(int d) {
    if (Around()) Repeat('\t', d);
  }
  void Suffix() {
    if (Around()) Ascii("\r\n");
  }
  bool EndsWithLineFeed() const { return m_out.Length() > 0 && m_out[m_out.Length() - 1] == '\n'; }
  // The characters after out's last line break, tabs kept and everything
  // else a space: the indentation of the current column.
  TString<C> ColumnIndent() const {
    int start = m_out.Length();
    while (start > 0 && m_out[start - 1] != '\n' && m_out[start - 1] != '\r') --start;
    TString<C> indent;
    C* d = indent.GetBuffer(m_out.Length() - start);
    for (int i = start; d && i < m_out.Length(); ++i) d[i - start] = m_out[i] == '\t' ? C('\t') : C(' ');
    return indent;
  }
  void TrimmedText(const Text& text, int d);
  int Interleave(const XmlElement& n, int childDepth);
  void TextRange(const XmlElement& n, int from, int to);

  TString<C>& m_out;
  const XmlDocumentContext& m_context;
  const uint32_t m_mode;
  const bool m_column, m_rules3, m_trim, m_reflow;
};

template <typename C>
void XmlWriter<C>::Entities() {
  // In column mode the declarations stand on one line with what follows, as
  // nodes do, so that a file read and written back keeps its bytes.
  for (const XmlEntity* e = m_context.Entities(); e; e = e->next) {
    Ascii("<!ENTITY \"");
    Wide(e->name);
    Ascii("\" \"");
    Wide(e->writtenValue);
    Ascii("\">");
    if (Around()) Ascii("\r\n");
  }
  if (m_rules3 && m_context.Entities()) Ascii("\r\n");
}

template <typename C>
int XmlWriter<C>::Interleave(const XmlElement& n, int childDepth) {
  const int length = n.m_text.Length();
  int p = 0;
  for (const XmlElement* c = n.m_childHead; c; c = c->m_next) {
    int offset = c->m_textOffset < length ? c->m_textOffset : length;
    if (offset > p) {
      TextRange(n, p, offset);
      p = offset;
    }
    int r = Node(*c, childDepth, ColumnIndent());
    if (r < 0) return r;
  }
  TextRange(n, p, length);
  return 0;
}

// Text from..to unchanged, with the markers of the CDATA sections that stood
// there put back while the text is unmodified (a section never holds a child,
// so none is cut by a child's offset).
template <typename C>
void XmlWriter<C>::TextRange(const XmlElement& n, int from, int to) {
  const unsigned short* t = n.m_text.Data();
  if (n.m_modified) {
    Wide(t + from, to - from);
    return;
  }
  // An empty section standing where a child stands is written after the
  // child: only the range that ends the text takes sections at its very end.
  const bool endsText = to == n.m_text.Length();
  int p = from;
  for (const XmlElement::CDataSpan& span : n.m_cdata) {
    if (span.start < p || span.start + span.length > to || (span.start == to && !endsText)) continue;
    Wide(t + p, span.start - p);
    Ascii("<![CDATA[");
    Wide(t + span.start, span.length);
    Ascii("]]>");
    p = span.start + span.length;
  }
  Wide(t + p, to - p);
}

// True when the text holds a "<" outside the CDATA sections that will be
// written back around it.
inline bool HasBareLessThan(const XmlElement& n) {
  const TString<unsigned short>& text = n.m_text;
  int span = 0;
  for (int i = 0; i < text.Length(); ++i) {
    if (!n.m_modified) {
      while (span < n.m_cdata.Count() && n.m_cdata[span].start + n.m_cdata[span].length <= i) ++span;
      if (span < n.m_cdata.Count() && i >= n.m_cdata[span].start) continue;
    }
    if (text[i] == '<') return true;
  }
  return false;
}

template <typename C>
void XmlWriter<C>::TrimmedText(const Text& text, int d) {
  const unsigned short* t = text.Data();
  int b = 0, e = text.Length();
  if (m_reflow)
    while (b < e && IsBlank(t[b])) ++b;
  while (e > b && IsBlank(t[e - 1])) --e;
  if (b >= e) return;
  if (EndsWithLineFeed()) Repeat('\t', d + 1);
  if (!m_reflow) {
    Wide(t + b, e - b);
    return;
  }
  for (int i = b; i < e;) {
    int word = i;
    while (i < e && !IsBlank(t[i])) ++i;
    Wide(t + word, i - word);
    if (i >= e) break;
    bool lineBreak = false;
    for (; i < e && IsBlank(t[i]); ++i) lineBreak |= t[i] == '\r' || t[i] == '\n';
    if (lineBreak && m_rules3) {
      Ascii("\r\n");
      Repeat('\t', d + 1);
    } else {
      Ascii(" ");
    }
  }
}

template <typename C>
int XmlWriter<C>::Node(const XmlElement& n, int d, const TString<C>& s) {
  const Text& text = n.m_text;
  if (n.m_type == kXmlComment) {
    Prefix(d);
    Ascii("<!--");
    Wide(text);
    Ascii("-->");
    Suffix();
    return 0;
  }
  if (n.m_type == kXmlSpecialTag) {
    // No space is added before "?>": the parser keeps the white space that
    // stood there in the text, so a tag read and written back is unchanged.
    Prefix(d);
    Ascii("<?");
    Append(n.m_name.Chars(), n.m_name.Length());
    if (!text.IsEmpty()) {
      Ascii(" ");
      Wide(text);
    }
    Ascii("?>");
    Suffix();
    return 0;
  }
  if (n.m_name.IsEmpty()) {
    // The root: its top-level nodes at depth 0; in column mode with the text
    // found between them, like the children of any element.
    if (m_column && !n.m_modified && !text.IsEmpty()) return Interleave(n, 0);
    for (const XmlElement* c = n.m_childHead; c; c = c->m_next) {
      int r = Node(*c, 0, s);
      if (r < 0) return r;
    }
    return 0;
  }

  Prefix(d);
  Ascii("<");
  int nameStart = m_out.Length();
  Name(n.m_name);
  const int w = m_out.Length() - nameStart;
  const int attributes = n.m_attributeCount;
  const bool aligned = m_mode == kXmlModeAligned && attributes >= 2;
  auto alignedBreak = [&](int spaces) {
    Ascii("\r\n");
    if (m_column)
      m_out += s;
    else
      Repeat('\t', d);
    Repeat(' ', spaces);
  };
  for (const XmlAttribute* a = n.m_attributeHead; a; a = a->next) {
    if (aligned)
      alignedBreak(w + 1);
    else
      Ascii(" ");
    Name(a->name);
    if (a->value.Data()) {
      Text encoded;
      m_context.Encode(encoded, a->value, XmlEntityUse::kBuiltinOnly, XmlCDataUse::kNever);
      Ascii("=\"");
      Wide(encoded);
      Ascii("\"");
    }
  }
  if (aligned) alignedBreak(w);

  const int children = n.ElementChildCount();
  if (!text.Data() && children == 0) {
    Ascii("/>");
    Suffix();
    return 0;
  }
  if (HasBareLessThan(n)) return m_context.ErrorCode(kXmlErrInvalidChar);
  Ascii(">");
  const bool longText = text.Length() > 16;
  const bool brokenText = !m_reflow && HasLineFeed(text) && text.HasNonBlank();
  if (m_rules3 ? attributes >= 2 || longText || children > 0 || brokenText
               : m_mode == kXmlModeBreaks && (children > 0 || brokenText))
    Ascii("\r\n");
  bool interleaved = false;
  if (!text.IsEmpty()) {
    if (m_column && !n.m_modified) {
      int r = Interleave(n, d + 1);
      if (r < 0) return r;
      interleaved = true;
    } else if (m_trim) {
      TrimmedText(text, d);
    } else {
      TextRange(n, 0, text.Length());
    }
  }
  if (m_rules3 && (attributes >= 2 || longText) && !EndsWithLineFeed()) Ascii("\r\n");
  if (!interleaved) {
    for (const XmlElement* c = n.m_childHead; c; c = c->m_next) {
      if (m_rules3 && c != n.m_childHead) Ascii("\r\n");
      int r = Node(*c, d + 1, m_column ? ColumnIndent() : TString<C>());
      if (r < 0) return r;
    }
  }
  if (m_rules3) {
    if (attributes >= 2 || longText || children > 0) Repeat('\t', d);
  } else if (m_mode == kXmlModeBreaks) {
    if (children > 0) {
      Repeat('\t', d);
    } else if (HasLineFeed(text)) {
      Ascii("\r\n");
      Repeat('\t', d);
    }
  }
  Ascii("</");
  Name(n.m_name);
  Ascii(">");
  Suffix();
  return 0;
}

template <typename C>
int Write(const XmlElement& node, TString<C>& out, uint32_t flags, XmlDeclarations declarations) {
  XmlWriter<C> writer(out, flags, *node.m_context);
  if (declarations == XmlDeclarations::kWrittenFirst) writer.Entities();
  return writer.Node(node, 0, TString<C>());
}

}  // namespace

int XmlWrite(const XmlElement& node, TString<char>& out, uint32_t flags, XmlDeclarations declarations) {
  return Write(node, out, flags, declarations);
}

int XmlWrite(const XmlElement& node, TString<unsigned short>& out, uint32_t flags, XmlDeclarations declarations) {
  return Write(node, out, flags, declarations);
}
