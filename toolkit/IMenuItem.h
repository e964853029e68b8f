// IMenuItem: one entry of an item list or a menu. The item measures and draws itself and carries an
// id (the value reported when it is chosen) and a style word; lists and menus hold their items
// counted and call only Measure, Draw, GetId, GetStyle and GetSubMenu. Other libraries implement it
// with item classes of their own; they may add operations after slot 14 and further arguments to
// their initialisers, but slots 0 to 7 keep the meanings below.
//
// Threading: the count changes atomically; the other fields are not guarded (an item is set up by
// one thread before it is handed to a list).
//
// Answers (slot: operation):
//   0  QueryInterface(iid, out, addRef, after): 0 and the item for IID_MenuItem, else -15
//   1, 2  AddRef, Release: the count; at 0 the item releases its submenu and deletes itself
//   3  Measure(out, element, compact): the size the item needs when drawn in element (its "font"
//      is searched upward from there); out
//   4  Draw(rect, surface, fade, element, positionFlags, index): paints into rect; true when drawn
//   5  GetId()
//   6  GetStyle(positionFlags): the style word; kItemStyleSubmenu marks an item opening a submenu
//   7  GetSubMenu(): the submenu (IMenu) or null, not counted
//   8  InitSubMenu(text, submenu, style): id -1, the submenu held counted; answers the item
//   9  Init(text, id, style): answers the item
//   10 GetText(out)  11 GetTextPtr()  12 SetId(id)  13 GetSecondText(out)  14 GetSecondTextPtr()
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"
#include "toolkit/IRegion.h"

class IElement;
class IMenu;
class ISurface;
struct ButtonFadeState;

// {A1F00D80-17FA-4CEE-A63B-B244EA0E585A}
inline constexpr Guid IID_MenuItem = {0xA1F00D80, 0x17FA, 0x4CEE, {0xA6, 0x3B, 0xB2, 0x44, 0xEA, 0x0E, 0x58, 0x5A}};
// {295A2377-F392-499D-8503-513E1290F0A8}: the toolkit's own item class, asked for as interface ID.
inline constexpr Guid CLSID_MenuItem = {0x295A2377, 0xF392, 0x499D, {0x85, 0x03, 0x51, 0x3E, 0x12, 0x90, 0xF0, 0xA8}};

// Position flags a list's layout gives each item (the whole word is replaced by every layout, except
// kItemToggled, which the toolkit's lists carry over).
enum ItemPosition : uint32_t {
  kItemHorizontal = 0x1,  // the item stands in a menu bar (side by side)
  kItemFirst = 0x2,
  kItemMiddle = 0x4,
  kItemLast = 0x8,
  kItemOnly = 0x10,
  kItemToggled = 0x20,
};

// Style word bits.
enum ItemStyle : uint32_t {
  kItemStyleDisabled = 0x2,
  kItemStyleSubmenu = 0x8000000,
};

// A width and a height in pixels.
struct ItemSize {
  int32_t width;
  int32_t height;
};

class IMenuItem : public IQorObject {
 public:
  virtual ItemSize* Measure(ItemSize* out, IElement* element, bool compact) = 0;
  virtual bool Draw(const TRect* rect, ISurface* surface, const ButtonFadeState* fade, IElement* element,
                    uint32_t positionFlags, int32_t index) = 0;
  virtual int32_t GetId() = 0;
  virtual uint32_t GetStyle(uint32_t positionFlags) = 0;
  virtual IMenu* GetSubMenu() = 0;
  virtual IMenuItem* InitSubMenu(const TStringW& text, IMenu* submenu, uint32_t style) = 0;
  virtual IMenuItem* Init(const TStringW& text, int32_t id, uint32_t style) = 0;
  virtual void GetText(TStringW* out) = 0;
  virtual TStringW* GetTextPtr() = 0;
  virtual void SetId(int32_t id) = 0;
  virtual void GetSecondText(TStringW* out) = 0;
  virtual TStringW* GetSecondTextPtr() = 0;

 protected:
  ~IMenuItem() = default;
};
