#include "zml/widgets/ZmlMenuItem.h"

#include "framework/IExtensionHost.h"
#include "framework/foundation/NumberCasts.h"
#include "surface/IFont.h"
#include "surface/ISurface.h"
#include "toolkit/IButton.h"
#include "toolkit/IMenu.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/markup/ZmlGeometry.h"
#include "zml/markup/ZmlStateImagePainter.h"

namespace zml_items {

namespace {

constexpr uint32_t kTextPixelFlags = 0x1000F;
constexpr uint32_t kTextAlphaFlags = 0x100;
constexpr uint32_t kFullOpacity = 256;
// The state word bit of a disabled element.
constexpr uint32_t kDisabledBit = kFlagDisabled;

// Rest, pressed and hovered weights of one state when the list hands no fade: at rest.
constexpr FaceWeights kAtRest{{1.0, 0.0, 0.0}};

// The element's "font" (searched upward), not counted; null when none.
IFont* FontOf(IElement* element) {
  if (!element) return nullptr;
  int32_t type = 0;
  void* value = element->GetProperty("font", &type, true, false);
  if (!value || (type != kPropertyObject && type != kPropertyCounted && type != kPropertyCountedOwned)) return nullptr;
  return static_cast<IFont*>(static_cast<IQorObject*>(value));
}

// Each ARGB channel t * a + (1 - t) * b, truncated.
uint32_t MixColours(double t, uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= (static_cast<uint32_t>(t * ca + (1.0 - t) * cb) & 0xFF) << shift;
  }
  return out;
}

ZmlStateWeights WeightsOf(const ButtonFadeState* fade) {
  if (fade && fade->weights.Count() > 0) return ZmlStateWeights{&fade->weights.Items()->face[0], fade->weights.Count()};
  return ZmlStateWeights{&kAtRest.face[0], 1};
}

// The fade level of the label: how far the first state has left its rest face.
double FadeLevel(const ButtonFadeState* fade) {
  if (!fade || fade->weights.Count() == 0) return 0.0;
  return 1.0 - fade->weights[0].face[kFaceNormal];
}

bool IsDisabled(IElement* element) {
  return (static_cast<uint32_t>(element->QueryInfo(kInfoFlags, nullptr, 0)) & kDisabledBit) != 0;
}

TRect PlaceOver(const TRect& r, const TRectF& offset, const TRectF& alignment) {
  const TRectF parent{double(r.left), double(r.top), double(r.right), double(r.bottom)};
  return ZmlTruncate(ZmlRect::Place(parent, offset, alignment));
}

// The faces of all states together: a single image (and an icon) shows the fade between rest,
// press and hover whatever state (toggled or not) the entry is in.
FaceWeights AllStates(const ButtonFadeState* fade) {
  if (!fade || fade->weights.Count() == 0) return kAtRest;
  FaceWeights sum{{0.0, 0.0, 0.0}};
  for (int32_t i = 0; i < fade->weights.Count(); ++i)
    for (int k = 0; k < kFaceCount; ++k) sum.face[k] += fade->weights[i].face[k];
  return sum;
}

// Draws styles as the states of a button (the first at rest, the second toggled) over r.
bool DrawStates(const TRect& r, ISurface* surface, const ZmlStateWeights& weights, IZmlImageStyle* const* styles,
                int32_t count, bool overTarget) {
  return ZmlDrawStateImages(&r, surface, nullptr, styles, count, &weights, overTarget, 1.0, &kZmlPlainDrawState);
}

}  // namespace

int32_t LookIndex(uint32_t positionFlags) {
  if (positionFlags & kItemOnly) return 0;
  if (positionFlags & kItemFirst) return 1;
  if (positionFlags & kItemMiddle) return 2;
  if (positionFlags & kItemLast) return 3;
  return -1;
}

uint32_t ShadowAlpha(uint32_t colour) {
  const double r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  const auto luminance = static_cast<uint32_t>(0.3086 * r + 0.6094 * g + 0.082 * b);
  return luminance * 192 / 256;
}

