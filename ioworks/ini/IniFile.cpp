#include "ioworks/ini/IniFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/foundation/PathUtils.h"
#include "ioworks/ErrorRegistry.h"
#include "ioworks/IIoWorksModule.h"

namespace {

const char kErrorSetName[] = "INI Parser";
const char* const kErrorTexts[IniFile::kErrorCount] = {
#define ZB_INI_ERROR_TEXT(name, text) text,
    ZB_INI_PARSER_ERRORS(ZB_INI_ERROR_TEXT)
#undef ZB_INI_ERROR_TEXT
};

// The positions of a section or an item that is not there.
constexpr int kNoIndex = -1;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// [*begin, *end) without leading and trailing blanks.
void Trim(const char** begin, const char** end) {
  while (*begin < *end && IsBlank(**begin)) ++*begin;
  while (*end > *begin && IsBlank((*end)[-1])) --*end;
}

const char* FindChar(const char* begin, const char* end, char c) {
  for (const char* p = begin; p < end; ++p)
    if (*p == c) return p;
  return nullptr;
}

bool SameName(const TString<char>& stored, const char* name) {
  return CompareText(stored.Chars(), name ? name : "", false) == 0;
}

// The name as CompareText sees it without regard to case: ASCII letters
// folded, and the second byte of a UTF-8 Latin-1 capital (C3 80..9E but 97)
// made its small letter's. Two names are the same name exactly when their
// keys are equal (no kept name holds a NUL, so count is the whole name).
std::string NameKey(const char* name, int count) {
  if (!name) return std::string();
  if (count < 0) count = TextLength(name);
  std::string key(name, static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    unsigned c = static_cast<unsigned char>(name[i]);
    if (c < 0x80)
      c = FoldCase(c);
    else if (i > 0 && static_cast<unsigned char>(name[i - 1]) == 0xC3 && c <= 0x9E && c != 0x97)
      c += 0x20;
    key[static_cast<size_t>(i)] = static_cast<char>(c);
  }
  return key;
}

// The lines Save collects before it writes them.
constexpr size_t kWriteChunk = 64 * 1024;

// Writes the collected lines and empties them; false on a short write.
bool WritePending(TFile& file, std::string& pending) {
  if (pending.empty()) return true;
  uint64_t written = 0;
  const bool ok = file.Write(pending.data(), pending.size(), &written) && written == pending.size();
  pending.clear();
  return ok;
}

// The UTF-8 byte-order mark some editors put before the first line.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr uint64_t kByteOrderMarkSize = 3;

bool StartsWithByteOrderMark(const TString<char>& text) {
  return text.Length() >= static_cast<int>(kByteOrderMarkSize) &&
         std::memcmp(text.Chars(), kByteOrderMark, kByteOrderMarkSize) == 0;
}

bool HasAny(const char* text, const char* chars) {
  for (const char* p = text; *p; ++p)
    for (const char* c = chars; *c; ++c)
      if (*p == *c) return true;
  return false;
}

bool EdgeBlank(const char* text) {
  if (!*text) return false;
  return IsBlank(text[0]) || IsBlank(text[TextLength(text) - 1]);
}

// True when the three texts come back unchanged from the written form: no
// line breaks or comment signs anywhere, no "]" in a section name, no "=" or
// leading "[" in an item name, no blanks at the trimmed edges of either.
bool Writable(const char* section, const char* item, const char* value, IniValueRule rule) {
  if (HasAny(section, "\r\n#]")) return false;
  if (HasAny(item, "\r\n#=") || item[0] == '[' || EdgeBlank(item)) return false;
  if (HasAny(value, rule == IniValueRule::kWhole ? "\r\n" : "\r\n#") || EdgeBlank(value)) return false;
  return true;
}

// A 32-bit "long" read the way the runtime of a 32-bit system reads it:
// "0x" (lower case) selects base 16 unsigned, else base 10 signed; results
// beyond 32 bits saturate as the 32-bit functions do. False when no
// character was used.
bool ReadLong(const char* text, int32_t* out) {
  char* end = nullptr;
  if (text[0] == '0' && text[1] == 'x') {
    unsigned long long v = std::strtoull(text, &end, 16);
    if (end == text) return false;
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    *out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }
  long long v = std::strtoll(text, &end, 10);
  if (end == text) return false;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *out = static_cast<int32_t>(v);
  return true;
}

bool ReadDouble(const char* text, double* out) {
  if (text[0] == '0' && text[1] == 'x') {
    int32_t v = 0;
    if (!ReadLong(text, &v)) return false;
    *out = static_cast<double>(static_cast<uint32_t>(v));
    return true;
  }
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text) return false;
  *out = v;
  return true;
}

