#include "ioworks/prefs/Prefs.h"

#include <charconv>
#include <cstdint>

#include "framework/foundation/Base64.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/Tokenize.h"
#include "ioworks/TextNumbers.h"

namespace {

// ---- Text forms of one value ------------------------------------------------

bool IsCSpace(unsigned short c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool StartsWith0x(const unsigned short* text) { return text[0] == '0' && text[1] == 'x'; }

// Reading a word: the runtime's reading in the value's base ("0x": base 16,
// unsigned); trailing characters are ignored.
bool ParseValue(const unsigned short* text, int32_t& out) {
  uint32_t v;
  bool ok = StartsWith0x(text) ? ReadRuntimeInteger(text, 16, IntegerKind::kUnsigned, v)
                               : ReadRuntimeInteger(text, 10, IntegerKind::kSigned, v);
  if (ok) out = static_cast<int32_t>(v);
  return ok;
}

bool ParseValue(const unsigned short* text, uint32_t& out) {
  return ReadRuntimeInteger(text, StartsWith0x(text) ? 16 : 10, IntegerKind::kUnsigned, out);
}

// Decimal floating text as the runtime reads it, without its locale: white
// space, a sign, digits with one point, an exponent. Infinities and NaN are
// no numbers here.
bool ParseValue(const unsigned short* text, double& out) {
  if (StartsWith0x(text)) {
    uint32_t v;
    if (!ReadRuntimeInteger(text, 16, IntegerKind::kUnsigned, v)) return false;
    out = v;
    return true;
  }
  const unsigned short* p = text;
  while (IsCSpace(*p)) ++p;
  char buffer[128];
  int n = 0;
  if (*p == '-') buffer[n++] = '-';
  if (*p == '-' || *p == '+') ++p;
  if (!(*p >= '0' && *p <= '9') && *p != '.') return false;
  for (; n < static_cast<int>(sizeof buffer) - 1; ++p) {
    unsigned short c = *p;
    bool sign = (c == '+' || c == '-') && n > 0 && (buffer[n - 1] == 'e' || buffer[n - 1] == 'E');
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || sign)) break;
    buffer[n++] = static_cast<char>(c);
  }
  double v;
  std::from_chars_result r = std::from_chars(buffer, buffer + n, v);
  if (r.ptr == buffer) return false;
  out = v;
  return true;
}

bool ParseValue(const unsigned short* text, Guid& out) {
  TString<char> narrow;
  narrow.AssignW(text);
  return out.FromStringA(narrow.Chars());
}

// A Bool: false for "0" and "false" (any case), true for any other text but
// the empty one; the text is not trimmed.
bool ParseValue(const unsigned short* text, uint8_t& out) {
  if (!*text) return false;
  out = !(CompareTextW(text, W(u"0"), true) == 0 || CompareTextW(text, W(u"false"), false) == 0);
  return true;
}
bool ParseValue(const unsigned short* text, bool& out) {
  uint8_t v = 0;
  if (!ParseValue(text, v)) return false;
  out = v != 0;
  return true;
}

void AppendValue(TString<unsigned short>& s, int32_t v) { s.AppendFormat(W(u"%ld"), v); }
void AppendValue(TString<unsigned short>& s, uint32_t v) { s.AppendFormat(W(u"%#lx"), v); }
void AppendValue(TString<unsigned short>& s, double v) { s.AppendFormat(W(u"%lf"), v); }
void AppendValue(TString<unsigned short>& s, const Guid& v) {
  TString<unsigned short> text(v.ToStringA());
  s += text;
}
void AppendValue(TString<unsigned short>& s, uint8_t v) { s += v ? W(u"true") : W(u"false"); }

template <typename T>
TString<unsigned short> OneText(const T& value) {
  TString<unsigned short> s;
  AppendValue(s, value);
  return s;
}

// Every value followed by one blank, the last one too.
template <typename T>
TString<unsigned short> ListText(const TArray<T>& values) {
  TString<unsigned short> s;
  for (const T& v : values) {
    AppendValue(s, v);
    s += W(u" ");
  }
  return s;
}

