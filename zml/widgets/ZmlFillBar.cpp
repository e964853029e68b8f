/*
 * Turns a skin's window definition into a bar geometry and up to three images, then places, draws
 * and reports a position that the button element below the window keeps. Configure has to fill
 * m_geometry and the images first: GetTrackRect, GetHandlePoint, ShouldRedraw and DrawSlider
 * combine that one geometry with the window's current content size, so pointer mapping and drawing
 * follow the same bar. Position changes arrive as notifications, which Notify turns into script
 * events whose result becomes the answer. The position getters and setters go to the lower element
 * and fall back to zero or false without one.
 */
#include "zml/widgets/ZmlFillBar.h"

#include <utility>

#include "framework/foundation/NumberCasts.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/TextCompare.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/ISurface.h"
#include "zml/widgets/ZmlElementProperties.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/markup/ZmlValues.h"
#include "zml/markup/ZmlDrawingElement.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"
#include "zml/widgets/ZmlButton.h"
#include "zml/widgets/ZmlPositionMethods.h"
#include "zml/widgets/ZmlScriptValues.h"
#include "zml/widgets/ZmlWindowMethods.h"

namespace {

using Text = TString<unsigned short>;

// The image states of the three button faces: normal, pressed (hit), hovered.
constexpr uint32_t kFaceStates[3] = {1, 4, 2};

// A rectangle attribute; false when it is absent or does not parse.
bool ReadRect(IXmlElement* element, const char* name, IZmlInterfaceDefinition* interfaceDefinition, TRectF* out) {
  const Text text = ZmlAttributeText(element, name);
  return !text.IsEmpty() && interfaceDefinition && interfaceDefinition->FindRect(text.Chars(), out) >= 0;
}

TRect Truncated(const TRectF& r) {
  return TRect{TruncateToInt32(r.left), TruncateToInt32(r.top), TruncateToInt32(r.right), TruncateToInt32(r.bottom)};
}

// The image of that name: the window's own style of the name, else the interface's style that
// the attribute names; null when neither exists (counted).
IZmlImageStyle* FindImage(IZmlWindowDefinition* definition, IXmlElement* element,
                          IZmlInterfaceDefinition* interfaceDefinition, const char* name) {
  // The window's own style wins over the one the attribute names. The reference found passes to
  // the caller, which must release it or hand it to Replace.
  IZmlImageStyle* found = nullptr;
  if (definition->FindImageStyle(Text(TString<char>(name)).Chars(), &found) && found) return found;
  const Text styleName = element ? ZmlAttributeText(element, name) : Text();
  if (styleName.IsEmpty() || !interfaceDefinition) return nullptr;
  found = nullptr;
  if (interfaceDefinition->FindImageStyle(styleName.Chars(), &found) < 0) return nullptr;
  return found;
}

// Takes over the caller's reference and releases the one held before. A null leaves the held image
// in place, so configuring again without a style of that name keeps the earlier image.
void Replace(IZmlImageStyle*& held, IZmlImageStyle* found) {
  if (!found) return;
  if (held) held->Release();
  held = found;
}

// Lays the image out over into but lets only clip show, so a bar image can be uncovered rather
// than squeezed as the position moves. An empty clip returns false without drawing; this also
// skips the handle when the layout has none, its rectangle then being all zeros.
bool DrawImage(IZmlImageStyle* image, ISurface* target, const TRect& clip, const TRect& into, uint32_t states,
               const ZmlDrawState& state) {
  if (!image || clip.left >= clip.right || clip.top >= clip.bottom) return false;
  target->PushClipRect(&clip, 3, true);
  const bool drew = image->Draw(&into, target, states, &state, 1.0f);
  // Pairs with the push above; without it, later drawing on the target would stay clipped.
  target->PopClip(1);
  return drew;
}

}  // namespace

ZmlFillBar::ZmlFillBar(IQorObject* outer)
    : ZmlButtonKindOf<IPositionButton>(&IID_PositionButton, IID_PositionButton, outer) {}

ZmlFillBar::~ZmlFillBar() { ReleaseImages(); }