// The value as a number of the reader's kind, or the set's "different type".
template <typename T>
int GetNumber(IniFile& parser, const char* section, const char* item, T* value, bool (*read)(const char*, T*)) {
  if (!value) return kErrInvalidParameter;
  TString<char> text;
  int rc = parser.GetString(section, item, text);
  if (rc < 0) return rc;
  return read(text.Chars(), value) ? 0 : parser.ErrorCode(IniFile::kErrorType);
}

}  // namespace

IniFile::IniFile(IErrorStrings* errors) {
  if (errors) {
    errors->AddRef();
    m_errors = errors;
  } else {
    m_errors = FrameworkErrorRegistry().Detach();
  }
  LockGuard guard(m_lock);
  RegisterErrors();
}

IniFile::~IniFile() {
  {
    LockGuard guard(m_lock);
    if (m_file) SaveLocked();
    ClearSections();
    m_file = nullptr;
  }
  if (m_errors) m_errors->Release();
}

void IniFile::RegisterErrors() {
  for (int i = 0; i < kErrorCount; ++i) m_errorTable[i] = ErrorEntry{kErrorTexts[i], 0, 0, 0, kErrorSetName};
  if (m_errors) m_errors->RegisterSet(m_errorTable, kErrorCount, kErrorSetName);
}

int IniFile::ErrorCodeLocked(ErrorPosition position) const {
  int code = m_errorTable[position].code;
  return code < 0 ? code : kErrUnknown;
}

int IniFile::ErrorCode(ErrorPosition position) const {
  LockGuard guard(m_lock);
  return ErrorCodeLocked(position);
}

void IniFile::ClearSections() {
  for (Section* s : m_sections) delete s;
  m_sections.RemoveAll();
}

int IniFile::FindSection(const char* name) const {
  for (int i = 0; i < m_sections.Count(); ++i)
    if (SameName(m_sections[i]->name, name)) return i;
  return kNoIndex;
}

int IniFile::Section::Find(const char* name) const {
  auto it = index.find(NameKey(name, -1));
  return it == index.end() ? kNoIndex : it->second;
}

int IniFile::Section::Put(const char* name, int nameCount, const char* value, int valueCount, const char* comment,
                          int commentCount) {
  std::string key = NameKey(name, nameCount);
  auto it = index.find(key);
  if (it != index.end()) {
    Item& item = items[it->second];
    if (!item.name.Assign(name, nameCount) || !item.value.Assign(value, valueCount) ||
        !item.comment.Assign(comment, commentCount))
      return kErrOutOfMemory;
    if (item.order + 1 != nextOrder) outOfOrder = true;
    item.order = nextOrder++;
    return it->second;
  }
  if (items.Count() >= kMaxItems) return kErrOutOfRange;
  Item fresh;
  if (!fresh.name.Assign(name, nameCount) || !fresh.value.Assign(value, valueCount) ||
      !fresh.comment.Assign(comment, commentCount))
    return kErrOutOfMemory;
  fresh.order = nextOrder++;
  // Doubling, not the array's fixed step: a large section grows in a few
  // moves instead of one per step.
  if (items.Count() == items.Capacity() && !items.Reserve(items.Capacity() * 2)) return kErrOutOfMemory;
  if (!items.Append(fresh)) return kErrOutOfMemory;
  index.emplace(std::move(key), items.Count() - 1);
  return items.Count() - 1;
}

