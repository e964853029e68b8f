/*
 * Turns key texts into a key code with modifier bits and back, using one name table and one prefix
 * table for both directions. Reading strips prefixes from the front until none fits, then takes
 * the rest as a single character or a table name. Writing goes through the same tables in row
 * order, so a text may come back in another form: "SHIFT-ctrl-pagedown" reads as 0x22 with
 * modifiers 3 and is written "ctrl-shift-NEXT". No state is kept between calls.
 */
#include "zml/script/builtins/KeyNameTable.h"

#include "framework/foundation/TextCompare.h"

namespace {

using Text = TString<unsigned short>;

// Row order matters where two names share a code: PRIOR and NEXT must stay ahead of PAGEUP and
// PAGEDOWN, or the written texts change.
constexpr ModuleLookupEntry kKeyNames[] = {
    {"BACK", 0x08},     {"TAB", 0x09},        {"CLEAR", 0x0C},     {"RETURN", 0x0D},     {"SHIFT", 0x10},
    {"CONTROL", 0x11},  {"MENU", 0x12},       {"PAUSE", 0x13},     {"CAPITAL", 0x14},    {"ESCAPE", 0x1B},
    {"CONVERT", 0x1C},  {"NONCONVERT", 0x1D}, {"ACCEPT", 0x1E},    {"MODECHANGE", 0x1F}, {"SPACE", 0x20},
    {"PRIOR", 0x21},    {"NEXT", 0x22},       {"PAGEUP", 0x21},    {"PAGEDOWN", 0x22},   {"END", 0x23},
    {"HOME", 0x24},     {"LEFT", 0x25},       {"UP", 0x26},        {"RIGHT", 0x27},      {"DOWN", 0x28},
    {"SELECT", 0x29},   {"PRINT", 0x2A},      {"EXECUTE", 0x2B},   {"SNAPSHOT", 0x2C},   {"INSERT", 0x2D},
    {"DELETE", 0x2E},   {"HELP", 0x2F},       {"LWIN", 0x5B},      {"RWIN", 0x5C},       {"APPS", 0x5D},
    {"NUMPAD0", 0x60},  {"NUMPAD1", 0x61},    {"NUMPAD2", 0x62},   {"NUMPAD3", 0x63},    {"NUMPAD4", 0x64},
    {"NUMPAD5", 0x65},  {"NUMPAD6", 0x66},    {"NUMPAD7", 0x67},   {"NUMPAD8", 0x68},    {"NUMPAD9", 0x69},
    {"MULTIPLY", 0x6A}, {"ADD", 0x6B},        {"SEPARATOR", 0x6C}, {"SUBTRACT", 0x6D},   {"DECIMAL", 0x6E},
    {"DIVIDE", 0x6F},   {"F1", 0x70},         {"F2", 0x71},        {"F3", 0x72},         {"F4", 0x73},
    {"F5", 0x74},       {"F6", 0x75},         {"F7", 0x76},        {"F8", 0x77},         {"F9", 0x78},
    {"F10", 0x79},      {"F11", 0x7A},        {"F12", 0x7B},       {"F13", 0x7C},        {"F14", 0x7D},
    {"F15", 0x7E},      {"F16", 0x7F},        {"F17", 0x80},       {"F18", 0x81},        {"F19", 0x82},
    {"F20", 0x83},      {"F21", 0x84},        {"F22", 0x85},       {"F23", 0x86},        {"F24", 0x87},
    {"NUMLOCK", 0x90},  {"SCROLL", 0x91},
};
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == 77, "the key-name table has 77 rows");
constexpr ModuleLookupTable kKeyNameTable{kKeyNames};

struct Prefix {
  const char* text;
  int length;
  int32_t modifier;
};
// Each length must equal the character count of its text: it limits the comparison and is also how
// far the reader moves on.
constexpr Prefix kPrefixes[] = {{"ctrl-", 5, kKeyControl}, {"shift-", 6, kKeyShift}};

bool IsLetter(unsigned short c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned short c) { return c >= '0' && c <= '9'; }

// The text from position at to its end.
Text Tail(const Text& text, int at) { return at < text.Length() ? Text(text.Chars() + at) : Text(); }

// The prefix that the text has at position at, or null.
const Prefix* PrefixAt(const Text& text, int at) {
  const Text rest = Tail(text, at);
  for (const Prefix& p : kPrefixes)
    if (rest.Length() >= p.length && CompareTextWithA(rest, p.text, TextCase::Ignore, p.length) == 0) return &p;
  return nullptr;
}

}  // namespace

const ModuleLookupTable& KeyNameTable() { return kKeyNameTable; }

// Works on a local copy and assigns it last, which keeps out untouched on failure. A null out just
// checks the text.
bool ParseKeyText(const TString<unsigned short>& text, KeyCombination* out) {
  KeyCombination read;
  int at = 0;
  // Each match moves at least five characters on, so the loop ends. "ctrl-" alone leaves an empty
  // key, which is refused below.
  while (const Prefix* p = PrefixAt(text, at)) {
    read.modifiers |= p->modifier;
    at += p->length;
  }
  const Text key = Tail(text, at);
  if (key.Length() == 1) {
    const unsigned short c = key[0];
    if (!IsLetter(c) && !IsDigit(c)) return false;
    // Lower case must be folded: "a" is 0x61, which as a key code is NUMPAD1, while 0x61 - 0x20
    // gives 0x41, the A key. Digits lie below 'a' and pass unchanged.
    read.key = c >= 'a' ? c - ('a' - 'A') : c;
  } else if (key.IsEmpty() || !ModuleLookupTable::Find(kKeyNameTable, key, &read.key)) {
    return false;
  }
  if (out) *out = read;
  return true;
}

TString<unsigned short> WriteKeyText(const KeyCombination& combination) {
  Text name;
  const int32_t key = combination.key;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
    const unsigned short c[] = {static_cast<unsigned short>(key), 0};
    name = c;
  } else {
    for (const ModuleLookupEntry& row : kKeyNames) {
      if (row.value != key) continue;
      name.AssignA(row.name);
      break;
    }
  }
  // Tested before the prefixes are added, so an unknown code with modifiers gives an empty text
  // and not a bare "ctrl-".
  if (name.IsEmpty()) return name;
  Text text;
  for (const Prefix& p : kPrefixes) {
    if (!(combination.modifiers & p.modifier)) continue;
    Text prefix;
    prefix.AssignA(p.text);
    text += prefix;
  }
  text += name;
  return text;
}