void ZmlFillBar::ReleaseImages() {
  for (IZmlImageStyle** image : {&m_empty, &m_filled, &m_handle}) {
    if (*image) (*image)->Release();
    *image = nullptr;
  }
}

int ZmlFillBar::Build() {
  const int rc = ZmlWindowOf<ButtonBaseOf<IPositionButton>>::Build(u"ZML_Fillbar");
  // Without a script container this returns kOk with no methods registered, so Notify and
  // PointerInput test Script() themselves.
  if (rc != kOk || !Script()) return rc;
  Script()->SetReadOnly(false);
  zml_button_methods::RegisterHover(Script(), this);
  zml_window_methods::Register(this);
  zml_position_methods::Register<IPositionButton>(Script(), this, u"/zml/help/slider/", true);
  return kOk;
}

void ZmlFillBar::Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) {
  // Back to the defaults first, so attributes missing from this definition do not keep values from
  // an earlier one. A null definition stops right after this, with the bar filling the window.
  m_geometry = FillBarGeometry{};
  m_drawFillRelative = false;
  if (!definition) return;
  AddDockPoints(definition);
  BindScripts(definition);
  IXmlElement* element = definition->GetPropertyElement();
  if (element) {
    const Text orientation = ZmlAttributeText(element, "orientation");
    SetProperty("orientation", const_cast<unsigned short*>(orientation.Chars()), kPropertyText);
    // Read back from the property just set, ignoring case. Other texts, and an absent attribute,
    // leave the bar horizontal.
    m_geometry.vertical = zml_properties::TextIs(this, "orientation", "vertical") ||
                          zml_properties::TextIs(this, "orientation", "top_to_bottom") ||
                          zml_properties::TextIs(this, "orientation", "bottom_to_top");
    // Only "true" in any case gives 1 here, while draw_fill_relative below goes through Allows:
    // "1" switches that one on but leaves "relative" at 0.
    zml_properties::SetInteger(this, "relative",
                        CompareTextWithA(ZmlAttributeText(element, "relative"), "true", TextCase::Ignore) == 0);
    TRectF r{0, 0, 0, 0};
    const bool hasBarOffset = ReadRect(element, "bar_offset_rect", interfaceDefinition, &r);
    if (hasBarOffset) {
      m_geometry.barOffset = Truncated(r);
      // An offset alone gives the bar fixed pixel edges: 10,5,110,25 is a 100 by 20 bar in a
      // window of any size. bar_align_rect must be read after this, or its fractions would be
      // wiped.
      m_geometry.barAlign = TRectF{0, 0, 0, 0};
    }
    if (ReadRect(element, "bar_align_rect", interfaceDefinition, &r)) m_geometry.barAlign = r;
    if (ReadRect(element, "fill_offset_rect", interfaceDefinition, &r)) m_geometry.fillOffset = Truncated(r);
    if (ReadRect(element, "empty_offset_rect", interfaceDefinition, &r)) m_geometry.emptyOffset = Truncated(r);
    if (ReadRect(element, "outer_handle_offset_rect", interfaceDefinition, &r))
      m_geometry.outerHandleOffset = Truncated(r);
    if (ReadRect(element, "outer_handle_align_rect", interfaceDefinition, &r)) m_geometry.outerHandleAlign = r;
    // The inner handle starts as a copy of the outer one, so a skin may give only the outer
    // rectangles. The copy has to stand after the outer attributes and before the inner ones.
    m_geometry.innerHandleOffset = m_geometry.outerHandleOffset;
    m_geometry.innerHandleAlign = m_geometry.outerHandleAlign;
    if (ReadRect(element, "inner_handle_offset_rect", interfaceDefinition, &r))
      m_geometry.innerHandleOffset = Truncated(r);
    if (ReadRect(element, "inner_handle_align_rect", interfaceDefinition, &r)) m_geometry.innerHandleAlign = r;
    m_drawFillRelative = Allows(ZmlAttributeText(element, "draw_fill_relative"));
  }
  Replace(m_empty, FindImage(definition, element, interfaceDefinition, "barempty"));
  Replace(m_filled, FindImage(definition, element, interfaceDefinition, "barfilled"));
  Replace(m_handle, FindImage(definition, element, interfaceDefinition, "handle"));
  // Follows the image held after Replace, and it decides whether the layout reserves room for a
  // handle at the ends of the bar.
  m_geometry.hasHandle = m_handle != nullptr;
}