void IniFile::Section::Remove(int position) {
  items.RemoveAt(position);
  Reindex();
}

void IniFile::Section::Order() {
  if (!outOfOrder) return;
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.order < b.order; });
  Reindex();
  outOfOrder = false;
}

void IniFile::Section::Reindex() {
  index.clear();
  for (int i = 0; i < items.Count(); ++i) index[NameKey(items[i].name.Chars(), items[i].name.Length())] = i;
}

// Appends a section (the caller found none of that name): its position, or
// a negative code.
int IniFile::AddSection(const char* name, int count, const char* comment, int commentCount) {
  if (m_sections.Count() >= kMaxSections) return kErrOutOfRange;
  Section* s = new (std::nothrow) Section;
  if (!s) return kErrOutOfMemory;
  bool ok = s->name.Assign(name, count) && s->comment.Assign(comment, commentCount);
  if (!ok || !m_sections.Append(s)) {
    delete s;
    return kErrOutOfMemory;
  }
  return m_sections.Count() - 1;
}

// Walks the content once; every index stays inside [text, text + size).
int IniFile::Parse(const char* text, uint64_t size) {
  ClearSections();
  if (size >= kByteOrderMarkSize && std::memcmp(text, kByteOrderMark, kByteOrderMarkSize) == 0) {
    text += kByteOrderMarkSize;
    size -= kByteOrderMarkSize;
  }
  const char* const end = text + size;
  int current = -1;  // no section until a header or the first item
  for (const char* line = text; line < end;) {
    const char* lineEnd = line;
    while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
    const char* next = lineEnd < end ? lineEnd + 1 : end;

    const char* content = line;
    const char* contentEnd = lineEnd;
    const char* comment = nullptr;
    const char* commentEnd = nullptr;
    const char* hash = m_rule == IniValueRule::kWhole ? nullptr : FindChar(line, lineEnd, '#');
    if (hash) {
      contentEnd = hash;
      comment = hash + 1;
      commentEnd = lineEnd;
      Trim(&comment, &commentEnd);
    }
    Trim(&content, &contentEnd);
    int commentCount = comment ? static_cast<int>(commentEnd - comment) : 0;
    const char* const lineStart = line;
    line = next;
    if (content == contentEnd) continue;  // empty, or a comment only
    // Every kept text ends at a NUL: a header or an item holding one would
    // be saved cut short. (Lines that are dropped anyway do not matter.)
    const bool kept = *content == '[' ? FindChar(content + 1, contentEnd, ']') != nullptr
                                      : FindChar(content, contentEnd, '=') != nullptr;
    if (kept && FindChar(lineStart, lineEnd, '\0')) return kErrInvalidParameter;

    if (*content == '[') {
      const char* close = FindChar(content + 1, contentEnd, ']');
      if (!close) continue;
      const TString<char> name(content + 1, static_cast<int>(close - content - 1));
      current = FindSection(name.Chars());
      if (current < 0) {
        current = AddSection(content + 1, static_cast<int>(close - content - 1), comment, commentCount);
        if (current < 0) return current;
      }
      continue;
    }

    const char* equals = FindChar(content, contentEnd, '=');
    if (!equals) continue;
    const char* nameEnd = equals;
    const char* value = equals + 1;
    Trim(&content, &nameEnd);
    Trim(&value, &contentEnd);
    if (current < 0) {
      current = FindSection(nullptr);
      if (current < 0) current = AddSection(nullptr, 0, nullptr, 0);
      if (current < 0) return current;
    }
    int rc = m_sections[current]->Put(content, static_cast<int>(nameEnd - content), value,
                                      static_cast<int>(contentEnd - value), comment, commentCount);
    if (rc < 0) return rc;
  }
  return 0;
}