// Words of a list: separated by runs of blanks, tabs and line feeds.
const unsigned short kWordSeparators[] = {' ', '\t', '\n'};
const unsigned short kTextEnd[] = {0};
const TokenizerConfigW kListWords{{nullptr, 0, kWordSeparators, 3, nullptr, 0, kTextEnd, 1, nullptr, 0, nullptr, 0}};

// False at the first word that does not parse; out keeps the words before.
template <typename T>
bool ParseList(const TString<unsigned short>& text, TArray<T>& out) {
  out.RemoveAll();
  StringArray<unsigned short> words;
  TokenizeW(text.Chars(), -1, kListWords, words);
  for (const TString<unsigned short>& word : words) {
    T v;
    if (!ParseValue(word.Chars(), v)) return false;
    out.Append(v);
  }
  return true;
}

// Element text is stored as written in the file, so the characters the file
// format reserves are written as references (and read back by decoding).
TString<unsigned short> EscapeText(const TString<unsigned short>& text) {
  TString<unsigned short> out;
  int done = 0;
  for (int i = 0; i < text.Length(); ++i) {
    const unsigned short* reference = text[i] == '&'   ? W(u"&amp;")
                                      : text[i] == '<' ? W(u"&lt;")
                                      : text[i] == '>' ? W(u"&gt;")
                                                       : nullptr;
    if (!reference) continue;
    out.Assign(text.Chars() + done, i - done, false);
    out += reference;
    done = i + 1;
  }
  if (done == 0) return text;
  out.Assign(text.Chars() + done, text.Length() - done, false);
  return out;
}

// ---- The shapes of the typed operations --------------------------------------
// Each takes the store's lock for the whole operation (re-entrant: an Ensure
// that writes its default calls the Set slot under it).

// Replaces the items of name by one item per text.
int SetTexts(PrefsAccessor& a, const unsigned short* name, const TString<unsigned short>* texts, int count) {
  LockGuard guard(a.Lock());
  if (int e = a.Check(name)) return e;
  return a.Store(name, texts, count);
}

template <typename T>
int SetOne(PrefsAccessor& a, const unsigned short* name, const T& value) {
  TString<unsigned short> text = OneText(value);
  return SetTexts(a, name, &text, 1);
}

template <typename T>
int SetList(PrefsAccessor& a, const unsigned short* name, const TArray<T>& values) {
  TString<unsigned short> text = ListText(values);
  return SetTexts(a, name, &text, 1);
}

template <typename T>
int GetOne(PrefsAccessor& a, const unsigned short* name, T& out) {
  LockGuard guard(a.Lock());
  TString<unsigned short> text;
  if (int e = a.ReadFirst(name, text)) return e;
  return ParseValue(text.Chars(), out) ? 0 : a.Error(kPrefsErrInvalidData);
}

template <typename T>
int GetList(PrefsAccessor& a, const unsigned short* name, TArray<T>& out) {
  LockGuard guard(a.Lock());
  TString<unsigned short> text;
  if (int e = a.ReadFirst(name, text)) return e;
  return ParseList(text, out) ? 0 : a.Error(kPrefsErrInvalidData);
}

// Kept when an item exists, whatever it holds; else the default is written.
template <typename V, typename Arg>
int EnsureAny(PrefsAccessor& a, const unsigned short* name, const V& value,
              int (PrefsAccessor::*set)(const unsigned short*, Arg)) {
  LockGuard guard(a.Lock());
  if (int e = a.Check(name)) return e;
  if (int kept = a.Kept(name)) return kept;
  return (a.*set)(name, value);
}

// How an Ensure judges what is stored against [min, max].
enum class RangeCheck {
  kAnyValue,    // the range is the type's whole range: whatever is stored is kept
  kInRange,     // a stored value must parse and lie inside [min, max]
  kLengthOnly,  // (lists) no value is tested, only the length
};

// An integer range that spans the whole type accepts anything stored, even
// text that does not parse; a range of doubles is always tested (NaN lies
// outside every range).
RangeCheck CheckOf(int32_t min, int32_t max) {
  return min == INT32_MIN && max == INT32_MAX ? RangeCheck::kAnyValue : RangeCheck::kInRange;
}
RangeCheck CheckOf(uint32_t min, uint32_t max) {
  return min == 0 && max == UINT32_MAX ? RangeCheck::kAnyValue : RangeCheck::kInRange;
}
RangeCheck CheckOf(double, double) { return RangeCheck::kInRange; }