// An empty result refuses, as do "0" and "FALSE"; other text such as "1" or "no" allows.
bool ZmlFillBar::Allows(const Text& result) {
  return !result.IsEmpty() && CompareTextWithA(result, "0", TextCase::Ignore) != 0 &&
         CompareTextWithA(result, "false", TextCase::Ignore) != 0;
}

// Starts from zero, so a query that writes nothing yields a 0 by 0 window.
TPoint ZmlFillBar::Size() {
  TPoint size{0, 0};
  QueryInfo(kInfoContentSize, &size, sizeof size);
  return size;
}

int32_t ZmlFillBar::PositionEvent(const char* name, IScriptObject* params) {
  Text result;
  bool found = false;
  RunEventScript(name, params ? CallerWith(params).Get() : nullptr, &result, &found);
  // With no script for the event the change goes ahead (1). A script that exists but returns
  // nothing leaves the result empty and so answers 0.
  return !found || Allows(result) ? 1 : 0;
}

int32_t ZmlFillBar::Notify(int32_t code, intptr_t value) {
  using Base = ZmlWindowOf<ButtonBaseOf<IPositionButton>>;
  if (code == kNotifyValueProposed || code == kNotifyValueChanged || code == kNotifyValueFinal) {
    // Without scripts the base answers the three position notifications; with them, the event's
    // answer is returned and the base does not see the notification.
    if (!Script()) return Base::Notify(code, value);
    if (code == kNotifyValueProposed) return PositionEvent("OnQueryPosChange", nullptr);
    if (code == kNotifyValueFinal) return PositionEvent("OnPosFinalized", nullptr);
    // The integer comes from the notification, the real position from the lower element at this
    // moment.
    QorPtr<IScriptObject> position =
        zml_values::NamedTexts({{u"int", zml_values::Format("%d", static_cast<int32_t>(value))},
                                {u"real", zml_values::Format("%g", GetPosition())}});
    QorPtr<IScriptObject> params = zml_values::Objects({position.Get()});
    return PositionEvent("OnPosChange", params.Get());
  }
  if (code == kNotifyAttached) ApplyButtonAttributes(false);
  return Base::Notify(code, value);
}

int32_t ZmlFillBar::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  // Runs before the base handles the move, so the script hears of the position under the pointer
  // before any drag acts on it. The script's result is not used.
  if (code == kPointerMove && point && Script()) {
    QorPtr<IScriptObject> position =
        zml_values::NamedTexts({{u"int", zml_values::Format("%d", ValueFromPoint(point))},
                                {u"real", zml_values::Format("%g", PositionFromPoint(point))}});
    QorPtr<IScriptObject> params = zml_values::Objects({position.Get()});
    RunEventScript("OnHoverPosChange", CallerWith(params.Get()).Get());
  }
  return ZmlWindowOf<ButtonBaseOf<IPositionButton>>::PointerInput(code, point, mode, value);
}

int32_t ZmlFillBar::GetValue() {
  IPositionButton* s = Slider();
  return s ? s->GetValue() : 0;
}
bool ZmlFillBar::SetPosition(double position) {
  IPositionButton* s = Slider();
  return s && s->SetPosition(position);
}
bool ZmlFillBar::SetValue(int32_t value) {
  IPositionButton* s = Slider();
  return s && s->SetValue(value);
}
double ZmlFillBar::GetPosition() {
  IPositionButton* s = Slider();
  return s ? s->GetPosition() : 0.0;
}
bool ZmlFillBar::IsDragging() {
  IPositionButton* s = Slider();
  return s && s->IsDragging();
}
// Without a lower element the origin is written, so out holds a point either way.
TPoint* ZmlFillBar::GetPressPoint(TPoint* out) {
  IPositionButton* s = Slider();
  if (s) return s->GetPressPoint(out);
  *out = TPoint{0, 0};
  return out;
}
int32_t ZmlFillBar::ValueFromPoint(const TPoint* point) {
  IPositionButton* s = Slider();
  return s ? s->ValueFromPoint(point) : 0;
}
double ZmlFillBar::PositionFromPoint(const TPoint* point) {
  IPositionButton* s = Slider();
  return s ? s->PositionFromPoint(point) : 0.0;
}

