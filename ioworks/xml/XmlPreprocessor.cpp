#include "ioworks/xml/XmlPreprocessor.h"

#include "framework/foundation/PathUtils.h"

namespace {

using Text = TString<unsigned short>;

bool IsBlank(unsigned c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// s[from, to) without one pair of surrounding double quotes.
Text Unquoted(const unsigned short* s, int from, int to) {
  if (to - from >= 2 && s[from] == '"' && s[to - 1] == '"') {
    ++from;
    --to;
  }
  return Text(s + from, to - from);
}

// The first name of text (quotes toggle; outside them white space ends it)
// and where the rest begins after the white space that follows. False when
// the text ends inside quotes.
bool ReadName(const Text& text, Text& name, int* rest) {
  const unsigned short* s = text.Data();
  int n = text.Length(), i = 0;
  bool quoted = false;
  for (; i < n; ++i) {
    if (s[i] == '"')
      quoted = !quoted;
    else if (!quoted && IsBlank(s[i]))
      break;
  }
  if (quoted) return false;
  name = Unquoted(s, 0, i);
  while (i < n && IsBlank(s[i])) ++i;
  *rest = i;
  return true;
}

}  // namespace

XmlPreprocessor::Tag XmlPreprocessor::Classify(const char* name, int length) {
  static const struct {
    const char* name;
    Tag tag;
  } kTags[] = {{"macrodef", kMacroDef}, {"macroins", kMacroIns}, {"include", kInclude}};
  for (const auto& t : kTags)
    if (length == TextLength(t.name) && CompareText(name, t.name, false, length) == 0) return t.tag;
  return kNone;
}

bool XmlPreprocessor::Define(const Text& text) {
  Text name;
  int rest = 0;
  if (!ReadName(text, name, &rest)) return Fail(kXmlErrMacroDefinition);
  Text body(text.Chars() + rest, text.Length() - rest);
  if (auto* e = m_macros.Find(name.Data(), name.Length()))
    e->value = body;
  else
    m_macros.Add(name, body);
  return true;
}

bool XmlPreprocessor::Insert(const Text& text, Text& inserted) {
  Text name;
  int rest = 0;
  if (!ReadName(text, name, &rest)) return Fail(kXmlErrMacroInsertion);
  auto* macro = m_macros.Find(name.Data(), name.Length());
  if (!macro) return Fail(kXmlErrMacroUndefined);

  // Parameters: name=value tokens; quotes toggle; outside them the first "="
  // ends the name and white space (or the end) the value. A token without
  // "=" is ignored.
  XmlHashTable<Text> parameters(XmlKeyCase::kIgnored);
  const unsigned short* s = text.Chars();
  const int n = text.Length();
  bool quoted = false;
  int start = rest, equals = -1;
  for (int i = rest; i <= n; ++i) {
    unsigned c = i < n ? s[i] : ' ';
    if (i < n && c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '=' && equals < 0) {
      equals = i;
    } else if (IsBlank(c)) {
      if (equals >= 0) {
        Text key = Unquoted(s, start, equals), value = Unquoted(s, equals + 1, i);
        if (auto* e = parameters.Find(key.Data(), key.Length()))
          e->value = value;
        else
          parameters.Add(key, value);
      }
      start = i + 1;
      equals = -1;
    }
  }
  if (quoted) return Fail(kXmlErrMacroInsertion);

  // The body with "$(name)" replaced by the parameter's value (taken as it
  // stands), "$$" by "$", and any other "$" dropped.
  const Text& body = macro->value;
  const unsigned short* b = body.Chars();
  const int m = body.Length();
  Text out;
  int copied = 0;
  for (int i = 0; i < m; ++i) {
    if (b[i] != '$') continue;
    out.Assign(b + copied, i - copied, false);
    if (i + 1 < m && b[i + 1] == '(') {
      int close = i + 2;
      while (close < m && b[close] != ')') ++close;
      if (close >= m) return Fail(kXmlErrMacroParameterName);
      auto* p = parameters.Find(b + i + 2, close - i - 2);
      if (!p) return Fail(kXmlErrMacroParameter);
      out += p->value;
      i = close;
      copied = i + 1;
    } else {
      copied = i + 1;  // the "$" goes; a following character stays
      if (i + 1 < m && b[i + 1] == '$') ++i;
    }
  }
  out.Assign(b + copied, m - copied, false);
  inserted = static_cast<Text&&>(out);
  return true;
}

bool XmlPreprocessor::Include(const Text& text, Text& name, void** buffer, int64_t* size) {
  name.AssignTrimmed(text.Chars());
  if (!m_source) return Fail(kXmlErrNoInclude);
  *buffer = nullptr;
  *size = 0;
  int r = m_source->ReadInclude(name.Data(), buffer, size);
  if (r < 0) return Fail(r);
  if (*size < 0) *size = 0;
  return true;
}

bool XmlPreprocessor::Charge(Tag tag, int nesting, int64_t chars) {
  m_insertedChars += chars;
  if (nesting >= kMaxNesting || ++m_insertions > kMaxInsertions || m_insertedChars > kMaxInsertedChars)
    return Fail(tag == kInclude ? kXmlErrNoInclude : kXmlErrMacroInsertion);
  return true;
}
