/*
 * Draws one text in a window and scrolls it by a chain of timed steps. Text, size and mode are
 * measured first (MeasureLocked); Scroll then asks Next for a step and sends it as a redraw event.
 * While the step runs, UpdateLook and Draw turn its elapsed time into a pixel offset; when it
 * ends, Notify calls Scroll with its kind to get the following one. m_textLock guards the text,
 * measure and offset these share, and is released before events are sent.
 */
#include "zml/widgets/ZmlTextDisplay.h"

#include "framework/foundation/NumberCasts.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/IFontManager.h"
#include "surface/ISurface.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlDrawingElement.h"
#include "zml/markup/ZmlValues.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace {

using Text = TString<unsigned short>;
using namespace text_scroll;

// How long after a resize the scrolling starts again from its beginning.
constexpr uint32_t kRestartAfterResize = 500;
// The text's blend: every channel over the surface, the alpha scaled by the opacity.
constexpr uint32_t kTextPixelFlags = 0x1000F;
constexpr uint32_t kTextAlphaFlags = 0x1100;

int SetTextMethod(ScriptCallContext* context) {
  Text text;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &text) < 0) return kScriptBadArguments;
  // The context is the ZmlTextDisplay pointer Build stored as an integer, so it has to be cast
  // back to that same type.
  reinterpret_cast<ZmlTextDisplay*>(context->context)->SetText(text);
  return kOk;
}

int32_t IntAttribute(IXmlElement* element, const char* name, int32_t fallback) {
  const Text text = ZmlAttributeText(element, name);
  int32_t value = fallback;
  return !text.IsEmpty() && ReadTextLong(text, &value) > 0 ? value : fallback;
}

}  // namespace

ZmlTextDisplay::ZmlTextDisplay(IQorObject* outer) : ZmlWindow(outer), m_face(this) {}

int ZmlTextDisplay::Build() {
  const int rc = ZmlWindow::Build();
  if (rc != kOk || !Script()) return rc;
  if (auto* container = static_cast<IScriptContainer*>(Script()->QueryScriptInterface(IID_ScriptContainer)))
    container->RegisterMethod(Text(W(u"SetText")), Text(W(u"/zml/help/textdisplay/SetText")), true, &SetTextMethod,
                              Script(), reinterpret_cast<intptr_t>(this), 0);
  Script()->AddClassName(Text(W(u"ZML_TextDisplay")));
  return kOk;
}

void* ZmlTextDisplay::GetInterface(const Guid& iid) {
  // The text interface is answered by the member m_face, not by a base of this class, so the
  // pointer lives as long as this window.
  if (iid == IID_TextDisplay) return static_cast<ITextDisplay*>(&m_face);
  return ZmlWindow::GetInterface(iid);
}

// Only stores settings; measuring and the start of the scrolling follow from the attach notice or
// a new text. Speed, pause, whitespace and colour return to their defaults when their attribute is
// absent, whereas mode, layout and edges keep what they had.
void ZmlTextDisplay::Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) {
  ParseOptions options;
  if (interfaceDefinition) interfaceDefinition->GetParseOptions(options);
  LockGuard guard(m_textLock);
  // Set before the test for a definition, so a display configured without one still has a font to
  // draw with.
  m_font = options.defaultFont;
  if (!definition) return;
  AddDockPoints(definition);
  BindScripts(definition);
  IXmlElement* element = definition->GetPropertyElement();
  if (!element) return;
  m_text = ZmlAttributeText(element, "text");
  const Text mode = ZmlAttributeText(element, "scroll_mode");
  int32_t parsed = 0;
  if (!mode.IsEmpty() && interfaceDefinition && interfaceDefinition->ParseScrollMode(mode.Chars(), &parsed) >= 0)
    m_mode = static_cast<uint32_t>(parsed);
  m_speed = IntAttribute(element, "scroll_speed", 10);
  m_pause = IntAttribute(element, "pause_delay", 0);
  const Text layout = ZmlAttributeText(element, "font_justification");
  if (!layout.IsEmpty()) ZmlParseTextLayout(layout.Chars(), &m_layout);
  m_colour = ZmlReadColorAttribute(element, "font_color", interfaceDefinition, nullptr);
  // Without the attribute the text is opaque black, whatever the reader above returned.
  if (ZmlAttributeText(element, "font_color").IsEmpty()) m_colour = 0xFF000000u;
  const Text style = ZmlAttributeText(element, "font_style");
  // A failed lookup may have touched m_font, so the default is put back explicitly.
  if (!style.IsEmpty() && interfaceDefinition &&
      interfaceDefinition->GetFont(style.Chars(), &options.defaultFont, &m_font) < 0)
    m_font = options.defaultFont;
  const Text edges = ZmlAttributeText(element, "edge_offset_rect");
  TRectF r{0, 0, 0, 0};
  if (!edges.IsEmpty() && interfaceDefinition && interfaceDefinition->FindRect(edges.Chars(), &r) >= 0)
    m_edges =
        TRect{TruncateToInt32(r.left), TruncateToInt32(r.top), TruncateToInt32(r.right), TruncateToInt32(r.bottom)};
  m_whitespace = IntAttribute(element, "whitespace", 0);
}

