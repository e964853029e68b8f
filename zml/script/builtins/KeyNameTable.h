// KeyNameTable: the key texts of key scripts ("ctrl-shift-F5", "A", "shift-PAGEUP"), read into the
// virtual-key code and modifier value that toolkit windows report for a key press, and written back.
//
// A key text is any number of the prefixes "ctrl-" and "shift-" (any case, any order, repeats
// allowed), then either one character, a letter (taken in upper case) or a digit, whose key code is
// its character code, or one of the table's 77 key names (compared without regard to case). Each
// name is the virtual key it names; PAGEUP and PAGEDOWN are the keys of PRIOR and NEXT.
//
// Writing gives the prefixes in the order "ctrl-", "shift-", a letter or digit as itself, and any
// other key by the first row of the table that has its code (so 0x21 is written "PRIOR").
//
// Threading: constant tables and pure functions.
#pragma once

#include <cstdint>

#include "framework/foundation/ModuleLookupTable.h"
#include "framework/foundation/TString.h"

// The modifier value of a key binding: the toolkit's modifier bits of key input.
enum KeyModifier : int32_t { kKeyNoModifier = 0, kKeyControl = 1, kKeyShift = 2 };

struct KeyCombination {
  int32_t key = 0;        // the virtual-key code
  int32_t modifiers = 0;  // KeyModifier bits
};

// The 77 rows of (name, virtual-key code), in the order they are searched when a code is written.
const ModuleLookupTable& KeyNameTable();

// Reads a key text; false (out untouched) for an empty key, a character that is neither a letter nor
// a digit, or a name the table lacks.
bool ParseKeyText(const TString<unsigned short>& text, KeyCombination* out);
// The key text of a combination; empty when the key code is neither a letter, a digit nor a code of
// the table.
TString<unsigned short> WriteKeyText(const KeyCombination& combination);
