// IMenu: a menu element laying out IMenuItem objects side by side (a menu bar) or stacked (a popup,
// mode word kMenuVertical), opening submenus as the pointer moves and clicks, and reporting the
// chosen item's id to its owner: the element that called Popup on the root of a popup chain (or a
// bar's parent) receives ChildNotify(kNotifyItemChosen, null, id). A popup chain is modal: its root
// is on its window's modal stack from its attach until it closes, and a press outside closes it.
//
// Threading: the collection operations and the layout under the menu's lock, from any thread; Popup,
// submenus and the pointer reactions on the thread delivering input (the GUI thread).
//
// Answers, after the 37 IElement slots:
//   37 Popup(owner, name, point, minWidth, mode)  attaches the menu as a child of owner at point
//      (relative to owner), above every other element of owner's window, at least minWidth wide;
//      true when the attach was accepted
//   38 Close()                    closes the menu (detach); the event's answer
//   39 SetMargins(rect)           no layout
//   40 MeasureItems(out, element, vertical)   lays the cells out; out = the content size, the right
//                                 and bottom margins added
//   41 SumItemSizes(out, count, vertical)     the summed heights (vertical) or widths of the first
//                                 count cells
//   42 IndexOfId(id)              as IItemList's
// then the IItemCollection face (IItemList.h) as second base.
#pragma once

#include <cstdint>

#include "toolkit/IItemList.h"

// {472932BF-7DFC-4CD3-AAF5-6DDE61D92FAE}
inline constexpr Guid IID_Menu = {0x472932BF, 0x7DFC, 0x4CD3, {0xAA, 0xF5, 0x6D, 0xDE, 0x61, 0xD9, 0x2F, 0xAE}};

// Mode word bits a menu reads.
enum MenuMode : uint32_t {
  kMenuNoBackground = 0x4,
  kMenuVertical = 0x1000000,
  kMenuTransparentSubmenus = 0x4000000,
  // The popup modes: window extent (0x30), vertical; the second paints no background of its own.
  kMenuPopupMode = 0x3000031,
  kMenuPopupTransparentMode = 0x3000035,
};

class IMenu : public IElement, public IItemCollection {
 public:
  virtual bool Popup(IElement* owner, const TStringW& name, const TPoint* point, int32_t minWidth, uint32_t mode) = 0;
  virtual bool Close() = 0;
  virtual void SetMargins(const TRect* margins) = 0;
  virtual ItemSize* MeasureItems(ItemSize* out, IElement* element, bool vertical) = 0;
  virtual ItemSize* SumItemSizes(ItemSize* out, int32_t count, bool vertical) = 0;
  virtual int32_t IndexOfId(int32_t id) = 0;

 protected:
  ~IMenu() = default;
};
