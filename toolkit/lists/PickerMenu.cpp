#include "toolkit/lists/PickerMenu.h"

#include "toolkit/widgets/WidgetProperties.h"

namespace lists {

namespace {

// What the drop-down's items are drawn with unless the picker's surroundings say otherwise.
struct DefaultProperty {
  const char* name;
  uint32_t value;
};
constexpr DefaultProperty kDefaults[] = {
    {"font_color1", 0xFF000000},
    {"fade_duration", 500},
    {"font_color2", 0xFFFFFFFF},
    {"font_color3", 0xFF00FFFF},
};

}  // namespace

bool PickerDropdown::DrawBackground(ISurface* target, const DrawContext* context) {
  return m_picker && m_picker->DrawMenuBackground(this, target, context);
}

PickerMenu::PickerMenu(IQorObject* outer, QCreateInstanceProc create) : ButtonBaseOf<IPickerMenu>(outer, create) {
  void* out = nullptr;
  if (HandOutElement<PickerDropdown, IMenu>(&out, nullptr, create, static_cast<IPickerMenu*>(this)) == kOk)
    m_dropdown = static_cast<IMenu*>(out);
}

PickerMenu::~PickerMenu() {
  if (m_dropdown) m_dropdown->Release();
}

void PickerMenu::Assembled() {
  for (const DefaultProperty& p : kDefaults) {
    int32_t type = 0;
    GetProperty(p.name, &type, true, false);
    if (type == 0) widgets::SetInteger(this, p.name, static_cast<int32_t>(p.value));
  }
}

void* PickerMenu::GetInterface(const Guid& iid) {
  if (iid == IID_PickerMenu) return static_cast<IPickerMenu*>(this);
  return ButtonBaseOf<IPickerMenu>::GetInterface(iid);
}

int32_t PickerMenu::GetSelection() {
  const int32_t s = m_selection.load();
  return m_dropdown && s >= 0 && static_cast<uint32_t>(s) < m_dropdown->GetCount() ? s : -1;
}

int32_t PickerMenu::SetSelection(int32_t index) {
  if (m_dropdown && static_cast<uint32_t>(index) < m_dropdown->GetCount()) m_selection.store(index);
  Redraw();
  return m_selection.load();
}

bool PickerMenu::SetValue(int32_t value) {
  m_value.store(value);
  Redraw();
  return true;
}

bool PickerMenu::Redraw() { return HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0); }

int32_t PickerMenu::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  if (code == kNotifyItemChosen && m_dropdown) {
    // The drop-down reports the item's id; the picker's parent hears the index.
    const int32_t index = m_dropdown->IndexOfId(static_cast<int32_t>(value));
    if (index >= 0) {
      m_selection.store(index);
      // Told to the outermost kind, so that one built over the picker hears the choice.
      if (IElement* outer = OuterFace<IElement>(IID_Element)) outer->Notify(kNotifyItemChosen, index);
      Redraw();
    }
  }
  return ButtonBaseOf<IPickerMenu>::ChildNotify(code, child, value);
}

int32_t PickerMenu::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  if (code == kPointerLeftDown) {
    OpenDropdown();
    return 0;
  }
  return ButtonBaseOf<IPickerMenu>::PointerInput(code, point, mode, value);
}

namespace {

// Where element stands in its window's root element, and the root's size; false when it has no
// parent (a root has nothing to stay inside of).
bool RootOffset(IElement* element, TPoint* offset, TPoint* rootSize) {
  element->AddRef();
  bool nested = false;
  for (;;) {
    auto* parent = reinterpret_cast<IElement*>(element->QueryInfo(kInfoParent, nullptr, 0));
    if (!parent) {
      element->QueryInfo(kInfoSize, rootSize, sizeof *rootSize);
      element->Release();
      return nested;
    }
    TPoint at{0, 0};
    element->QueryInfo(kInfoPosition, &at, sizeof at);
    offset->x += at.x;
    offset->y += at.y;
    element->Release();
    element = parent;
    nested = true;
  }
}

}  // namespace

bool PickerMenu::OpenDropdown() {
  if (!m_dropdown) return false;
  ItemSize items{0, 0};
  m_dropdown->MeasureItems(&items, this, true);
  TPoint own{0, 0};
  QueryInfo(kInfoSize, &own, sizeof own);
  const int32_t width = std::max(items.width, own.x);
  ItemSize above{0, 0};
  m_dropdown->SumItemSizes(&above, m_selection.load(), true);
  // Centred on the picker, the selected item exactly over it; moved up or down as far as it takes
  // to stay inside the picker's window (the drop-down is drawn there, and rows beyond its edges
  // could be neither seen nor chosen).
  TPoint at{own.x / 2 - width / 2, -above.height};
  TPoint offset{0, 0}, room{0, 0};
  if (RootOffset(this, &offset, &room)) {
    const int32_t below = offset.y + at.y + items.height - room.y;
    if (below > 0) at.y -= below;
    if (offset.y + at.y < 0) at.y = -offset.y;
  }
  static const TStringW kName(TStringA("PickerMenu"));
  return m_dropdown->Popup(this, kName, &at, width, kMenuPopupTransparentMode);
}

bool PickerMenu::DrawFace(ISurface* target, const ButtonFadeState* fade) {
  const int32_t s = GetSelection();
  IMenuItem* item = s >= 0 && m_dropdown ? m_dropdown->GetItem(static_cast<uint32_t>(s)) : nullptr;
  if (!item) return false;
  TPoint own{0, 0};
  QueryInfo(kInfoSize, &own, sizeof own);
  const TRect rect{0, 0, own.x, own.y};
  return item->Draw(&rect, target, fade, this, kItemOnly, s);
}

}  // namespace lists
