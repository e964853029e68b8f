// The built-in entities, the document context and the two entity conversions.
#include "ioworks/xml/XmlEntities.h"

#include <mutex>

#include "framework/foundation/PathUtils.h"
#include "ioworks/ErrorRegistry.h"
#include "ioworks/xml/XmlLists.h"

// Six rows a line, in code order.
// clang-format off
const XmlBuiltinRow kXmlBuiltinRows[] = {
    {"amp", 0x26}, {"lt", 0x3C}, {"gt", 0x3E}, {"apos", 0x27}, {"quot", 0x22},
    // Latin-1, U+00A0 to U+00FF in order.
    {"nbsp", 160}, {"iexcl", 161}, {"cent", 162}, {"pound", 163}, {"curren", 164}, {"yen", 165},
    {"brvbar", 166}, {"sect", 167}, {"uml", 168}, {"copy", 169}, {"ordf", 170}, {"laquo", 171},
    {"not", 172}, {"shy", 173}, {"reg", 174}, {"macr", 175}, {"deg", 176}, {"plusmn", 177},
    {"sup2", 178}, {"sup3", 179}, {"acute", 180}, {"micro", 181}, {"para", 182}, {"middot", 183},
    {"cedil", 184}, {"sup1", 185}, {"ordm", 186}, {"raquo", 187}, {"frac14", 188}, {"frac12", 189},
    {"frac34", 190}, {"iquest", 191}, {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194}, {"Atilde", 195},
    {"Auml", 196}, {"Aring", 197}, {"AElig", 198}, {"Ccedil", 199}, {"Egrave", 200}, {"Eacute", 201},
    {"Ecirc", 202}, {"Euml", 203}, {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206}, {"Iuml", 207},
    {"ETH", 208}, {"Ntilde", 209}, {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212}, {"Otilde", 213},
    {"Ouml", 214}, {"times", 215}, {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},
    {"Uuml", 220}, {"Yacute", 221}, {"THORN", 222}, {"szlig", 223}, {"agrave", 224}, {"aacute", 225},
    {"acirc", 226}, {"atilde", 227}, {"auml", 228}, {"aring", 229}, {"aelig", 230}, {"ccedil", 231},
    {"egrave", 232}, {"eacute", 233}, {"ecirc", 234}, {"euml", 235}, {"igrave", 236}, {"iacute", 237},
    {"icirc", 238}, {"iuml", 239}, {"eth", 240}, {"ntilde", 241}, {"ograve", 242}, {"oacute", 243},
    {"ocirc", 244}, {"otilde", 245}, {"ouml", 246}, {"divide", 247}, {"oslash", 248}, {"ugrave", 249},
    {"uacute", 250}, {"ucirc", 251}, {"uuml", 252}, {"yacute", 253}, {"thorn", 254}, {"yuml", 255},
    // Symbols and Greek. The system's own spellings: Upsi, epsi, upsi, and
    // theta again for U+03D1 (so U+03D1 encodes as theta and reads back as
    // U+03B8); sum, and, or carry the system's values.
    {"fnof", 402}, {"Alpha", 913}, {"Beta", 914}, {"Gamma", 915}, {"Delta", 916}, {"Epsilon", 917},
    {"Zeta", 918}, {"Eta", 919}, {"Theta", 920}, {"Iota", 921}, {"Kappa", 922}, {"Lambda", 923},
    {"Mu", 924}, {"Nu", 925}, {"Xi", 926}, {"Omicron", 927}, {"Pi", 928}, {"Rho", 929},
    {"Sigma", 931}, {"Tau", 932}, {"Upsi", 933}, {"Phi", 934}, {"Chi", 935}, {"Psi", 936},
    {"Omega", 937}, {"alpha", 945}, {"beta", 946}, {"gamma", 947}, {"delta", 948}, {"epsi", 949},
    {"zeta", 950}, {"eta", 951}, {"theta", 952}, {"iota", 953}, {"kappa", 954}, {"lambda", 955},
    {"mu", 956}, {"nu", 957}, {"xi", 958}, {"omicron", 959}, {"pi", 960}, {"rho", 961},
    {"sigmaf", 962}, {"sigma", 963}, {"tau", 964}, {"upsi", 965}, {"phi", 966}, {"chi", 967},
    {"psi", 968}, {"omega", 969}, {"theta", 977}, {"upsih", 978}, {"piv", 982}, {"bull", 8226},
    {"hellip", 8230}, {"prime", 8242}, {"Prime", 8243}, {"oline", 8254}, {"frasl", 8260}, {"weierp", 8472},
    {"image", 8465}, {"real", 8476}, {"trade", 8482}, {"alefsym", 8501}, {"larr", 8592}, {"uarr", 8593},
    {"rarr", 8594}, {"darr", 8595}, {"harr", 8596}, {"crarr", 8629}, {"lArr", 8656}, {"uArr", 8657},
    {"rArr", 8658}, {"dArr", 8659}, {"hArr", 8660}, {"forall", 8704}, {"part", 8706}, {"exist", 8707},
    {"empty", 8709}, {"nabla", 8711}, {"isin", 8712}, {"notin", 8713}, {"ni", 8715}, {"prod", 8719},
    {"sum", 0x2212}, {"minus", 8722}, {"lowast", 8727}, {"radic", 8730}, {"prop", 8733}, {"infin", 8734},
    {"ang", 8736}, {"and", 0x22A5}, {"or", 0x22A6}, {"cap", 8745}, {"cup", 8746}, {"int", 8747},
    {"there4", 8756}, {"sim", 8764}, {"cong", 8773}, {"asymp", 8776}, {"ne", 8800}, {"equiv", 8801},
    {"le", 8804}, {"ge", 8805}, {"sub", 8834}, {"sup", 8835}, {"nsub", 8836}, {"sube", 8838},
    {"supe", 8839}, {"oplus", 8853}, {"otimes", 8855}, {"perp", 8869}, {"sdot", 8901}, {"lceil", 8968},
    {"rceil", 8969}, {"lfloor", 8970}, {"rfloor", 8971}, {"lang", 9001}, {"rang", 9002}, {"loz", 9674},
    {"spades", 9824}, {"clubs", 9827}, {"hearts", 9829}, {"diams", 9830},
};
// clang-format on
const int kXmlBuiltinCount = sizeof(kXmlBuiltinRows) / sizeof(kXmlBuiltinRows[0]);
// The row count is written out here because the template's record array below is sized with the
// same literal while its loop runs to kXmlBuiltinCount. A row added to the table must change both
// numbers, or the build stops here.
static_assert(sizeof(kXmlBuiltinRows) / sizeof(kXmlBuiltinRows[0]) == 225, "built-in entity rows");

