#pragma once
// PickerMenu: the toolkit's picker (IPickerMenu.h), the factory's answer to IID_PickerMenu: a button
// that draws its selected item and, pressed, opens its drop-down (a menu of its own, PickerDropdown)
// centred on the picker with the selected item right over it.
//
// Threading: as IPickerMenu.h; the selection and the stored value are atomic.

#include <atomic>

#include "toolkit/IPickerMenu.h"
#include "toolkit/lists/MenuElement.h"
#include "toolkit/widgets/ButtonBase.h"

namespace lists {

class PickerMenu;

// The picker's drop-down: a menu whose background is the picker's to paint.
class PickerDropdown final : public MenuElement {
 public:
  PickerDropdown(IQorObject* outer, QCreateInstanceProc create, IPickerMenu* picker)
      : MenuElement(outer, create), m_picker(picker) {}

 protected:
  bool DrawBackground(ISurface* target, const DrawContext* context) override;

 private:
  IPickerMenu* m_picker;  // not counted: the picker holds the drop-down
};

class PickerMenu final : public ButtonBaseOf<IPickerMenu> {
 public:
  explicit PickerMenu(IQorObject* outer, QCreateInstanceProc create = &QorClient::CreateInstance);
  ~PickerMenu() override;
  // Once made: the colours and fade the drop-down's items inherit, where nothing above sets them.
  void Assembled();

  void* GetInterface(const Guid& iid) override;

  // IElement
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;
  // IButton
  bool DrawFace(ISurface* target, const ButtonFadeState* fade) override;
  // IPickerMenu
  IMenu* GetMenu() override { return m_dropdown; }
  bool Redraw() override;
  int32_t GetSelection() override;
  int32_t SetSelection(int32_t index) override;
  bool SetValue(int32_t value) override;
  int32_t GetValue() override { return m_value.load(); }
  bool DrawMenuBackground(IMenu*, ISurface*, const DrawContext*) override { return false; }

 private:
  bool OpenDropdown();

  IMenu* m_dropdown = nullptr;  // counted
  std::atomic<int32_t> m_value{16};
  std::atomic<int32_t> m_selection{0};
};

}  // namespace lists