// Kept when the item exists and, unless the range is the type's whole range,
// its value parses and lies inside [min, max].
template <typename T>
int EnsureRanged(PrefsAccessor& a, const unsigned short* name, T value, T min, T max) {
  LockGuard guard(a.Lock());
  if (int e = a.Check(name)) return e;
  TString<unsigned short> text;
  if (a.ReadFirst(name, text) == 0) {
    T stored;
    if (CheckOf(min, max) == RangeCheck::kAnyValue ||
        (ParseValue(text.Chars(), stored) && min <= stored && stored <= max))
      return a.Error(kPrefsErrKept);
  }
  return a.Store(name, OneText(value));
}

// A stored list is kept where it can be: a value outside [min, max] is
// replaced by the default's value at its place (beyond the default's length,
// by the nearer bound: min below the range, max above it), and a list shorter
// than the default is extended with the default's values.
template <typename T>
int EnsureListRanged(PrefsAccessor& a, const unsigned short* name, const TArray<T>& value, T min, T max,
                     RangeCheck check) {
  LockGuard guard(a.Lock());
  if (int e = a.Check(name)) return e;
  TString<unsigned short> text;
  if (a.ReadFirst(name, text) != 0) return a.Store(name, ListText(value));
  if (check == RangeCheck::kAnyValue) return a.Error(kPrefsErrKept);
  TArray<T> stored;
  if (!ParseList(text, stored)) return a.Store(name, ListText(value));
  bool changed = false;
  for (int i = 0; check == RangeCheck::kInRange && i < stored.Count(); ++i) {
    if (min <= stored[i] && stored[i] <= max) continue;  // NaN is outside every range
    stored[i] = i < value.Count() ? value[i] : stored[i] > max ? max : min;
    changed = true;
  }
  for (int i = stored.Count(); i < value.Count(); ++i) {
    stored.Append(value[i]);
    changed = true;
  }
  return changed ? a.Store(name, ListText(stored)) : a.Error(kPrefsErrKept);
}

// Every item of the name, in document order, decoded and trimmed.
int ReadAll(PrefsAccessor& a, IXmlElement* section, const unsigned short* name, StringArray<unsigned short>& out) {
  out.RemoveAll();
  for (int i = 0;; ++i) {
    IXmlElement* item = section->FindChildWithAttribute("item", "name", name, i, kXmlElement);
    if (!item) break;
    TString<unsigned short> raw, decoded, trimmed;
    item->GetText(raw);
    item->DecodeEntities(decoded, raw);
    trimmed.AssignTrimmed(decoded.Chars());
    if (!out.Append(trimmed)) return kErrOutOfMemory;
  }
  return out.Count() ? 0 : a.Error(kPrefsErrNoItem);
}

}  // namespace

// ---- Object and sections -------------------------------------------------

int PrefsAccessor::OpenSection(const unsigned short* path, bool create) {
  LockGuard guard(m_store.Lock());
  if (!path) return Error(kPrefsErrInvalidSection);
  TString<unsigned short> full;
  if (m_section) {
    full = m_path;
    full += W(u"/");
  }
  full += path;
  IXmlElement* section = m_store.FindSection(full.Chars(), create);
  if (!section) return Error(kPrefsErrInvalidSection);
  m_section = section;
  m_path = full;
  return 0;
}

int PrefsAccessor::CloseSection() {
  LockGuard guard(m_store.Lock());
  if (!m_section) return kErrAlreadyInitialized;  // the code for "no section open"
  m_section = nullptr;
  return 0;
}

IPrefs* PrefsAccessor::CopyFrom(IPrefs* other) {
  LockGuard guard(m_store.Lock());
  // Every IPrefs of the process is an accessor of this one store.
  if (PrefsAccessor* source = static_cast<PrefsAccessor*>(other); source && source != this) {
    m_section = source->m_section;
    m_path = source->m_path;
  }
  return this;
}

