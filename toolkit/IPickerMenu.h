// IPickerMenu: a button that shows its selected item and, pressed, opens a drop-down menu of the
// items with the selected one right over the picker; a choice becomes the selection and the
// picker's parent receives ChildNotify(kNotifyItemChosen, picker, index) (the index, not the id).
//
// Threading: as IButton.h; the items are the drop-down's (its IItemCollection face).
//
// Answers, after the slots of IButton (0 to 45):
//   46 GetMenu()           the drop-down (an IMenu), not counted
//   47 Redraw()            the redraw event's answer
//   48 GetSelection()      the selected index; -1 when it is not below the item count
//   49 SetSelection(index) an index below the count becomes the selection (else it is kept);
//                          redraws; answers the selection
//   50 SetValue(value)     stores a value of the caller's (16 at first); redraws; true
//   51 GetValue()
//   52 DrawMenuBackground(dropdown, target, context)  what the drop-down paints behind its items:
//                          nothing here (false); derived pickers replace it
#pragma once

#include <cstdint>

#include "toolkit/IButton.h"
#include "toolkit/IMenu.h"

// {267EBE6C-1181-49E9-88FF-B85E9209463B}
inline constexpr Guid IID_PickerMenu = {0x267EBE6C, 0x1181, 0x49E9, {0x88, 0xFF, 0xB8, 0x5E, 0x92, 0x09, 0x46, 0x3B}};

class IPickerMenu : public IButton {
 public:
  virtual IMenu* GetMenu() = 0;
  virtual bool Redraw() = 0;
  virtual int32_t GetSelection() = 0;
  virtual int32_t SetSelection(int32_t index) = 0;
  virtual bool SetValue(int32_t value) = 0;
  virtual int32_t GetValue() = 0;
  virtual bool DrawMenuBackground(IMenu* dropdown, ISurface* target, const DrawContext* context) = 0;

 protected:
  ~IPickerMenu() = default;
};
