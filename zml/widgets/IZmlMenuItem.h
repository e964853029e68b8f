// IZmlMenuItem, IZmlMenuItemEx: the markup module's items for the toolkit's menus and item lists,
// drawn from skin image styles instead of the toolkit's plain faces. A text item (CLSID_ZmlMenuItem)
// and a text item with an icon picked by its check mark (CLSID_ZmlMenuItemEx), both made through
// the module (QCreateInstance(CLSID_ZmlModule, CLSID_ZmlMenuItem, &out, nullptr) answers the item's
// IZmlMenuItem, or IZmlMenuItemEx for the second class, counted once).
//
// Looks: the window that owns the items owns a table of ZmlItemLook entries, one per position of
// an item in its list (only item, first, middle, last), followed by four more "on" looks when the
// item is set with twoImages. The item points into the table without owning it: the table must
// outlive every item set with it. The position flags a list passes pick the entry: kItemOnly ->
// 0, else kItemFirst -> 1, else kItemMiddle -> 2, else kItemLast -> 3, none -> no look (nothing is
// drawn). The "on" look four entries further on is the image of the button's second state (a
// toggled entry of a selection list fades to it).
//
// Threading: the count changes atomically; the rest is used on the thread of the window that draws
// the list and is not guarded.
//
// Answers (slot: operation), after the IMenuItem slots 0 to 14 (IMenuItem.h):
//   0  QueryInterface: 0 and the item for IID_MenuItem only, else -15
//   3  Measure: (0, 0) without a look table, element or font; else the largest size any of the
//      four position looks needs for the label (see ZmlMenuItem.h)
//   4  Draw: false when no look is picked, the rectangle is empty, there is no element or the look
//      has no image; else true
//   6  GetStyle(positionFlags): the value, with kFlagTransparent added when there is a look table
//      and the picked look has no image, an image that leaves pixels uncovered, or none is picked
//   7  GetSubMenu: the user object's IMenu face (not counted), or null
//   8  InitSubMenu(text, submenu, style): text, user object and value; id -1; the looks kept
//   9  Init(text, id, style): text, id and value; the looks kept
//   15 GetUserObject()                   the user object, not counted
//   16 SetWithObject(text, looks, user object, value, twoImages)   id -1; the object held counted
//   17 Set(text, looks, id, value, twoImages)
//   18 SetShadow(on)                     the label gets a dark shadow one pixel right and down
//   19 SetText(text)
//   20 SetAttachment(object)             held counted for the owner, the old one released; drawing
//      never reads it
//   21 GetAttachment()                   not counted
// IZmlMenuItemEx adds
//   22 SetChecked(on)  23 IsChecked()
#pragma once

#include <cstdint>

#include "toolkit/IMenuItem.h"

class IZmlImageStyle;

// {373CFFB9-89E4-445C-9648-582CB5EF89C2}
inline constexpr Guid CLSID_ZmlMenuItem = {
    0x373CFFB9, 0x89E4, 0x445C, {0x96, 0x48, 0x58, 0x2C, 0xB5, 0xEF, 0x89, 0xC2}};
// {E1965359-6A24-4903-AA7C-45B28945BA1D}
inline constexpr Guid CLSID_ZmlMenuItemEx = {
    0xE1965359, 0x6A24, 0x4903, {0xAA, 0x7C, 0x45, 0xB2, 0x89, 0x45, 0xBA, 0x1D}};

// One look of an item. The image styles are the owner's (not counted by the item). A part is placed
// over its reference rectangle R as left = R.left + width(R) * alignment.left + offset.left, top =
// R.top + height(R) * alignment.top + offset.top, right = R.left + width(R) * alignment.right +
// offset.right, bottom = R.top + height(R) * alignment.bottom + offset.bottom, each truncated.
struct ZmlItemLook {
  IZmlImageStyle* image = nullptr;  // drawn over the whole item
  TRectF textOffset{0, 0, 0, 0};
  TRectF textAlignment{0, 0, 1, 1};  // fractions of the padded item rectangle
  uint32_t colourA = 0xFF000000;     // the text colour fades from colourB (at rest) to colourA
  uint32_t colourB = 0xFF000000;
  uint32_t inactiveColour = 0xFF808080;  // while the owner element is disabled
  int32_t textLayout = 0;                // TextLayoutFlags
  // Read by the icon item only: its unchecked and checked icons and where they stand in the item.
  IZmlImageStyle* icon[2] = {nullptr, nullptr};
  TRectF iconOffset{0, 0, 0, 0};
  TRectF iconAlignment{0, 0, 0, 0};
};

// The number of looks a table holds: four position looks, and four "on" looks after them for an
// item set with twoImages.
enum ZmlItemLookCount : int32_t { kZmlItemPositionLooks = 4, kZmlItemLooksWithOn = 8 };

class IZmlMenuItem : public IMenuItem {
 public:
  virtual IQorObject* GetUserObject() = 0;
  virtual void SetWithObject(const TStringW& text, const ZmlItemLook* looks, IQorObject* userObject, uint32_t value,
                             bool twoImages) = 0;
  virtual void Set(const TStringW& text, const ZmlItemLook* looks, int32_t id, uint32_t value, bool twoImages) = 0;
  virtual void SetShadow(bool on) = 0;
  virtual void SetText(const TStringW& text) = 0;
  virtual void SetAttachment(IQorObject* object) = 0;
  virtual IQorObject* GetAttachment() = 0;

 protected:
  ~IZmlMenuItem() = default;
};

class IZmlMenuItemEx : public IZmlMenuItem {
 public:
  virtual void SetChecked(bool on) = 0;
  virtual bool IsChecked() = 0;

 protected:
  ~IZmlMenuItemEx() = default;
};