TRect* ZmlFillBar::GetTrackRect(TRect* out) {
  const TPoint size = Size();
  *out = m_geometry.Track(size.x, size.y);
  return out;
}

// Ignores the integer values: two positions that fall on the same pixel of the bar need no redraw.
bool ZmlFillBar::ShouldRedraw(int32_t, double oldPosition, int32_t, double newPosition) {
  const TPoint size = Size();
  return m_geometry.MovesDrawing(size.x, size.y, oldPosition, newPosition);
}

bool ZmlFillBar::GetHandlePoint(TPoint* out, const TPoint*, double position, bool, bool reversed, bool) {
  const TPoint size = Size();
  const FillBarLayout layout = m_geometry.Layout(size.x, size.y, position);
  *out = TPoint{TruncateToInt32(layout.handleX), TruncateToInt32(layout.handleY)};
  // Mirrors both coordinates across the window's size, not the bar's: in a window 200 wide, 50
  // becomes 150.
  if (reversed) *out = TPoint{TruncateToInt32(size.x - layout.handleX), TruncateToInt32(size.y - layout.handleY)};
  return true;
}

bool ZmlFillBar::DrawSlider(ISurface* target, const SliderDrawState* state) {
  if (!target || !state) return false;
  const ButtonFadeState* fade = state->fade;
  // Points into the fade's own array without copying, so it is good only while that state lives.
  // With no weights DrawLook gets null instead.
  const ZmlStateWeights weights{fade ? &fade->weights.Items()->face[0] : nullptr, fade ? fade->weights.Count() : 0};
  bool drew = DrawLook(target, ContentRect(), fade && fade->weights.Count() ? &weights : nullptr);
  const TPoint size = Size();
  const FillBarLayout layout = m_geometry.Layout(size.x, size.y, state->position);
  TRect first = layout.first, second = layout.second;
  // These two grow from the start of the bar: its filled image comes first. Compared without
  // regard to case, as the position button reads the orientation when it maps the pointer.
  if (zml_properties::TextIs(this, "orientation", "bottom_to_top") || zml_properties::TextIs(this, "orientation", "left_to_right"))
    std::swap(first, second);
  // The face weights of the button's current state: normal, pressed, hovered.
  const int32_t at = fade && fade->state >= 0 && fade->state < fade->weights.Count() ? fade->state : 0;
  // A state outside the weights falls back to the first entry. With no weights at all face is
  // null, and the loop below draws the normal face alone at full weight.
  const double* face = fade && fade->weights.Count() ? &fade->weights.Items()[at].face[0] : nullptr;
  ZmlDrawState look = DrawState();
  bool any = false;
  for (int n = 0; n < 3; ++n) {
    const double weight = face ? face[n] : (n == 0 ? 1.0 : 0.0);
    if (weight <= 0.0) continue;
    // While the faces fade, each face's images are drawn at its weight.
    ZmlDrawState faded = look;
    // With opacity and level at 1, weights 0.75, 0 and 0.25 draw the normal images at 0.75, skip
    // the pressed ones and draw the hovered ones at 0.25.
    faded.opacity = static_cast<float>(look.opacity * Level() * weight);
    const uint32_t states = kFaceStates[n];
    // DrawImage stands left of the || so that it runs even when something has already been drawn.
    // With m_drawFillRelative the image is laid out in its own part, so on a 200 pixel bar it may
    // get 50 pixels; otherwise it spans the bar and is cut off at the position.
    any = DrawImage(m_empty, target, first, m_drawFillRelative ? first : layout.bar, states, faded) || any;
    any = DrawImage(m_filled, target, second, m_drawFillRelative ? second : layout.bar, states, faded) || any;
    // Drawn last, so that the handle lies over both bar images.
    any = DrawImage(m_handle, target, layout.handle, layout.handle, states, faded) || any;
  }
  return drew || any;
}