namespace {

const char* const kErrorTexts[kXmlErrorCount] = {
#define ZB_XML_ERROR_TEXT(name, text) text,
    ZB_XML_PARSER_ERRORS(ZB_XML_ERROR_TEXT)
#undef ZB_XML_ERROR_TEXT
};

// The built-in template: the rows as entity records and their lookup table.
// Built when the first context appears, freed when the last one goes; the
// count and the pointer change only under g_templateLock, and a context keeps
// the template alive for as long as it reads it.
struct BuiltinTemplate {
  // The table stores pointers into this array, so the records must stay where they are for as long
  // as the table is read. A plain member array gives them fixed addresses and frees them together
  // with the table.
  XmlEntity records[225];
  XmlEntityTable table{XmlKeyCase::kExact};
  BuiltinTemplate() {
    for (int i = 0; i < kXmlBuiltinCount; ++i) {
      XmlEntity& e = records[i];
      e.name.AssignA(kXmlBuiltinRows[i].name);
      unsigned short c[2] = {kXmlBuiltinRows[i].value, 0};
      // A row's value is a single 16-bit unit, so the length is 1, and the written and resolved
      // texts of a built-in entity are the same. The records are found through the table and are
      // not chained, hence the null next.
      e.writtenValue.Assign(c, 1);
      e.value = e.writtenValue;
      e.next = nullptr;
      table.Add(e.name, &e);
    }
  }
};

std::mutex g_templateLock;
BuiltinTemplate* g_template = nullptr;
int g_liveContexts = 0;

// Each call must be paired with one ReleaseBuiltins. The lock covers building and counting; the
// caller then reads the returned table without it, which works because its own count keeps the
// template from being freed. The count goes up after the allocation, so a throwing new counts
// nobody.
const XmlEntityTable* AcquireBuiltins() {
  std::lock_guard<std::mutex> guard(g_templateLock);
  if (!g_template) g_template = new BuiltinTemplate;
  ++g_liveContexts;
  return &g_template->table;
}

void ReleaseBuiltins() {
  std::lock_guard<std::mutex> guard(g_templateLock);
  // The drop to zero and the delete happen under one lock. Otherwise another thread could acquire
  // the template between the two and be left with a freed table. Clearing the pointer lets a later
  // context build a new one.
  if (--g_liveContexts == 0) {
    delete g_template;
    g_template = nullptr;
  }
}

bool IsHexDigit(unsigned c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
// Expects a character that IsHexDigit accepted. Setting bit 0x20 folds upper case to lower, so 'F'
// becomes 'f' and gives 5 + 10 = 15.
unsigned HexValue(unsigned c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// A numeric reference between "&#" and ";": decimal digits, or "x" and
// hexadecimal digits, of a character up to U+10FFFF that is no surrogate.
// Answers the character, or kNoReference when this is no reference.
constexpr int32_t kNoReference = -1;

int32_t NumericReference(const unsigned short* p, const unsigned short* semicolon) {
  // Only a lower-case x selects hexadecimal; "&#X41;" fails the decimal digit test and is no
  // reference. The empty check comes after the x is skipped, so it refuses both "&#;" and "&#x;".
  bool hex = p < semicolon && *p == 'x';
  if (hex) ++p;
  if (p == semicolon) return kNoReference;
  uint32_t v = 0;
  for (; p < semicolon; ++p) {
    if (hex ? !IsHexDigit(*p) : !(*p >= '0' && *p <= '9')) return kNoReference;
    v = hex ? v * 16 + HexValue(*p) : v * 10 + (*p - '0');
    // Checking after every digit also prevents overflow: v is at most 0x10FFFF before the next
    // step, and 16 times that plus 15 still fits in 32 bits, however many digits follow.
    if (v > 0x10FFFF) return kNoReference;
  }
  // Surrogates are tested on the finished number, not inside the loop, since a longer number may
  // pass through that range: "xD8000" is 0xD800 after four digits but ends as the valid 0xD8000.
  if (v >= 0xD800 && v <= 0xDFFF) return kNoReference;
  return static_cast<int32_t>(v);
}

// The first built-in row whose value is c, or null (only the five XML rows
// lie below U+0080; every character U+00A0..U+00FF has its Latin-1 row).
const XmlBuiltinRow* BuiltinRowOf(unsigned c) {
  if (c < 0x80) {
    for (int i = 0; i < 5; ++i)
      if (kXmlBuiltinRows[i].value == c) return &kXmlBuiltinRows[i];
    return nullptr;
  }
  if (c < 0xA0) return nullptr;
  // Indexes directly, relying on five XML rows followed by 96 Latin-1 rows without gaps. For
  // U+00E9 the index is 5 + 73 = 78, the eacute row. Inserting or reordering rows in that part
  // breaks this and the scan start of 5 + 96 below.
  if (c <= 0xFF) return &kXmlBuiltinRows[5 + (c - 0xA0)];
  for (int i = 5 + 96; i < kXmlBuiltinCount; ++i)
    if (kXmlBuiltinRows[i].value == c) return &kXmlBuiltinRows[i];
  return nullptr;
}

// Plain substring search over counted text, so no terminator is needed. A text shorter than what
// never enters the loop and answers false.
bool Contains(const unsigned short* text, int length, const char* what) {
  int n = TextLength(what);
  for (int i = 0; i + n <= length; ++i) {
    int k = 0;
    while (k < n && text[i + k] == static_cast<unsigned char>(what[k])) ++k;
    if (k == n) return true;
  }
  return false;
}

}  // namespace

XmlDocumentContext::XmlDocumentContext(IErrorStrings* registry) : m_builtins(AcquireBuiltins()), m_registry(registry) {
  // The entries are filled before RegisterSet is handed the array. Position i is the XmlErrorIndex
  // value, which is what ErrorCode later asks for.
  for (int i = 0; i < kXmlErrorCount; ++i) m_errors[i] = {kErrorTexts[i], 0, i, 0, "XML Parser"};
  if (m_registry) m_registry->AddRef();
  // A set registered again keeps its codes, so every document may register.
  if (m_registry && m_registry->RegisterSet(m_errors, kXmlErrorCount, "XML Parser") < 0) {
    // Gives back the count taken above and forgets the registry, so the destructor does not
    // release it a second time and ErrorCode falls back to its computed codes.
    m_registry->Release();
    m_registry = nullptr;
  }
}

// The built-ins are given back last, since m_builtins may point to freed memory once this was the
// last context.
XmlDocumentContext::~XmlDocumentContext() {
  ClearEntities();
  if (m_registry) m_registry->Release();
  ReleaseBuiltins();
}

int XmlDocumentContext::ErrorCode(int index) const {
  if (m_registry) return m_registry->GetCode(m_errors, index);
  // Reached when no registry was given and also when registration failed. Codes run downwards:
  // index 3 gives kFirstSetBase - 3.
  return kFirstSetBase - index;
}

// A document entity named like a built-in one, such as amp, is stored but never answered here,
// because the built-in table is asked first.
XmlEntity* XmlDocumentContext::Lookup(const unsigned short* name, int length) const {
  if (XmlEntityTable::Entry* e = m_builtins->Find(name, length)) return e->value;
  if (XmlEntityTable::Entry* e = m_table.Find(name, length)) return e->value;
  return nullptr;
}

// Names are not checked for duplicates. Both entities enter the list and the table, and lookups
// answer the earlier one until it is removed; then the later one shows. The list owns the entity,
// the table only points to it.
XmlEntity* XmlDocumentContext::AppendEntity(const TString<unsigned short>& name, const TString<unsigned short>& written,
                                            const TString<unsigned short>& value) {
  XmlEntity* e = new XmlEntity{name, written, value, nullptr};
  LinkAfter(m_head, m_tail, m_count, m_tail, e, &XmlEntity::next);
  m_table.Add(e->name, e);
  return e;
}

// Entities are compared by address, so a null or foreign pointer is never dereferenced and ends in
// kXmlNothingRemoved.
int XmlDocumentContext::RemoveEntity(XmlEntity* entity) {
  XmlEntity* previous = nullptr;
  for (XmlEntity* e = m_head; e; previous = e, e = e->next) {
    if (e != entity) continue;
    UnlinkNode(m_head, m_tail, m_count, previous, e, &XmlEntity::next);
    // Must come before the delete, as the key passed is the entity's own name. Passing the entity
    // as value makes sure that, among equal names, this one's entry goes.
    m_table.Remove(e->name, e);
    delete e;
    return m_count;
  }
  return kXmlNothingRemoved;
}

void XmlDocumentContext::ClearEntities() {
  m_table.Clear();
  DeleteAll(m_head, m_tail, m_count, &XmlEntity::next);
}

// Copies unchanged stretches and replacements into a local result and writes out at the end, so
// out may be the same string as text. Replacements are not scanned again: "&amp;lt;" becomes
// "&lt;", not "<".
bool XmlDocumentContext::Decode(TString<unsigned short>& out, const TString<unsigned short>& text,
                                int64_t* budget) const {
  const unsigned short* s = text.Data();
  const int n = text.Length();
  TString<unsigned short> result;
  // A separate flag is needed because an entity with an empty value can leave the result empty
  // although something was replaced.
  bool replaced = false;
  int copied = 0;     // start of the segment not yet copied
  int semicolon = 0;  // the first ";" after the current "&" (found once, so the scan stays linear)
  for (int i = 0; i < n; ++i) {
    if (s[i] != '&') continue;
    if (semicolon <= i) {
      semicolon = i + 1;
      while (semicolon < n && s[semicolon] != ';') ++semicolon;
    }
    if (semicolon >= n) break;  // no ";" later: no reference here or after
    unsigned short chars[2];
    const unsigned short* value = chars;
    int valueLength = 0;
    // Reading one past the "&" stays in range, since a semicolon was found at i + 1 or later.
    if (s[i + 1] == '#') {
      int32_t c = NumericReference(s + i + 2, s + semicolon);
      // Unlike an unknown name, a bad number moves the scan on by just one character, so a
      // reference before the same ";" is still found: "&#&lt;" becomes "&#<".
      if (c < 0) continue;
      if (c > 0xFFFF) {
        // Characters above U+FFFF are split into a surrogate pair. For U+1F600 the remainder is
        // 0xF600: its upper bits 0x3D give 0xD83D, its lower ten bits 0x200 give 0xDE00.
        chars[0] = static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10));
        chars[1] = static_cast<unsigned short>(0xDC00 + ((c - 0x10000) & 0x3FF));
        valueLength = 2;
      } else {
        chars[0] = static_cast<unsigned short>(c);
        valueLength = 1;
      }
    } else {
      const XmlEntity* e = Lookup(s + i + 1, semicolon - i - 1);
      if (!e) {
        i = semicolon;  // an unknown name stays; the scan goes on after its ";"
        continue;
      }
      value = e->value.Data();
      valueLength = e->value.Length();
    }
    result.Assign(s + copied, i - copied, false);
    result.Assign(value, valueLength, false);
    replaced = true;
    copied = semicolon + 1;
    i = semicolon;
  }
  if (!replaced) {
    if (budget) {
      // Unreplaced text is charged too. The test precedes the subtraction, so the budget never
      // goes negative: with 10 left, 8 characters leave 2, and a following 3 are refused with the
      // 2 kept.
      if (*budget < n) return false;
      *budget -= n;
    }
    out = text;
    return true;
  }
  result.Assign(s + copied, n - copied, false);
  if (budget) {
    if (*budget < result.Length()) return false;
    *budget -= result.Length();
  }
  out = static_cast<TString<unsigned short>&&>(result);
  return true;
}

