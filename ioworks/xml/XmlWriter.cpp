// The XML writer: a node and its subtree as 8-bit (UTF-8) or 16-bit text, in
// the layout the format flags choose.
#include "framework/foundation/BasicErrors.h"
#include "ioworks/xml/XmlElement.h"

namespace {

using Text = TString<unsigned short>;

bool IsBlank(unsigned c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool HasLineFeed(const Text& t) {
  for (int i = 0; i < t.Length(); ++i)
    if (t[i] == '\n') return true;
  return false;
}

// The text holds U+0000. Element, comment and special-tag texts are written
// as they stand, and no written form carries that character (an 8-bit text
// and a 16-bit file both end at it), so such a text cannot be written back.
bool HasNul(const Text& t) {
  for (int i = 0; i < t.Length(); ++i)
    if (t[i] == 0) return true;
  return false;
}

// Where a name stands in markup, which decides the characters that end it.
enum class NameSite { kTag, kAttribute, kEntity };

// Whether name, written as the characters w[0..n), reads back whole. The
// parser reads a name as a token: double quotes toggle a quoted run, and
// outside one white space ends it; in a tag so do ">" and "/>" (a "/" at the
// very end counts: the "/>" of an empty element may follow), and in an
// attribute's name "=" too; in an entity declaration only white space (the
// declaration's own ">" is checked apart). The token must end exactly after
// w, outside a quoted run, or what follows would be read into it.
template <typename C>
bool ReadsBackWhole(const C* w, int n, NameSite site) {
  bool quoted = false;
  for (int i = 0; i < n; ++i) {
    const unsigned c = w[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (IsBlank(c)) return false;
    if (site == NameSite::kEntity) continue;
    if (c == '>' || (c == '/' && (i + 1 == n || w[i + 1] == '>'))) return false;
    if (site == NameSite::kAttribute && c == '=') return false;
  }
  return !quoted;
}

// How a name is written so that it reads back as itself: as it stands when
// it can (the parser then drops no quote of it), else between double quotes
// (the parser drops one leading and one trailing quote), else not at all.
enum class NameForm { kAsItStands, kQuoted, kUnwritable };

// The parser drops one leading and one trailing double quote of a tag's or
// an attribute's name, but of an entity's name only a pair around it.
template <typename C>
bool LosesQuotes(const C* name, int n, NameSite site) {
  if (site == NameSite::kEntity) return n >= 2 && name[0] == '"' && name[n - 1] == '"';
  return n > 0 && (name[0] == '"' || name[n - 1] == '"');
}

// A tag's name that starts with "/", "!" or "?" would make another kind of
// markup of it; an empty one would leave its tag without a name token.
template <typename C>
bool ReadsBackAsItStands(const C* name, int n, NameSite site) {
  if (site != NameSite::kEntity && n == 0) return false;
  if (site == NameSite::kTag && n > 0 && (name[0] == '/' || name[0] == '!' || name[0] == '?')) return false;
  return !LosesQuotes(name, n, site) && ReadsBackWhole(name, n, site);
}

template <typename C>
bool ReadsBackQuoted(const C* name, int n, NameSite site) {
  if (site == NameSite::kAttribute && n == 0) return false;  // an attribute needs a name
  TString<C> quoted;
  C* d = quoted.GetBuffer(n + 2);
  if (!d) return false;
  d[0] = C('"');
  for (int i = 0; i < n; ++i) d[i + 1] = name[i];
  d[n + 1] = C('"');
  return ReadsBackWhole(d, n + 2, site);
}

// Tag and attribute names stand as they are when they can; an entity's name
// is written between quotes when it can (the declaration's usual form).
template <typename C>
NameForm FormOf(const C* name, int n, NameSite site) {
  if (site != NameSite::kEntity && ReadsBackAsItStands(name, n, site)) return NameForm::kAsItStands;
  if (ReadsBackQuoted(name, n, site)) return NameForm::kQuoted;
  if (site == NameSite::kEntity && ReadsBackAsItStands(name, n, site)) return NameForm::kAsItStands;
  return NameForm::kUnwritable;
}

// A special tag reads back as "<?", its name, white space and its text up to
// the first "?>": the name holds no white space and stands whenever there
// is a text, and the text starts with no white space and holds no "?>".
bool SpecialTagReadsBack(const XmlElement& n) {
  const TString<char>& name = n.m_name;
  const Text& text = n.m_text;
  for (int i = 0; i < name.Length(); ++i)
    if (IsBlank(static_cast<unsigned char>(name[i]))) return false;
  if (text.IsEmpty()) return true;
  if (name.IsEmpty() || IsBlank(text[0])) return false;
  for (int i = 0; i + 1 < text.Length(); ++i)
    if (text[i] == '?' && text[i + 1] == '>') return false;
  return true;
}

// An entity declaration ends at its first ">", quoted or not.
bool HasGreaterThan(const Text& t) {
  for (int i = 0; i < t.Length(); ++i)
    if (t[i] == '>') return true;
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
        m_trim((flags & (kXmlTrimText | kXmlReflowText | kXmlExactText)) != 0),
        m_reflow((flags & kXmlReflowText) != 0),
        m_exact(!m_reflow && (flags & kXmlExactText) != 0) {}

  int Node(const XmlElement& n, int d, const TString<C>& s);
  int Entities();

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
  // Text with its tabs, carriage returns and line feeds as character references.
  void ExactText(const unsigned short* t, int n) {
    int run = 0;
    for (int i = 0; i < n; ++i) {
      const char* reference = t[i] == '\t' ? "&#9;" : t[i] == '\r' ? "&#13;" : t[i] == '\n' ? "&#10;" : nullptr;
      if (!reference) continue;
      Wide(t + run, i - run);
      Ascii(reference);
      run = i + 1;
    }
    Wide(t + run, n - run);
  }
  // The name in the form that reads back as itself (a name holding a space,
  // for one, between double quotes); false when it has none.
  bool Name(const TString<char>& name, NameSite site) {
    const NameForm form = FormOf(name.Chars() ? name.Chars() : "", name.Length(), site);
    if (form == NameForm::kUnwritable) return false;
    if (form == NameForm::kQuoted) Ascii("\"");
    Append(name.Chars(), name.Length());
    if (form == NameForm::kQuoted) Ascii("\"");
    return true;
  }
  void AttributeValue(const Text& value);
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
  // What the line breaks around an element's content depend on.
  struct ElementShape {
    int attributes;
    int children;   // element children
    bool longText;  // more than 16 characters
  };
  int Comment(const XmlElement& n, int d);
  int SpecialTag(const XmlElement& n, int d);
  int Root(const XmlElement& n, const TString<C>& s);
  int Element(const XmlElement& n, int d, const TString<C>& s);
  int StartTag(const XmlElement& n, int d, const TString<C>& s);
  void AlignedBreak(int d, const TString<C>& s, int spaces);
  int ElementText(const XmlElement& n, int d, const ElementShape& shape, bool* interleaved);
  int Children(const XmlElement& n, int d);
  void EndTag(const XmlElement& n, int d, const ElementShape& shape);
  void TrimmedText(const Text& text, int d);
  int RootText(const XmlElement& root);
  int Interleave(const XmlElement& n, int childDepth);
  void TextRange(const XmlElement& n, int from, int to);

  TString<C>& m_out;
  const XmlDocumentContext& m_context;
  const uint32_t m_mode;
  const bool m_column, m_rules3, m_trim, m_reflow, m_exact;
  bool m_wroteDeclarations = false;  // markup stands before the first node
};

template <typename C>
int XmlWriter<C>::Entities() {
  // In column mode the declarations stand on one line with what follows, as
  // nodes do, so that a file read and written back keeps its bytes. A
  // declaration is written as "<!ENTITY "name" "value">": a name that does
  // not read back between its quotes, or a ">" in either text (it would end
  // the declaration), cannot be written.
  for (const XmlEntity* e = m_context.Entities(); e; e = e->next) {
    const NameForm form = FormOf(e->name.Data(), e->name.Length(), NameSite::kEntity);
    if (form == NameForm::kUnwritable || HasGreaterThan(e->name) || HasGreaterThan(e->writtenValue) ||
        HasNul(e->name) || HasNul(e->writtenValue))
      return kErrInvalidParameter;
    Ascii(form == NameForm::kQuoted ? "<!ENTITY \"" : "<!ENTITY ");
    Wide(e->name);
    Ascii(form == NameForm::kQuoted ? "\" \"" : " \"");
    Wide(e->writtenValue);
    Ascii("\">");
    if (Around()) Ascii("\r\n");
    m_wroteDeclarations = true;
  }
  if (m_rules3 && m_context.Entities()) Ascii("\r\n");
  return 0;
}

// An attribute value between double quotes, its characters encoded with the
// built-in entities, which the parser decodes again. U+03D1 would read back
// otherwise (its built-in name "theta" decodes to U+03B8): it is written as
// the numeric reference "&#x3D1;". (A value holding U+0000 has no written
// form at all: a decoded reference never yields that character.)
template <typename C>
void XmlWriter<C>::AttributeValue(const Text& value) {
  const unsigned short* v = value.Data();
  const int length = value.Length();
  for (int start = 0; start <= length;) {
    int end = start;
    while (end < length && v[end] != 0x03D1) ++end;
    if (end > start) {
      Text part(v + start, end - start), encoded;
      m_context.Encode(encoded, part, XmlEntityUse::kBuiltinOnly, XmlCDataUse::kNever);
      Wide(encoded);
    }
    if (end == length) break;
    Ascii("&#x3D1;");
    start = end + 1;
  }
}

// The parser keeps no text before the first markup of a file or after its
// last: text of the root that stands there (it was read beside markup that
// left no node, such as an empty comment) gets an empty comment before or
// after it, which reads back as no node either.
template <typename C>
int XmlWriter<C>::RootText(const XmlElement& root) {
  if (HasNul(root.m_text)) return kErrInvalidParameter;
  const int length = root.m_text.Length();
  const int first =
      root.m_childHead && root.m_childHead->m_textOffset < length ? root.m_childHead->m_textOffset : length;
  // Without nodes the whole text stands after the last markup written.
  const int last = !root.m_childTail                         ? 0
                   : root.m_childTail->m_textOffset < length ? root.m_childTail->m_textOffset
                                                             : length;
  if (first > 0 && !m_wroteDeclarations) Ascii("<!---->");
  int r = Interleave(root, 0);
  if (r == 0 && last < length) Ascii("<!---->");
  return r;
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
  if (m_reflow || m_exact)
    while (b < e && IsBlank(t[b])) ++b;
  while (e > b && IsBlank(t[e - 1])) --e;
  if (b >= e) return;
  if (EndsWithLineFeed()) Repeat('\t', d + 1);
  if (m_exact) {
    ExactText(t + b, e - b);
    return;
  }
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

// A node by its type. d is its depth (the tabs before it) and s, in column
// mode, the indentation of the column it starts in (where its aligned
// attributes line up).
template <typename C>
int XmlWriter<C>::Node(const XmlElement& n, int d, const TString<C>& s) {
  if ((n.m_type == kXmlComment || n.m_type == kXmlSpecialTag || n.m_type == kXmlElement) && HasNul(n.m_text))
    return kErrInvalidParameter;
  if (n.m_type == kXmlComment) return Comment(n, d);
  if (n.m_type == kXmlSpecialTag) return SpecialTag(n, d);
  // The root has no name (an element below it may have an empty name too:
  // "<>" reads as one, and it is written as "<"">").
  if (n.m_name.IsEmpty() && !n.m_parent) return Root(n, s);
  return Element(n, d, s);
}

template <typename C>
int XmlWriter<C>::Comment(const XmlElement& n, int d) {
  // "<!---->" reads back as no node at all.
  if (n.m_text.IsEmpty()) return kErrInvalidParameter;
  Prefix(d);
  Ascii("<!--");
  Wide(n.m_text);
  Ascii("-->");
  Suffix();
  return 0;
}

template <typename C>
int XmlWriter<C>::SpecialTag(const XmlElement& n, int d) {
  if (!SpecialTagReadsBack(n)) return kErrInvalidParameter;
  // No space is added before "?>": the parser keeps the white space that
  // stood there in the text, so a tag read and written back is unchanged.
  Prefix(d);
  Ascii("<?");
  Append(n.m_name.Chars(), n.m_name.Length());
  // A tag of blanks only reads back as a tag without name and text; "<??>"
  // would read back as nothing.
  if (!n.m_text.IsEmpty() || n.m_name.IsEmpty()) Ascii(" ");
  Wide(n.m_text);
  Ascii("?>");
  Suffix();
  return 0;
}

// The root: its top-level nodes at depth 0; in column mode with the text
// found between them, like the children of any element.
template <typename C>
int XmlWriter<C>::Root(const XmlElement& n, const TString<C>& s) {
  if (m_column && !n.m_modified && !n.m_text.IsEmpty()) return RootText(n);
  for (const XmlElement* c = n.m_childHead; c; c = c->m_next) {
    int r = Node(*c, 0, s);
    if (r < 0) return r;
  }
  return 0;
}

// An element, in steps: the start tag with its attributes; "/>" when it has
// neither text nor element children; else ">", the content (the text, then
// the children unless column mode wove them into the text) and the end tag.
// The line breaks around the content follow the mode (ElementShape).
template <typename C>
int XmlWriter<C>::Element(const XmlElement& n, int d, const TString<C>& s) {
  int r = StartTag(n, d, s);
  if (r < 0) return r;
  const ElementShape shape = {n.m_attributeCount, n.ElementChildCount(), n.m_text.Length() > 16};
  if (!n.m_text.Data() && shape.children == 0) {
    Ascii("/>");
    Suffix();
    return 0;
  }
  if (HasBareLessThan(n)) return m_context.ErrorCode(kXmlErrInvalidChar);
  Ascii(">");
  bool interleaved = false;
  r = ElementText(n, d, shape, &interleaved);
  if (r == 0 && !interleaved) r = Children(n, d);
  if (r < 0) return r;
  EndTag(n, d, shape);
  return 0;
}

// "<", the name and the attributes; in the aligned mode two or more
// attributes stand one a line, under the first character after the name.
template <typename C>
int XmlWriter<C>::StartTag(const XmlElement& n, int d, const TString<C>& s) {
  Prefix(d);
  Ascii("<");
  const int nameStart = m_out.Length();
  if (!Name(n.m_name, NameSite::kTag)) return kErrInvalidParameter;
  const int w = m_out.Length() - nameStart;
  const bool aligned = m_mode == kXmlModeAligned && n.m_attributeCount >= 2;
  for (const XmlAttribute* a = n.m_attributeHead; a; a = a->next) {
    if (aligned)
      AlignedBreak(d, s, w + 1);
    else
      Ascii(" ");
    if (!Name(a->name, NameSite::kAttribute) || HasNul(a->value)) return kErrInvalidParameter;
    if (a->value.Data()) {
      Ascii("=\"");
      AttributeValue(a->value);
      Ascii("\"");
    }
  }
  if (aligned) AlignedBreak(d, s, w);
  return 0;
}

template <typename C>
void XmlWriter<C>::AlignedBreak(int d, const TString<C>& s, int spaces) {
  Ascii("\r\n");
  if (m_column)
    m_out += s;
  else
    Repeat('\t', d);
  Repeat(' ', spaces);
}

// The break after ">", the text (woven with the children in column mode,
// trimmed or reflowed when asked, else as it stands) and, under the third
// rules, the break after a long text or many attributes.
template <typename C>
int XmlWriter<C>::ElementText(const XmlElement& n, int d, const ElementShape& shape, bool* interleaved) {
  const Text& text = n.m_text;
  const bool brokenText = !m_reflow && !m_exact && HasLineFeed(text) && text.HasNonBlank();
  if (m_rules3 ? shape.attributes >= 2 || shape.longText || shape.children > 0 || brokenText
               : m_mode == kXmlModeBreaks && (shape.children > 0 || brokenText))
    Ascii("\r\n");
  if (!text.IsEmpty()) {
    if (m_column && !n.m_modified) {
      int r = Interleave(n, d + 1);
      if (r < 0) return r;
      *interleaved = true;
    } else if (m_trim) {
      TrimmedText(text, d);
    } else {
      TextRange(n, 0, text.Length());
    }
  }
  if (m_rules3 && (shape.attributes >= 2 || shape.longText) && !EndsWithLineFeed()) Ascii("\r\n");
  return 0;
}

template <typename C>
int XmlWriter<C>::Children(const XmlElement& n, int d) {
  for (const XmlElement* c = n.m_childHead; c; c = c->m_next) {
    if (m_rules3 && c != n.m_childHead) Ascii("\r\n");
    int r = Node(*c, d + 1, m_column ? ColumnIndent() : TString<C>());
    if (r < 0) return r;
  }
  return 0;
}

// The indentation before the end tag the mode asks for, then "</name>".
template <typename C>
void XmlWriter<C>::EndTag(const XmlElement& n, int d, const ElementShape& shape) {
  if (m_rules3) {
    if (shape.attributes >= 2 || shape.longText || shape.children > 0) Repeat('\t', d);
  } else if (m_mode == kXmlModeBreaks) {
    if (shape.children > 0) {
      Repeat('\t', d);
    } else if (!m_exact && HasLineFeed(n.m_text)) {
      Ascii("\r\n");
      Repeat('\t', d);
    }
  }
  Ascii("</");
  Name(n.m_name, NameSite::kTag);
  Ascii(">");
  Suffix();
}

template <typename C>
int Write(const XmlElement& node, TString<C>& out, uint32_t flags, XmlDeclarations declarations) {
  XmlWriter<C> writer(out, flags, *node.m_context);
  if (declarations == XmlDeclarations::kWrittenFirst) {
    int r = writer.Entities();
    if (r < 0) return r;
  }
  return writer.Node(node, 0, TString<C>());
}

}  // namespace

int XmlWrite(const XmlElement& node, TString<char>& out, uint32_t flags, XmlDeclarations declarations) {
  return Write(node, out, flags, declarations);
}

int XmlWrite(const XmlElement& node, TString<unsigned short>& out, uint32_t flags, XmlDeclarations declarations) {
  return Write(node, out, flags, declarations);
}