TRect LabelRect(const TRect& r, const ZmlItemLook& look, int32_t h, bool compact) {
  const int32_t p = compact ? h / 2 : h;
  TRect padded{r.left + p, r.top + 2, r.right - p, r.bottom - 2};
  padded.top += (padded.bottom - padded.top - h) / 2;  // one line centred, the bottom staying
  return PlaceOver(padded, look.textOffset, look.textAlignment);
}

}  // namespace zml_items

using namespace zml_items;

template <class Self, class Face>
ZmlMenuItemBase<Self, Face>::~ZmlMenuItemBase() {
  Hold(m_attachment, nullptr);
  Hold(m_userObject, nullptr);
}

template <class Self, class Face>
void ZmlMenuItemBase<Self, Face>::Hold(IQorObject*& slot, IQorObject* object) {
  if (object) object->AddRef();
  if (slot) slot->Release();
  slot = object;
}

template <class Self, class Face>
const ZmlItemLook* ZmlMenuItemBase<Self, Face>::PickLook(uint32_t positionFlags) const {
  const int32_t index = LookIndex(positionFlags);
  return m_looks && index >= 0 ? &m_looks[index] : nullptr;
}

template <class Self, class Face>
ItemSize* ZmlMenuItemBase<Self, Face>::Measure(ItemSize* out, IElement* element, bool compact) {
  *out = ItemSize{0, 0};
  IFont* font = FontOf(element);
  if (!font || !m_looks) return out;
  const int32_t h = font->GetHeight(m_text.Chars(), -1);
  const int32_t w = font->MeasureRun(m_text.Chars(), -1);
  const double needWidth = w + 2 * (compact ? h / 2 : h) + 1;
  const double needHeight = h + 5;
  for (int32_t i = 0; i < kZmlItemPositionLooks; ++i) {
    const TRectF& a = m_looks[i].textAlignment;
    const TRectF& o = m_looks[i].textOffset;
    const int32_t width =
        a.right - a.left > 0 ? TruncateToInt32((o.left - o.right + needWidth) / (a.right - a.left)) : 0;
    const int32_t height =
        a.bottom - a.top > 0 ? TruncateToInt32((o.top - o.bottom + needHeight) / (a.bottom - a.top)) : 0;
    if (width > out->width) out->width = width;
    if (height > out->height) out->height = height;
  }
  return out;
}

template <class Self, class Face>
bool ZmlMenuItemBase<Self, Face>::Draw(const TRect* rect, ISurface* surface, const ButtonFadeState* fade,
                                       IElement* element, uint32_t positionFlags, int32_t) {
  const ZmlItemLook* look = PickLook(positionFlags);
  if (!look || !rect || !surface || rect->left >= rect->right || rect->top >= rect->bottom || !element || !look->image)
    return false;
  // An image that leaves pixels uncovered lets the list's own background show through it.
  const bool overTarget = look->image->IsTransparent();
  if (HasFlag(kTwoImages)) {
    IZmlImageStyle* images[2] = {look->image, look[kZmlItemPositionLooks].image};
    DrawStates(*rect, surface, WeightsOf(fade), images, 2, overTarget);
  } else {
    // One image shows in every state: a toggled entry still has its look.
    const FaceWeights faces = AllStates(fade);
    DrawStates(*rect, surface, ZmlStateWeights{&faces.face[0], 1}, &look->image, 1, overTarget);
  }
  DrawLabel(*rect, surface, fade, element, *look, (positionFlags & kItemHorizontal) != 0);
  static_cast<Self*>(this)->DrawAfterLabel(*rect, surface, fade, *look);
  return true;
}