int PrefsAccessor::Save() { return m_store.Save(PreferenceSystem::SaveReport::kToConsole); }

int PrefsAccessor::Reserved57(void*) {
  LockGuard guard(m_store.Lock());
  return m_section ? kErrNotImplemented : Error(kPrefsErrNotOpen);
}

int PrefsAccessor::Reserved58() { return Reserved57(nullptr); }

// ---- Items ---------------------------------------------------------------

int PrefsAccessor::Check(const unsigned short* name) const {
  if (!m_section) return Error(kPrefsErrNotOpen);
  return name ? kOk : kErrInvalidParameter;
}

IXmlElement* PrefsAccessor::FirstItem(const unsigned short* name) const {
  return m_section->FindChildWithAttribute("item", "name", name, 0, kXmlElement);
}

int PrefsAccessor::ReadFirst(const unsigned short* name, TString<unsigned short>& text) const {
  if (int e = Check(name)) return e;
  IXmlElement* item = FirstItem(name);
  if (!item) return Error(kPrefsErrNoItem);
  TString<unsigned short> raw;
  item->GetText(raw);
  item->DecodeEntities(text, raw);
  return 0;
}

void PrefsAccessor::RemoveItems(const unsigned short* name) {
  while (m_section->RemoveChildWithAttribute("item", "name", name, 0, kXmlElement) >= 0) {
  }
}

int PrefsAccessor::Store(const unsigned short* name, const TString<unsigned short>* texts, int count) {
  RemoveItems(name);
  for (int i = 0; i < count; ++i) {
    TString<unsigned short> stored = EscapeText(texts[i]);
    IXmlElement* item = m_section->InsertChild("item", stored.Data(), kXmlElement, -1);
    if (!item) return Error(kPrefsErrSaveFailed);
    if (!item->InsertAttribute("name", name, -1)) {
      m_section->RemoveChild(item);
      return Error(kPrefsErrSaveFailed);
    }
  }
  return 0;
}

// ---- Set -----------------------------------------------------------------

int PrefsAccessor::SetStringAList(const unsigned short* name, const StringArray<char>& value) {
  StringArray<unsigned short> wide;
  for (const TString<char>& s : value)
    if (!wide.Append(TString<unsigned short>(s))) return kErrOutOfMemory;
  return SetStringWList(name, wide);
}

int PrefsAccessor::SetStringA(const unsigned short* name, const TString<char>& value) {
  return SetStringW(name, TString<unsigned short>(value));
}

int PrefsAccessor::SetStringWList(const unsigned short* name, const StringArray<unsigned short>& value) {
  return SetTexts(*this, name, value.Items(), value.Count());
}

int PrefsAccessor::SetStringW(const unsigned short* name, const TString<unsigned short>& value) {
  return SetTexts(*this, name, &value, 1);
}

int PrefsAccessor::SetBoolList(const unsigned short* name, const TByteArray& value) {
  return SetList<uint8_t>(*this, name, value);
}

int PrefsAccessor::SetBool(const unsigned short* name, bool value) {
  return SetOne(*this, name, static_cast<uint8_t>(value));
}

int PrefsAccessor::SetLongList(const unsigned short* name, const TArray<int32_t>& value) {
  return SetList(*this, name, value);
}

int PrefsAccessor::SetLong(const unsigned short* name, int32_t value) { return SetOne(*this, name, value); }

int PrefsAccessor::SetHexList(const unsigned short* name, const TArray<uint32_t>& value) {
  return SetList(*this, name, value);
}

int PrefsAccessor::SetHex(const unsigned short* name, uint32_t value) { return SetOne(*this, name, value); }

int PrefsAccessor::SetDoubleList(const unsigned short* name, const TArray<double>& value) {
  return SetList(*this, name, value);
}

int PrefsAccessor::SetDouble(const unsigned short* name, double value) { return SetOne(*this, name, value); }

int PrefsAccessor::SetGuidList(const unsigned short* name, const TArray<Guid>& value) {
  return SetList(*this, name, value);
}

int PrefsAccessor::SetGuid(const unsigned short* name, const Guid& value) { return SetOne(*this, name, value); }

