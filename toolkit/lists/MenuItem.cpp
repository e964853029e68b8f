#include "toolkit/lists/MenuItem.h"

#include "surface/IFont.h"
#include "surface/ISurface.h"
#include "toolkit/IButton.h"
#include "toolkit/lists/ItemDrawing.h"
#include "toolkit/widgets/WidgetProperties.h"

namespace lists {

IFont* ElementFont(IElement* element, const char* name) {
  if (!element) return nullptr;
  int32_t type = 0;
  void* value = element->GetProperty(name, &type, true, false);
  if (!value || (type != kPropertyObject && type != kPropertyCounted && type != kPropertyCountedOwned)) return nullptr;
  return static_cast<IFont*>(static_cast<IQorObject*>(value));
}

MenuItem::~MenuItem() {
  if (m_submenu) m_submenu->Release();
}

ItemSize* MenuItem::Measure(ItemSize* out, IElement* element, bool compact) {
  *out = ItemSize{0, 0};
  IFont* font = ElementFont(element);
  if (!font) return out;
  int32_t w = font->MeasureRun(m_text.Chars(), -1);
  int32_t h = font->GetHeight(m_text.Chars(), -1);
  // The text stands between side gaps of one text height each (half a height in a bar) and 2.5
  // pixels of gap above and below.
  int32_t side = compact ? h / 2 : h;
  *out = ItemSize{w + 2 * side + 1, h + 5};
  return out;
}

namespace {

// The face colours of an entry at rest, hovered and pressed.
constexpr uint32_t kRestColour = 0xFFAAAAAA;
constexpr uint32_t kHoverColour = 0xFF222280;
constexpr uint32_t kPressColour = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kFillOperation = 15;
constexpr uint32_t kTextOperation = 0x1000F;
constexpr uint32_t kFullOpacity = 256;
constexpr uint32_t kTextAlphaOperation = 256;

uint32_t ColourProperty(IElement* element, const char* name) {
  return static_cast<uint32_t>(widgets::IntegerOr(element, name, widgets::Lookup::kUpward, 0));
}

// State 0's weights at rest, pressed and hovered; at rest when the button gave none.
FaceWeights RestWeights(const ButtonFadeState* fade) {
  if (fade && fade->weights.Count() > 0) return fade->weights[0];
  return FaceWeights{{1.0, 0.0, 0.0}};
}

}  // namespace

bool DrawElementText(IElement* element, ISurface* surface, const TStringW& text, const TRect& rect, uint32_t colour) {
  IFont* font = ElementFont(element);
  if (!font || !surface) return false;
  TRect area = rect;
  TextSize drawn{};
  font->DrawText(&drawn, surface, text.Chars(), -1, &area, 0, kTextOperation, kTextAlphaOperation, colour, kFullOpacity);
  return true;
}

bool MenuItem::Draw(const TRect* rect, ISurface* surface, const ButtonFadeState* fade, IElement* element,
                    uint32_t positionFlags, int32_t) {
  if (!rect || !surface || !element || rect->right <= rect->left || rect->bottom <= rect->top) return false;
  FaceWeights w = RestWeights(fade);
  double rest = w.face[kFaceNormal], pressed = w.face[kFacePressed], hovered = w.face[kFaceHovered];
  // The three faces mixed by their weights. Each term is opaque, yet its alpha is truncated on its
  // own, so the sum can come out at 0xFD: the background is made fully opaque, as a menu must be
  // over whatever lies below it.
  uint32_t background = BlendColors(rest, kRestColour, kBlack) + BlendColors(hovered, kHoverColour, kBlack) +
                        BlendColors(pressed, kPressColour, kBlack);
  background |= 0xFF000000;
  TRectF area{double(rect->left), double(rect->top), double(rect->right), double(rect->bottom)};
  surface->FillRect(&area, background, kFillOperation, 0, kFullOpacity, false, nullptr);

  IFont* font = ElementFont(element);
  if (m_text.IsEmpty() || !font) return true;
  int32_t h = font->GetHeight(m_text.Chars(), -1);
  // A bar's entry has half the side gap (its size was measured compact).
  int32_t side = (positionFlags & kItemHorizontal) ? h / 2 : h;
  TRect text{rect->left + side, rect->top + 2, rect->right - side, rect->bottom - 2};
  text.top += (text.bottom - text.top - h) / 2;  // centred, the bottom staying
  int32_t layout = widgets::IntegerOr(element, "font_align", widgets::Lookup::kUpward, 0);
  bool disabled = (element->QueryInfo(kInfoFlags, nullptr, 0) & kFlagDisabled) != 0;
  uint32_t colour = disabled ? ColourProperty(element, "font_color3")
                             : BlendColors(1.0 - rest, ColourProperty(element, "font_color2"),
                                           ColourProperty(element, "font_color1"));
  // A light text gets a dark shadow one pixel down and right, as dark as the text is light.
  uint32_t shadow = (ColorLuminance(colour) * 192) >> 8;
  TextSize drawn{};
  if (shadow != 0) {
    TRect moved{text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
    font->DrawText(&drawn, surface, m_text.Chars(), -1, &moved, layout, kTextOperation, kTextAlphaOperation, shadow << 24,
                   kFullOpacity);
  }
  font->DrawText(&drawn, surface, m_text.Chars(), -1, &text, layout, kTextOperation, kTextAlphaOperation, colour,
                 kFullOpacity);
  return true;
}

IMenuItem* MenuItem::InitSubMenu(const TStringW& text, IMenu* submenu, uint32_t style) {
  if (submenu) submenu->AddRef();
  if (m_submenu) m_submenu->Release();
  m_submenu = submenu;
  m_id = -1;
  m_style = style;
  m_text = text;
  m_initialised = true;
  return this;
}

IMenuItem* MenuItem::Init(const TStringW& text, int32_t id, uint32_t style) {
  m_id = id;
  m_style = style;
  m_text = text;
  m_initialised = true;
  return this;
}

void MenuItem::GetText(TStringW* out) { *out = m_text; }
void MenuItem::GetSecondText(TStringW* out) { *out = m_secondText; }

}  // namespace lists
