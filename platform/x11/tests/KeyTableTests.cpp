// The key symbols of a keyboard as the system's virtual keys.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/x11/KeyTable.h"

TEST(KeyTable, SymbolsAsVirtualKeys) {
  struct Case {
    unsigned long keysym;
    int32_t key;
  };
  const Case cases[] = {
      {XK_a, 0x41},
      {XK_Z, 0x5A},
      {XK_7, 0x37},
      {XK_KP_3, 0x63},
      {XK_F24, 0x87},
      {XK_Prior, 0x21},
      {XK_KP_Prior, 0x21},
      {XK_Return, 0x0D},
      {XK_KP_Enter, 0x0D},
      {XK_Shift_R, 0x10},
      {XK_Control_L, 0x11},
      {XK_semicolon, 0xBA},
      {XK_apostrophe, 0xDE},
      // Symbols of no key of the table: the key has no virtual code (what it types still arrives).
      {XK_F24 + 1, 0},
      {XK_Cyrillic_ZHE, 0},
      {XK_dead_acute, 0},
      {0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.key, platform::x11::VirtualKeyOf(c.keysym)) << "keysym 0x" << std::hex << c.keysym;
}