int PrefsAccessor::SetBinary(const unsigned short* name, const TByteArray& value) {
  TString<unsigned short> text = Base64Encode(value.Bytes(), value.Count());
  return SetTexts(*this, name, &text, 1);
}

int PrefsAccessor::SetXml(const unsigned short* name, IXmlElement* value) {
  LockGuard guard(m_store.Lock());
  if (int e = Check(name)) return e;
  if (!value) return kErrInvalidParameter;
  // The element may be the old item's own (from GetXml): keep it alive while
  // the old item goes.
  value->AddRef();
  RemoveItems(name);
  int result = kErrAlreadyExists;  // the code for "the item cannot be made"
  if (IXmlElement* item = m_section->InsertChild("item", kXmlElement, -1)) {
    if (item->InsertAttribute("name", name, -1) && item->InsertAttribute("type", W(u"XML"), -1) &&
        item->InsertCopy(value, -1))
      result = 0;
    else
      m_section->RemoveChild(item);
  }
  value->Release();
  return result;
}

// ---- Get -----------------------------------------------------------------

int PrefsAccessor::GetStringAList(const unsigned short* name, StringArray<char>& out) {
  StringArray<unsigned short> wide;
  int result = GetStringWList(name, wide);
  out.RemoveAll();
  for (const TString<unsigned short>& s : wide)
    if (!out.Append(TString<char>(s))) return kErrOutOfMemory;
  return result;
}

int PrefsAccessor::GetStringA(const unsigned short* name, TString<char>& out) {
  TString<unsigned short> wide;
  int result = GetStringW(name, wide);
  if (result == 0) out = TString<char>(wide);
  return result;
}

int PrefsAccessor::GetStringWList(const unsigned short* name, StringArray<unsigned short>& out) {
  LockGuard guard(m_store.Lock());
  if (int e = Check(name)) return e;
  return ReadAll(*this, m_section, name, out);
}

int PrefsAccessor::GetStringW(const unsigned short* name, TString<unsigned short>& out) {
  LockGuard guard(m_store.Lock());
  TString<unsigned short> text;
  if (int e = ReadFirst(name, text)) return e;
  out.AssignTrimmed(text.Chars());
  return 0;
}

int PrefsAccessor::GetBoolList(const unsigned short* name, TByteArray& out) {
  return GetList<uint8_t>(*this, name, out);
}

int PrefsAccessor::GetBool(const unsigned short* name, bool& out) { return GetOne(*this, name, out); }

int PrefsAccessor::GetLongList(const unsigned short* name, TArray<int32_t>& out) { return GetList(*this, name, out); }

int PrefsAccessor::GetLong(const unsigned short* name, int32_t& out) { return GetOne(*this, name, out); }

int PrefsAccessor::GetHexList(const unsigned short* name, TArray<uint32_t>& out) { return GetList(*this, name, out); }

int PrefsAccessor::GetHex(const unsigned short* name, uint32_t& out) { return GetOne(*this, name, out); }

int PrefsAccessor::GetDoubleList(const unsigned short* name, TArray<double>& out) { return GetList(*this, name, out); }

int PrefsAccessor::GetDouble(const unsigned short* name, double& out) { return GetOne(*this, name, out); }

int PrefsAccessor::GetGuidList(const unsigned short* name, TArray<Guid>& out) { return GetList(*this, name, out); }

int PrefsAccessor::GetGuid(const unsigned short* name, Guid& out) { return GetOne(*this, name, out); }

int PrefsAccessor::GetBinary(const unsigned short* name, TByteArray& out) {
  LockGuard guard(m_store.Lock());
  TString<unsigned short> text, trimmed;
  if (int e = ReadFirst(name, text)) return e;
  trimmed.AssignTrimmed(text.Chars());
  // Only what the encoder writes: alphabet characters, and never a length
  // that leaves a single character for the last byte.
  bool valid = trimmed.Length() % 4 != 1;
  for (int i = 0; valid && i < trimmed.Length(); ++i) valid = Base64DecodeChar(trimmed[i]) >= 0;
  if (!valid) return Error(kPrefsErrInvalidData);
  out = Base64Decode(trimmed);
  return 0;
}

