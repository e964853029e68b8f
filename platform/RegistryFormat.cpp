/*
 * Turns the store's text into records and back. ParseStore cuts the text at each LF, ParseLine
 * splits a line at its tabs and decodes the fields, and Identity finds the earlier record that a
 * repeated line replaces. FormatStore goes the other way through FormatLine. Escape turns tabs and
 * LFs inside names and data into %XX, so a raw tab or LF in the text can only be a separator, and
 * lines are split before they are unescaped.
 */
#include "platform/RegistryFormat.h"

#include <unordered_map>

namespace platform {
namespace registry_file {

namespace {

// Starts with '#', so ParseStore passes it over and each rewrite writes one fresh copy instead of
// piling them up.
const char kHeader[] = "# Zimbrel2 registry store: hive, key, type, value name, data; tab-separated, %XX escapes\n";

// Done by hand rather than with tolower, so the answer does not hang on the locale; bytes from
// 0x80 up, such as those of UTF-8 letters, stay as they are.
char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

const char kHexDigits[] = "0123456789ABCDEF";

constexpr int kNotHex = -1;

// 0..15, or kNotHex.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return kNotHex;
}

std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The loop variable is unsigned because a signed char from 0x80 up would be negative, pass the c
  // < 0x20 test and be escaped. A tab becomes %09 and '%' itself becomes %25.
  for (unsigned char c : text) {
    if (c == '%' || c < 0x20 || c == 0x7F) {
      out += '%';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Reads any %XX, not only those Escape writes: "%41" gives "A". On false, out may hold the part
// decoded so far.
bool Unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out->push_back(text[i]);
      continue;
    }
    // A '%' too near the end counts as a bad digit instead of being read past: "%4" fails.
    int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : kNotHex;
    int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : kNotHex;
    if (hi == kNotHex || lo == kNotHex) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

std::string ToHex(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 15];
  }
  return out;
}

bool FromHex(const std::string& hex, std::string* out) {
  // An even length also keeps hex[i + 1] in range below. Empty text is a valid empty value.
  if (hex.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    if (hi == kNotHex || lo == kNotHex) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

bool ParseNumber(const std::string& text, uint32_t* out) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; 4294967296 gets
  // through the loop and is refused by the range check after it.
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// On false the record may be half filled, so the caller must drop it.
bool ParseLine(const std::string& line, Record* record) {
  std::string field[5];
  size_t pos = 0;
  for (int i = 0; i < 5; ++i) {
    size_t end = line.find('\t', pos);
    // The first four fields must end at a tab and the fifth must not, so a line with three tabs or
    // with five is refused.
    if ((end == std::string::npos) != (i == 4)) return false;  // exactly five fields
    if (end == std::string::npos) end = line.size();
    field[i] = line.substr(pos, end - pos);
    pos = end + 1;
  }
  if (field[0] == "HKCU") {
    record->hive = Hive::CurrentUser;
  } else if (field[0] == "HKCR") {
    record->hive = Hive::ClassesRoot;
  } else {
    return false;
  }
  std::string key;
  if (!Unescape(field[1], &key) || !Unescape(field[3], &record->name)) return false;
  // Done after unescaping, so a "%5C" in the file has become "\" by now and separates names like
  // any other.
  record->key = CanonicalKey(key);
  const std::string& type = field[2];
  if (type == "key") {
    record->kind = Kind::Key;
    // A key line for the root is refused, since the root needs none; value lines may have an empty
    // key.
    return !record->key.empty() && record->name.empty() && field[4].empty();
  }
  if (type == "str") {
    record->kind = Kind::String;
    return Unescape(field[4], &record->data);
  }
  if (type == "num") {
    record->kind = Kind::Number;
    return ParseNumber(field[4], &record->number);
  }
  if (type == "bin") {
    record->kind = Kind::Binary;
    return FromHex(field[4], &record->data);
  }
  return false;
}

std::string FormatLine(const Record& record) {
  std::string line = record.hive == Hive::CurrentUser ? "HKCU\t" : "HKCR\t";
  line += Escape(record.key);
  switch (record.kind) {
    case Kind::Key:
      // The two closing tabs stand for the empty name and data, giving the five fields ParseLine
      // asks for.
      line += "\tkey\t\t";
      break;
    case Kind::String:
      line += "\tstr\t" + Escape(record.name) + "\t" + Escape(record.data);
      break;
    case Kind::Number:
      line += "\tnum\t" + Escape(record.name) + "\t" + std::to_string(record.number);
      break;
    case Kind::Binary:
      line += "\tbin\t" + Escape(record.name) + "\t" + ToHex(record.data);
      break;
  }
  line += '\n';
  return line;
}

// The identity of a record for removing duplicates of a hand-edited file: the later line wins, as if
// the value had been set again.
std::string Identity(const Record& record) {
  std::string id(1, record.hive == Hive::CurrentUser ? 'U' : 'R');
  // The three value kinds share 'v', so a later num line replaces a str line of the same name,
  // while a key line never replaces the key's default value.
  id += record.kind == Kind::Key ? 'k' : 'v';
  id += Fold(record.key);
  // Keeps key "ab" with name "c" apart from key "a" with name "bc".
  id += '\0';
  id += Fold(record.name);
  return id;
}

}  // namespace

std::string Fold(const std::string& s) {
  std::string folded(s);
  for (char& c : folded) c = FoldChar(c);
  return folded;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

std::string CanonicalKey(const std::string& key) {
  std::string canonical;
  size_t pos = 0;
  // Empty stretches between separators are skipped: "\Software\\QOR\" becomes "Software\QOR", and
  // "" or "\" becomes "".
  while (pos <= key.size()) {
    size_t end = key.find('\\', pos);
    if (end == std::string::npos) end = key.size();
    if (end > pos) {
      if (!canonical.empty()) canonical += '\\';
      canonical.append(key, pos, end - pos);
    }
    pos = end + 1;
  }
  return canonical;
}

Store ParseStore(const std::string& text) {
  Store store;
  // Holds indexes rather than pointers, because records moves its elements as it grows.
  std::unordered_map<std::string, size_t> seen;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string raw = text.substr(pos, end - pos);
    pos = end + 1;
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a file edited with CR LF lines
    if (line.empty() || line[0] == '#') continue;
    Record record;
    if (!ParseLine(line, &record)) {
      // Kept with its CR: written back with its LF, the line is what it was, however many rewrites
      // follow.
      store.unreadable.push_back(raw);
      continue;
    }
    auto found = seen.find(Identity(record));
    if (found != seen.end()) {
      store.records[found->second] = record;
    } else {
      // The size before push_back is the index the new record is about to get.
      seen.emplace(Identity(record), store.records.size());
      store.records.push_back(record);
    }
  }
  return store;
}

std::string FormatStore(const Store& store) {
  std::string text = kHeader;
  for (const Record& record : store.records) text += FormatLine(record);
  for (const std::string& line : store.unreadable) text += line + "\n";
  return text;
}

}  // namespace registry_file
}  // namespace platform