template <class Self, class Face>
bool ZmlMenuItemBase<Self, Face>::DrawLabel(const TRect& r, ISurface* surface, const ButtonFadeState* fade,
                                            IElement* element, const ZmlItemLook& look, bool compact) {
  IFont* font = FontOf(element);
  if (m_text.IsEmpty() || !font) return false;
  const int32_t h = font->GetHeight(m_text.Chars(), -1);
  const TRect text = LabelRect(r, look, h, compact);
  const uint32_t colour =
      IsDisabled(element) ? look.inactiveColour : MixColours(FadeLevel(fade), look.colourA, look.colourB);
  TextSize drawn{};
  if (HasFlag(kShadow)) {
    if (const uint32_t alpha = ShadowAlpha(colour)) {
      const TRect moved{text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
      font->DrawText(&drawn, surface, m_text.Chars(), -1, &moved, look.textLayout, kTextPixelFlags, kTextAlphaFlags,
                     alpha << 24, kFullOpacity);
    }
  }
  font->DrawText(&drawn, surface, m_text.Chars(), -1, &text, look.textLayout, kTextPixelFlags, kTextAlphaFlags, colour,
                 kFullOpacity);
  return true;
}

template <class Self, class Face>
uint32_t ZmlMenuItemBase<Self, Face>::GetStyle(uint32_t positionFlags) {
  if (!m_looks) return m_value;
  // Nothing is drawn without a look or an image, and an image that leaves pixels uncovered shows
  // the list below: either way the entry is see-through.
  const ZmlItemLook* look = PickLook(positionFlags);
  if (!look || !look->image || look->image->IsTransparent()) return m_value | kFlagTransparent;
  return m_value;
}

template <class Self, class Face>
IMenu* ZmlMenuItemBase<Self, Face>::GetSubMenu() {
  void* menu = nullptr;
  if (!m_userObject || m_userObject->QueryInterface(IID_Menu, &menu, false, nullptr) != kOk) return nullptr;
  return static_cast<IMenu*>(menu);
}

template <class Self, class Face>
IMenuItem* ZmlMenuItemBase<Self, Face>::InitSubMenu(const TStringW& text, IMenu* submenu, uint32_t style) {
  // An element is counted through its host: the host is the user object held, and GetSubMenu asks
  // it for the menu again.
  void* host = nullptr;
  if (submenu) static_cast<IElement*>(submenu)->QueryInterface(IID_ExtensionHost, &host, false, nullptr);
  SetWithObject(text, m_looks, static_cast<IExtensionHost*>(host), style, HasFlag(kTwoImages));
  return this;
}

template <class Self, class Face>
IMenuItem* ZmlMenuItemBase<Self, Face>::Init(const TStringW& text, int32_t id, uint32_t style) {
  Set(text, m_looks, id, style, HasFlag(kTwoImages));
  return this;
}

template <class Self, class Face>
void ZmlMenuItemBase<Self, Face>::SetLooks(const ZmlItemLook* looks, bool twoImages) {
  m_looks = looks;
  SetFlag(kTwoImages, twoImages);
}

template <class Self, class Face>
void ZmlMenuItemBase<Self, Face>::SetWithObject(const TStringW& text, const ZmlItemLook* looks, IQorObject* userObject,
                                                uint32_t value, bool twoImages) {
  m_text = text;
  SetLooks(looks, twoImages);
  Hold(m_userObject, userObject);
  m_value = value;
  m_id = -1;
}

template <class Self, class Face>
void ZmlMenuItemBase<Self, Face>::Set(const TStringW& text, const ZmlItemLook* looks, int32_t id, uint32_t value,
                                      bool twoImages) {
  m_text = text;
  SetLooks(looks, twoImages);
  m_id = id;
  m_value = value;
}

void ZmlMenuItemEx::DrawAfterLabel(const TRect& r, ISurface* surface, const ButtonFadeState* fade,
                                   const ZmlItemLook& look) {
  IZmlImageStyle* icon = look.icon[IsChecked() ? 1 : 0];
  if (!icon) return;
  const TRect place = PlaceOver(r, look.iconOffset, look.iconAlignment);
  if (place.left >= place.right || place.top >= place.bottom) return;
  // The icon goes over the item's image and label already drawn there.
  const FaceWeights faces = AllStates(fade);
  DrawStates(place, surface, ZmlStateWeights{&faces.face[0], 1}, &icon, 1, true);
}

template class ZmlMenuItemBase<ZmlMenuItem, IZmlMenuItem>;
template class ZmlMenuItemBase<ZmlMenuItemEx, IZmlMenuItemEx>;