int PrefsAccessor::GetXml(const unsigned short* name, IXmlElement** out) {
  LockGuard guard(m_store.Lock());
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (!m_section) return Error(kPrefsErrNotOpen);
  if (!name) {
    m_section->AddRef();
    *out = m_section;
    return 0;
  }
  IXmlElement* item = FirstItem(name);
  *out = item ? item->GetChild(0, kXmlElement) : nullptr;
  return *out ? 0 : Error(kPrefsErrNoItem);
}

// ---- Ensure --------------------------------------------------------------

int PrefsAccessor::EnsureStringAList(const unsigned short* name, const StringArray<char>& value) {
  return EnsureAny(*this, name, value, &PrefsAccessor::SetStringAList);
}

int PrefsAccessor::EnsureStringA(const unsigned short* name, const TString<char>& value) {
  return EnsureAny(*this, name, value, &PrefsAccessor::SetStringA);
}

int PrefsAccessor::EnsureStringWList(const unsigned short* name, const StringArray<unsigned short>& value) {
  return EnsureAny(*this, name, value, &PrefsAccessor::SetStringWList);
}

int PrefsAccessor::EnsureStringW(const unsigned short* name, const TString<unsigned short>& value) {
  return EnsureAny(*this, name, value, &PrefsAccessor::SetStringW);
}

int PrefsAccessor::EnsureBoolList(const unsigned short* name, const TByteArray& value) {
  return EnsureAny(*this, name, value, &PrefsAccessor::SetBoolList);
}

int PrefsAccessor::EnsureBool(const unsigned short* name, bool value) {
  return EnsureAny(*this, name, value, &PrefsAccessor::SetBool);
}

int PrefsAccessor::EnsureLongList(const unsigned short* name, const TArray<int32_t>& value, int32_t min, int32_t max) {
  return EnsureListRanged(*this, name, value, min, max, CheckOf(min, max));
}

int PrefsAccessor::EnsureLong(const unsigned short* name, int32_t value, int32_t min, int32_t max) {
  return EnsureRanged(*this, name, value, min, max);
}

int PrefsAccessor::EnsureHexList(const unsigned short* name, const TArray<uint32_t>& value, uint32_t min,
                                 uint32_t max) {
  return EnsureListRanged(*this, name, value, min, max, CheckOf(min, max));
}

int PrefsAccessor::EnsureHex(const unsigned short* name, uint32_t value, uint32_t min, uint32_t max) {
  return EnsureRanged(*this, name, value, min, max);
}

int PrefsAccessor::EnsureDoubleList(const unsigned short* name, const TArray<double>& value, double min, double max) {
  return EnsureListRanged(*this, name, value, min, max, CheckOf(min, max));
}

int PrefsAccessor::EnsureDoubleList(const unsigned short* name, const TArray<double>& value) {
  return EnsureListRanged(*this, name, value, 0.0, 0.0, RangeCheck::kLengthOnly);
}

int PrefsAccessor::EnsureDouble(const unsigned short* name, double value, double min, double max) {
  return EnsureRanged(*this, name, value, min, max);
}

int PrefsAccessor::EnsureDouble(const unsigned short* name, double value) {
  int (PrefsAccessor::*set)(const unsigned short*, double) = &PrefsAccessor::SetDouble;
  return EnsureAny(*this, name, value, set);
}

int PrefsAccessor::EnsureGuidList(const unsigned short* name, const TArray<Guid>& value) {
  return EnsureAny(*this, name, value, &PrefsAccessor::SetGuidList);
}

int PrefsAccessor::EnsureGuid(const unsigned short* name, const Guid& value) {
  return EnsureAny(*this, name, value, &PrefsAccessor::SetGuid);
}

int PrefsAccessor::EnsureBinary(const unsigned short* name, const TByteArray& value) {
  return EnsureAny(*this, name, value, &PrefsAccessor::SetBinary);
}

int PrefsAccessor::EnsureXml(const unsigned short* name, IXmlElement* value) {
  return EnsureAny(*this, name, value, &PrefsAccessor::SetXml);
}