// The edges are added on all four sides, so an inset needs negative right and bottom values: a
// content of 200 by 30 with edges 5, 2, -5, -2 gives 5, 2 to 195, 28.
TRect ZmlTextDisplay::TextRect() {
  TPoint size{0, 0};
  QueryInfo(kInfoContentSize, &size, sizeof(size));
  return TRect{m_edges.left, m_edges.top, size.x + m_edges.right, size.y + m_edges.bottom};
}

// The visible length along the direction of scrolling: the height for vertical modes, the width
// otherwise.
int32_t ZmlTextDisplay::Room(const TRect& r) const {
  return (m_mode & kDirectionMask) == kVertical ? r.bottom - r.top : r.right - r.left;
}

// Null when there is no font manager or it has no such font; both callers test for that.
QorPtr<IFont> ZmlTextDisplay::Font() {
  QorPtr<IFontManager> fonts = markup_services::FontManager();
  IFont* font = nullptr;
  if (!fonts || !fonts->GetFont(&m_font, &font)) return QorPtr<IFont>();
  return QorPtr<IFont>(font);
}

// The caller holds m_textLock. Vertical text is measured as the height it takes when wrapped to
// the width, sideways text as the length of one unbroken run. Without font, direction or text the
// measure is zero and doesn't scroll.
void ZmlTextDisplay::MeasureLocked() {
  const TRect r = TextRect();
  QorPtr<IFont> font = Font();
  const uint32_t direction = m_mode & kDirectionMask;
  if (!font || direction == 0 || m_text.IsEmpty()) {
    m_measure = Measure{0, false};
    return;
  }
  const int32_t length = direction == kVertical ? font->MeasureHeight(r.right - r.left, m_text.Chars(), m_text.Length())
                                                : font->MeasureRun(m_text.Chars(), m_text.Length());
  m_measure = Extent(m_mode, length, Room(r), m_whitespace);
}

// A request of 0 starts from the beginning; any other value is the kind of the step that has just
// ended. Requests still waiting are cancelled first, so two chains never run side by side. The
// measure must be up to date before the call.
void ZmlTextDisplay::Scroll(int32_t request, uint32_t delay) {
  const TRect r = TextRect();
  CancelEvent(kEventInvalidate, 0, -1, nullptr, kCancelSameSource | kCancelWaiting, nullptr, 0);
  CancelEvent(kEventRedrawStep, 0, -1, nullptr, kCancelSameSource | kCancelWaiting, nullptr, 0);
  Step step{kNone, 0};
  {
    LockGuard guard(m_textLock);
    if (request == 0) {
      // Raised here at a start, so Next and the later offset calculations work with the same
      // speed.
      if (m_speed == 0) m_speed = 1;
      m_offset = 0;
    }
    step = Next(request, m_mode, m_speed, m_measure, Room(r));
  }
  if (step.kind != kNone) {
    StepData data{step.kind, nullptr};
    // Sent after the lock is released, since UpdateLook and Draw take it too. The pause is added
    // to the delay: a resize with a pause of 200 waits 500 + 200.
    HandleEvent(kEventRedrawStep, delay + static_cast<uint32_t>(m_pause), step.duration, &data, nullptr, 0, 0);
  }
  // A start also asks for a plain redraw, so new text appears at once even when it waits or
  // doesn't scroll.
  if (request == 0) {
    StepData redraw{kRedraw, nullptr};
    HandleEvent(kEventInvalidate, 0, 0, &redraw, nullptr, kCancelSameSourceAndData, 0);
  }
}

void ZmlTextDisplay::SetText(const TString<unsigned short>& text) {
  {
    LockGuard guard(m_textLock);
    // Setting the same text again leaves a running scroll undisturbed.
    if (text == m_text) return;
    m_text = text;
    MeasureLocked();
  }
  Scroll(0, 0);
}

// While a window is being dragged to size, each new size cancels the start still waiting from the
// one before, so scrolling resumes only once the size has settled.
void ZmlTextDisplay::Resized(const TPoint& size, bool always) {
  bool resized;
  {
    LockGuard guard(m_textLock);
    resized = always || size.x != m_size.x || size.y != m_size.y;
    m_size = size;
    if (resized) MeasureLocked();
  }
  if (resized) Scroll(0, kRestartAfterResize);
}

