/*
 * Implements menu kinds that share an extension host with a toolkit menu, answer the menu
 * interface in its place and pass the item work down to it. Below looks that menu up through the
 * host on each call, so no pointer to it is stored. MenuSource adds its own drawing, and its
 * background also decides, at the moment of insertion, whether sub-menus open transparent; the
 * background therefore has to be set before the list is inserted.
 */
#include "gui/windows/MenuSource.h"

#include "surface/ISurface.h"
#include "zml/markup/IZmlImageStyle.h"

namespace gui {

namespace {

// The list's fill while its interface gives it no looks.
constexpr uint32_t kUnstyledFill = 0x88888888;

// {8B7F0C52-1E4A-4C3D-9F26-5A0D7E3B61C8}: the list kind itself, found through its host.
constexpr Guid IID_MenuSourceKind = {0x8B7F0C52, 0x1E4A, 0x4C3D, {0x9F, 0x26, 0x5A, 0x0D, 0x7E, 0x3B, 0x61, 0xC8}};

}  // namespace

void* ForwardedMenu::GetInterface(const Guid& iid) {
  if (iid == IID_Menu || iid == IID_Element) return static_cast<IMenu*>(this);
  return nullptr;
}

// Passing this object's own face makes the host look past it; otherwise the query could answer
// with this kind again and the forwarding calls would never end.
IMenu* ForwardedMenu::Below() {
  void* face = nullptr;
  if (!Host() || Host()->QueryInterface(IID_Menu, &face, false, static_cast<IMenu*>(this)) != kOk) return nullptr;
  return static_cast<IMenu*>(face);
}

ItemSize* ForwardedMenu::MeasureItems(ItemSize* out, IElement* element, bool vertical) {
  *out = ItemSize{0, 0};
  return Below() ? Below()->MeasureItems(out, element, vertical) : out;
}

ItemSize* ForwardedMenu::SumItemSizes(ItemSize* out, int32_t count, bool vertical) {
  *out = ItemSize{0, 0};
  return Below() ? Below()->SumItemSizes(out, count, vertical) : out;
}

bool DrawImage(IZmlImageStyle* image, ISurface* target, const TRect& rect) {
  // Also refuses an empty or inverted area, such as the strip right of a bar's entries when they
  // reach 300 in a bar 280 wide.
  if (!image || !target || rect.left >= rect.right || rect.top >= rect.bottom) return false;
  return image->Draw(&rect, target, 1, &kZmlPlainDrawState, 1.0f);
}

bool LetsThrough(IZmlImageStyle* image) { return !image || image->IsTransparent(); }

QorPtr<IMenu> MenuSource::Make() {
  void* made = nullptr;
  if (HandOutElement<MenuSource, IMenu>(&made) != kOk) return QorPtr<IMenu>();
  return QorPtr<IMenu>(static_cast<IMenu*>(made));  // the stand-alone host's one reference
}

MenuSource* MenuSource::From(IMenu* menu) {
  void* face = nullptr;
  if (!menu || menu->QueryInterface(IID_MenuSourceKind, &face, false, nullptr) != kOk) return nullptr;
  return static_cast<MenuSource*>(face);
}

void* MenuSource::GetInterface(const Guid& iid) {
  // Handed out as MenuSource*, the exact type From casts back to.
  if (iid == IID_MenuSourceKind) return this;
  return ForwardedMenu::GetInterface(iid);
}

void MenuSource::SetBackground(IZmlImageStyle* image) {
  // QorPtr takes over a count, so one is added first and the caller keeps its own.
  if (image) image->AddRef();
  m_background = QorPtr<IZmlImageStyle>(image);
  m_unstyled = false;
}

bool MenuSource::Draw(ISurface* target, const DrawContext*) {
  if (!target) return false;
  if (m_unstyled) {
    target->Clear(kUnstyledFill);
    return true;
  }
  // If no size is written, the area stays empty and DrawImage returns false.
  TPoint size{0, 0};
  QueryInfo(kInfoSize, &size, sizeof size);
  return DrawImage(m_background.Get(), target, TRect{0, 0, size.x, size.y});
}

int32_t MenuSource::Notify(int32_t code, intptr_t value) {
  // A list whose background lets through what lies below (the half-clear unstyled fill too) opens
  // its own sub-menus without a background of theirs.
  if (code == kNotifyInserted && value && LetsThrough(m_background.Get()))
    reinterpret_cast<ElementEvent*>(value)->flags |= kMenuTransparentSubmenus;
  return ForwardedMenu::Notify(code, value);
}

}  // namespace gui