int IniFile::Open(TFile* file) {
  LockGuard guard(m_lock);
  uint64_t size = 0;
  if (!file || !file->IsOpen() || !file->GetSize(&size)) return ErrorCodeLocked(kErrorNotOpen);
  if (size > kMaxContentBytes) {
    m_file = nullptr;
    return kErrOutOfRange;
  }
  // A copy shares the caller's handle (and so its position) but locks the
  // content for itself: a lock the caller holds is neither taken nor dropped.
  TFile reader(*file);
  const void* data = nullptr;
  if (reader.Seek(0, TFile::kFromStart) < 0 || !reader.LockData(&data, &size)) {
    m_file = nullptr;
    return ErrorCodeLocked(kErrorNoContent);
  }
  // The content is what LockData answered, whatever GetSize said before.
  if (size > kMaxContentBytes) {
    m_file = nullptr;
    return kErrOutOfRange;
  }
  int rc = Parse(static_cast<const char*>(data), size);
  m_changed = false;
  if (rc < 0) {
    ClearSections();
    m_file = nullptr;
    return rc;
  }
  m_file = file;
  return 0;
}

int IniFile::SaveAs(TFile* file) {
  LockGuard guard(m_lock);
  if (!file || !file->IsOpen()) return ErrorCodeLocked(kErrorNotOpen);
  m_file = file;
  m_changed = true;  // the new file does not hold these sections yet
  return SaveLocked();
}

int IniFile::Close() {
  LockGuard guard(m_lock);
  if (!m_file) return ErrorCodeLocked(kErrorNotOpen);
  ClearSections();
  m_file = nullptr;
  m_changed = false;
  RegisterErrors();
  return 0;
}

int IniFile::GetString(const char* section, const char* item, TString<char>& value) {
  LockGuard guard(m_lock);
  int s = FindSection(section);
  if (s < 0) return kErrNotFound;
  int i = m_sections[s]->Find(item);
  if (i < 0) return kErrNotFound;
  value = m_sections[s]->items[i].value;
  return 0;
}

int IniFile::GetLong(const char* section, const char* item, int32_t* value) {
  return GetNumber(*this, section, item, value, &ReadLong);
}

int IniFile::GetDouble(const char* section, const char* item, double* value) {
  return GetNumber(*this, section, item, value, &ReadDouble);
}

int IniFile::GetSectionNames(StringArray<char>& names) {
  LockGuard guard(m_lock);
  for (const Section* s : m_sections)
    if (!names.Append(s->name)) return kErrOutOfMemory;
  return m_sections.Count();
}

int IniFile::GetItemNames(const char* section, StringArray<char>& names) {
  LockGuard guard(m_lock);
  int s = FindSection(section);
  if (s < 0) return kErrNotFound;
  Section& found = *m_sections[s];
  found.Order();
  for (const Item& item : found.items)
    if (!names.Append(item.name)) return kErrOutOfMemory;
  return found.items.Count();
}

int IniFile::SetString(const char* section, const char* item, const char* value) {
  if (!item) return kErrInvalidParameter;
  if (!section) section = "";
  if (!value) value = "";
  LockGuard guard(m_lock);
  // Text the written form cannot carry would come back altered: refused.
  if (!Writable(section, item, value, m_rule)) return kErrInvalidParameter;
  int s = FindSection(section);
  if (s < 0) {
    s = AddSection(section, -1, nullptr, 0);
    if (s < 0) return s;
  }
  Section& target = *m_sections[s];
  const int last = target.items.Count() - 1;
  int i = target.Find(item);
  if (i >= 0) {
    const Item& old = target.items[i];
    // Setting the last item to what it holds already changes nothing.
    if (old.order + 1 == target.nextOrder && old.comment.IsEmpty() && old.name.Equals(item) && old.value.Equals(value))
      return last;
  }
  int rc = target.Put(item, -1, value, -1, nullptr, 0);
  if (rc < 0) return rc;
  m_changed = true;
  return target.items.Count() - 1;  // it comes last
}