int32_t ZmlTextDisplay::Notify(int32_t code, intptr_t value) {
  if (code == kNotifyGeometry && value) {
    const auto* geometry = reinterpret_cast<const ElementGeometry*>(value);
    Resized(TPoint{geometry->width, geometry->height}, false);
  }
  // The size the display is attached with counts as its first: the window ends every request an
  // element made before its attach, so a start made for an earlier size notice never ran, and a
  // display whose text came from its skin would never scroll.
  if (code == kNotifyAttached) {
    TPoint size{0, 0};
    QueryInfo(kInfoSize, &size, sizeof(size));
    Resized(size, true);
  }
  if (code == kNotifyValueEnded && value) {
    const auto* end = reinterpret_cast<const RequestEnd*>(value);
    const auto kind = static_cast<int32_t>(end->data);
    // Keeps the chain going. A stopped step is left out, or the cancelling in Scroll could itself
    // set off a new step; the plain redraw has no successor, and steps of other elements are
    // ignored.
    if (!end->stopped && kind != kRedraw && end->userData == reinterpret_cast<intptr_t>(static_cast<IElement*>(this)))
      Scroll(kind, 0);
  }
  return ZmlWindow::Notify(code, value);
}

// Picks this element's step by kind in the order listed, and among several of one kind the latest
// in the array.
const StepRecord* ZmlTextDisplay::RunningStep(const DrawContext* context) {
  if (!context || !context->steps) return nullptr;
  const auto self = reinterpret_cast<intptr_t>(static_cast<IElement*>(this));
  for (int32_t kind : {kRedraw, kForward, kBackward, kBand})
    for (int32_t i = context->stepCount - 1; i >= 0; --i)
      if (context->steps[i].userData == self && context->steps[i].value == kind) return &context->steps[i];
  return nullptr;
}

bool ZmlTextDisplay::UpdateLook(intptr_t value, void* state) {
  const auto* step = static_cast<const StepRecord*>(state);
  if (!step || step->userData != reinterpret_cast<intptr_t>(static_cast<IElement*>(this))) return true;
  LockGuard guard(m_textLock);
  // Compares with the offset Draw last used, so a slow step that hasn't moved by a whole pixel
  // answers false.
  return Offset(static_cast<int32_t>(value), step->elapsed, step->duration, m_speed, m_measure.extent) != m_offset;
}

bool ZmlTextDisplay::Draw(ISurface* target, const DrawContext* context) {
  ZmlWindow::Draw(target, context);
  LockGuard guard(m_textLock);
  QorPtr<IFont> font = m_text.IsEmpty() ? QorPtr<IFont>() : Font();
  if (!font || !target) return true;
  TRect r = TextRect();
  const StepRecord* step = RunningStep(context);
  // Stored for UpdateLook to compare with. Without a running step the text stands at its
  // beginning.
  m_offset =
      step ? Offset(static_cast<int32_t>(step->value), step->elapsed, step->duration, m_speed, m_measure.extent) : 0;
  const int32_t d = (m_mode & kReverse) ? -1 : 1;
  const bool vertical = (m_mode & kDirectionMask) == kVertical;
  if (vertical) {
    // With a top of 2, an offset of 30 and an extent of 80 the text starts at -28, or at 32 in
    // reverse. The extra 1000 leaves ample room below, so the rectangle's bottom doesn't cut the
    // text; the clip does.
    r.top -= d * m_offset;
    r.bottom = r.top + m_measure.extent + 1000;
  } else {
    r.left -= d * m_offset;
  }
  const auto flags = static_cast<uint32_t>(QueryInfo(kInfoFlags, nullptr, 0));
  const auto opacity = static_cast<uint32_t>(((flags & kFlagDisabled) ? 0.5 : 1.0) * 256);
  // Taken afresh because r has been moved by the offset; the clip has to stay in place while the
  // text slides through it.
  const TRect clip = TextRect();
  target->PushClipRect(&clip, 3, true);
  // A line scrolled sideways was measured as one run: laid out in the room it would break at its
  // spaces, and words would come in only as the rectangle widens to the left.
  const int32_t layout =
      static_cast<int32_t>(m_layout) | (!vertical && m_measure.mustScroll ? int32_t{kTextSingleLine} : 0);
  TextSize size{0, 0};
  font->DrawText(&size, target, m_text.Chars(), m_text.Length(), &r, layout, kTextPixelFlags, kTextAlphaFlags,
                 m_colour, opacity);
  if (step && step->value == kBand) {
    TRect second = r;
    if (vertical) {
      // The second copy follows one extent behind, so the band has no gap at its seam. Sideways,
      // with r.left at -25 and an extent of 150, it starts at 125; in reverse it lies on the other
      // side.
      second.top = r.top + d * m_measure.extent;
      second.bottom = second.top + m_measure.extent + 1000;
    } else {
      second.left = r.left + d * m_measure.extent;
    }
    // With an extent of 0 both copies would fall on the same spot and blend twice, making the text
    // look heavier.
    if (second.left != r.left || second.top != r.top)
      font->DrawText(&size, target, m_text.Chars(), m_text.Length(), &second, layout, kTextPixelFlags,
                     kTextAlphaFlags, m_colour, opacity);
  }
  target->PopClip(1);
  return true;
}