// Every "&" is encoded, even one that already begins a reference, so "&lt;" becomes "&amp;lt;" and
// decodes back to itself. Like Decode, it builds a local result first, so out may be text.
void XmlDocumentContext::Encode(TString<unsigned short>& out, const TString<unsigned short>& text,
                                XmlEntityUse entities, XmlCDataUse cdata) const {
  const unsigned short* s = text.Data();
  const int n = text.Length();
  TString<unsigned short> result;
  bool replaced = false;
  int copied = 0;
  TString<unsigned short> reference;
  for (int i = 0; i < n;) {
    const XmlEntity* best = nullptr;
    if (entities == XmlEntityUse::kDocumentEntities) {
      for (const XmlEntity* e = m_head; e; e = e->next) {
        int length = e->value.Length();
        // An empty value would match everywhere without advancing i, and a value longer than the
        // rest would be compared past the end. The longest match wins, the earlier definition on a
        // tie: with values "ab" and "abc", "abcd" uses the second and i moves by 3.
        if (length == 0 || length > n - i || (best && length <= best->value.Length())) continue;
        if (CompareTextW(e->value.Data(), s + i, false, length) == 0) best = e;
      }
    }
    // The built-in rows are tried only where no document entity matched, so a document's own
    // entity for "<" takes the place of lt.
    const XmlBuiltinRow* row = best ? nullptr : BuiltinRowOf(s[i]);
    if (!best && !row) {
      ++i;
      continue;
    }
    result.Assign(s + copied, i - copied, false);
    result.AssignA("&", 1, false);
    if (best)
      result += best->name;
    else
      result.AssignA(row->name, -1, false);
    result.AssignA(";", 1, false);
    replaced = true;
    i += best ? best->value.Length() : 1;
    copied = i;
  }
  if (!replaced) {
    out = text;
    return;
  }
  result.Assign(s + copied, n - copied, false);
  // The two markers take 9 + 3 = 12 characters, so a section is used only when strictly shorter.
  // Five "<" need 20 characters as references against 17 and are wrapped; four need 16 either way
  // and stay references. Text holding "]]>" would end the section early.
  if (cdata == XmlCDataUse::kAllowed && result.Length() > n + 12 && !Contains(s, n, "]]>")) {
    TString<unsigned short> cdata;
    cdata.AssignA("<![CDATA[");
    cdata += text;
    cdata.AssignA("]]>", -1, false);
    out = static_cast<TString<unsigned short>&&>(cdata);
    return;
  }
  out = static_cast<TString<unsigned short>&&>(result);
}