int IniFile::SetLong(const char* section, const char* item, int32_t value) {
  TString<char> text;
  if (text.Format("%d", value) < 0) return kErrOutOfMemory;
  return SetString(section, item, text.Chars());
}

int IniFile::SetDouble(const char* section, const char* item, double value) {
  TString<char> text;
  if (text.Format("%g", value) < 0) return kErrOutOfMemory;
  return SetString(section, item, text.Chars());
}

int IniFile::RemoveItem(const char* section, const char* item) {
  LockGuard guard(m_lock);
  int s = FindSection(section);
  if (s < 0) return kErrNotFound;
  int i = m_sections[s]->Find(item);
  if (i < 0) return kErrNotFound;
  m_sections[s]->Remove(i);
  m_changed = true;
  return 0;
}

int IniFile::RemoveSection(const char* section) {
  LockGuard guard(m_lock);
  int s = FindSection(section);
  if (s < 0) return kErrNotFound;
  delete m_sections[s];
  m_sections.RemoveAt(s);
  m_changed = true;
  return 0;
}

int IniFile::Save() {
  LockGuard guard(m_lock);
  return SaveLocked();
}

int IniFile::SaveLocked() {
  if (!m_file) return ErrorCodeLocked(kErrorNotOpen);
  if (!m_changed) return 0;  // the file holds these sections already
  if (m_file->IsReadOnly()) return ErrorCodeLocked(kErrorReadOnly);
  if (m_file->Seek(0, TFile::kFromStart) < 0) return ErrorCodeLocked(kErrorSeek);
  std::string pending;  // lines go out in chunks, not one write each
  for (int s = 0; s < m_sections.Count(); ++s) {
    Section& section = *m_sections[s];
    section.Order();
    // Without a header, only items can carry a nameless section into the
    // file: one that holds none keeps its "[]", or it would not read back.
    // So does one whose first item's name begins with the byte-order mark:
    // at the start of the file, a load takes those bytes for the mark.
    bool headerless = s == 0 && section.name.IsEmpty() && section.comment.IsEmpty() && section.items.Count() > 0 &&
                      !StartsWithByteOrderMark(section.items[0].name);
    // Each pass makes one line: the header (unless headerless), the items,
    // then the empty line that ends the section.
    for (int i = headerless ? 0 : -1; i <= section.items.Count(); ++i) {
      TString<char> line;
      int formatted;
      if (i < 0) {
        formatted = section.comment.IsEmpty()
                        ? line.Format("[%s]\r\n", section.name.Chars())
                        : line.Format("[%s] #%s\r\n", section.name.Chars(), section.comment.Chars());
      } else if (i < section.items.Count()) {
        const Item& item = section.items[i];
        formatted = item.comment.IsEmpty()
                        ? line.Format("%s=%s\r\n", item.name.Chars(), item.value.Chars())
                        : line.Format("%s=%s #%s\r\n", item.name.Chars(), item.value.Chars(), item.comment.Chars());
      } else {
        formatted = line.Format("\r\n");
      }
      if (formatted < 0 || line.Length() != formatted) return kErrOutOfMemory;
      pending.append(line.Chars(), static_cast<size_t>(line.Length()));
      if (pending.size() >= kWriteChunk && !WritePending(*m_file, pending)) return kErrDiskFull;
    }
  }
  if (!WritePending(*m_file, pending)) return kErrDiskFull;
  if (m_file->Truncate() < 0) return kErrDiskFull;
  m_changed = false;
  return 0;
}

int IniFile::SetValueRule(IniValueRule rule) {
  if (rule != IniValueRule::kHashStartsComment && rule != IniValueRule::kWhole) return kErrInvalidParameter;
  LockGuard guard(m_lock);
  m_rule = rule;
  return 0;
}
