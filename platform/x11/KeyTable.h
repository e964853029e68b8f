#pragma once
// KeyTable: the one table from X key symbols to the system's virtual-key codes (the codes every
// element, key hook and script sees): letters and digits by their capital and digit codes, the
// function, editing, navigation, keypad and modifier keys, and the punctuation keys of a US layout
// by their key codes. A key is looked up by the symbol of its unshifted level, so Shift+1 is the key
// 0x31 as on any other layout the system knows.

#include <cstdint>

namespace platform::x11 {

// The virtual-key code of a key symbol; 0 when the symbol names no key of the table.
int32_t VirtualKeyOf(unsigned long keysym);

}  // namespace platform::x11
