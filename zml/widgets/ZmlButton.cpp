/*
 * Implements the markup's push button and, built on it, the dialog check box, as layers over the
 * toolkit's button. Build attaches the script methods, then Configure reads the window definition
 * into members and passes state count, fade time and flags to the toolkit's button. Pointer input
 * goes to the scripts first and then to the toolkit; drawing goes from the state images over the
 * face below to the caption. The caption's text and font are shared between configuring, scripts
 * and drawing and are guarded by m_textLock, while the hover and toggle flags live as properties
 * on the element itself.
 */
#include "zml/widgets/ZmlButton.h"

#include <cmath>

#include "framework/foundation/NumberCasts.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/IFontManager.h"
#include "surface/ISurface.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlDrawingElement.h"
#include "zml/markup/ZmlValues.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"
#include "zml/widgets/ZmlScriptValues.h"
#include "zml/widgets/ZmlWidgetTexts.h"
#include "zml/widgets/ZmlWindowMethods.h"

namespace {

using Text = TString<unsigned short>;

constexpr char kHoverProperty[] = "button_hover";
constexpr char kToggleProperty[] = "button_toggle";
// The caption's blend: every channel over the surface, the alpha scaled by the opacity.
constexpr uint32_t kTextPixelFlags = 0x1000F;
constexpr uint32_t kTextAlphaFlags = 0x1100;
// The states scripts may set.
constexpr uint32_t kHighestScriptState = 3;

// The context is a bare integer, so this cast is right only for methods registered with the
// ZmlButton pointer; those registered with onElement must use ElementOf.
ZmlButton* ButtonOf(const ScriptCallContext* context) { return reinterpret_cast<ZmlButton*>(context->context); }

IButton* ButtonFace(ZmlButton* button) { return static_cast<IButton*>(button); }

// The button's own flag properties, integers as the toolkit's button reads them.
bool FlagOf(IElement* element, const char* name) {
  // The integer is carried in the pointer value itself, so non-null means a number other than 0. A
  // missing property or one of another type reads as off.
  int32_t type = 0;
  void* value = element->GetProperty(name, &type, false, false);
  return type == kPropertyInteger && value != nullptr;
}

// Counterpart of FlagOf: 1 is stored as a non-null pointer value and 0 as null, with nothing
// allocated or to be freed.
void SetFlag(IElement* element, const char* name, bool on) {
  element->SetProperty(name, reinterpret_cast<void*>(intptr_t{on ? 1 : 0}), kPropertyInteger);
}

int SetTextMethod(ScriptCallContext* context) {
  Text text;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &text) < 0) return kScriptBadArguments;
  ButtonOf(context)->SetText(text);
  return kOk;
}

int SetButtonStateMethod(ScriptCallContext* context) {
  uint32_t state = 0;
  // Stays true unless unpacking overwrites it.
  bool animate = true;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Ub"), &state, &animate) < 0) return kScriptBadArguments;
  // The value is unsigned, so one comparison is enough: 0 to 3 pass, 4 is reported. The return
  // code then says that the script has already been told, unlike kScriptBadArguments.
  if (state > kHighestScriptState) {
    ReportScriptError(context, Text(TString<char>(zml_texts::kInvalidButtonState)));
    return kScriptReported;
  }
  ButtonFace(ButtonOf(context))->SetState(static_cast<int32_t>(state), animate);
  return kOk;
}

int GetButtonStateMethod(ScriptCallContext* context) {
  zml_values::SetResult(context, zml_values::Format("%d", ButtonFace(ButtonOf(context))->GetState()));
  return kOk;
}

// GetToggle and GetHover by the property named in the selector (0 toggle, 1 hover).
const char* FlagProperty(int32_t selector) { return selector ? kHoverProperty : kToggleProperty; }

// The flag methods reach the element itself, so that other button kinds share them.
IElement* ElementOf(const ScriptCallContext* context) { return reinterpret_cast<IElement*>(context->context); }

// One callback serves GetToggle and GetHover; the selector given at registration picks the
// property. Scripts receive the text 1 or 0.
int GetFlagMethod(ScriptCallContext* context) {
  zml_values::SetResult(context, FlagOf(ElementOf(context), FlagProperty(context->selector)) ? "1" : "0");
  return kOk;
}

int SetFlagMethod(ScriptCallContext* context) {
  bool on = false;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("B"), &on) < 0) return kScriptBadArguments;
  SetFlag(ElementOf(context), FlagProperty(context->selector), on);
  return kOk;
}

// One row of a registration table. The callback and onElement must agree: a callback that uses
// ButtonOf needs false, one that uses ElementOf needs true, because the context loses its type on
// the way.
struct ButtonMethod {
  const char16_t* name;
  const char16_t* help;
  bool helpIsKey;
  ScriptMethodCallback callback;
  int32_t selector;
  // The context is the element (the flag methods) rather than the markup button.
  bool onElement;
};

const ButtonMethod kButtonMethods[] = {
    {u"SetButtonState", u"/zml/help/button/SetState", true, &SetButtonStateMethod, 0, false},
    {u"GetButtonState", u"/zml/help/button/GetState", true, &GetButtonStateMethod, 0, false},
    {u"GetToggle", u"/zml/help/button/GetToggle", true, &GetFlagMethod, 0, true},
    {u"SetToggle", u"/zml/help/button/SetToggle", true, &SetFlagMethod, 0, true},
};
// Kept apart from the button's table because RegisterHover also offers these two for elements that
// are no ZmlButton; every row must therefore have onElement set.
const ButtonMethod kHoverMethods[] = {
    {u"GetHover", u"/zml/help/button/GetHover", false, &GetFlagMethod, 1, true},
    {u"SetHover", u"/zml/help/button/SetHover", false, &SetFlagMethod, 1, true},
};

// Converts the pointer of exactly the type the callback casts back to, since the two bases of one
// object may have different addresses. A script object without the container interface gets no
// method, and no error is raised.
void RegisterOne(IScriptObject* script, ZmlButton* button, IElement* element, const ButtonMethod& m) {
  const intptr_t context = m.onElement ? reinterpret_cast<intptr_t>(element) : reinterpret_cast<intptr_t>(button);
  if (auto* container = static_cast<IScriptContainer*>(script->QueryScriptInterface(IID_ScriptContainer)))
    container->RegisterMethod(Text(W(m.name)), Text(W(m.help)), m.helpIsKey, m.callback, script, context,
                              m.selector);
}

// The attribute holds the name of a rectangle in the interface, not its numbers. A missing
// attribute, no interface or an unknown name gives zeros, built anew so that nothing a failed
// lookup left in r gets out.
TRectF RectAttribute(IXmlElement* element, const char* name, IZmlInterfaceDefinition* interfaceDefinition) {
  TRectF r{0, 0, 0, 0};
  const Text text = ZmlAttributeText(element, name);
  if (text.IsEmpty() || !interfaceDefinition || interfaceDefinition->FindRect(text.Chars(), &r) < 0)
    return TRectF{0, 0, 0, 0};
  return r;
}

}  // namespace

// The null button is fine here: both rows take the element as their context.
void zml_button_methods::RegisterHover(IScriptObject* script, IElement* element) {
  for (const ButtonMethod& m : kHoverMethods) RegisterOne(script, nullptr, element, m);
}

// An outer object means this button is part of another's host; Build reads the flag to decide who
// owns the script method SetText.
ZmlButton::ZmlButton(IQorObject* outer) : ZmlWindowOf<ButtonBase>(outer), m_standAlone(outer == nullptr) {}

int ZmlButton::Build() {
  const int rc = ZmlWindowOf<ButtonBase>::Build(u"ZML_Button");
  // No script object is not an error: the base's result, kOk, is returned and the button simply
  // has no script methods.
  if (rc != kOk || !Script()) return rc;
  Script()->SetReadOnly(false);
  // A button built into another's host leaves the caption to its host.
  if (m_standAlone)
    RegisterOne(Script(), this, this,
                ButtonMethod{u"SetText", u"/zml/help/button/SetText", true, &SetTextMethod, 0, false});
  zml_window_methods::Register(this);
  for (const ButtonMethod& m : kButtonMethods) RegisterOne(Script(), this, this, m);
  zml_button_methods::RegisterHover(Script(), this);
  return kOk;
}

// Called with m_textLock held, as it writes the caption's members. An attribute that is missing
// keeps the value set before, which lets a derived constructor choose defaults; the text is the
// exception and becomes empty.
void ZmlButton::ReadCommon(IXmlElement* element, IZmlInterfaceDefinition* interfaceDefinition) {
  ParseOptions options;
  if (interfaceDefinition) interfaceDefinition->GetParseOptions(options);
  const Text delay = ZmlAttributeText(element, "default_delay");
  uint32_t value = 0;
  // Text that does not start as a number leaves the delay unchanged.
  if (!delay.IsEmpty() && ReadTextUnsigned(delay, &value) > 0) m_delay = value;
  const Text hover = ZmlAttributeText(element, "hover");
  // Once the attribute is there, anything but "true" in whatever case switches hovering off, "1"
  // included.
  if (!hover.IsEmpty()) m_hover = CompareTextWithA(hover, "true", TextCase::Ignore) == 0;
  m_text = ZmlAttributeText(element, "text");
  const Text layout = ZmlAttributeText(element, "font_justification");
  if (!layout.IsEmpty()) ZmlParseTextLayout(layout.Chars(), &m_layout);
  if (!ZmlAttributeText(element, "font_color").IsEmpty())
    m_colour = ZmlReadColorAttribute(element, "font_color", interfaceDefinition, nullptr);
  const Text style = ZmlAttributeText(element, "font_style");
  // A style the interface cannot resolve falls back to the default font, so m_font stays usable
  // even if the failed call wrote to it.
  if (!style.IsEmpty() && interfaceDefinition &&
      interfaceDefinition->GetFont(style.Chars(), &options.defaultFont, &m_font) < 0)
    m_font = options.defaultFont;
}

// Hands over what ReadCommon stored, so it has to run after it. The state count comes from the
// definition's images named by the pattern state*, so images added to the definition later would
// not be counted.
void ZmlButton::ApplyButtonSettings(IZmlWindowDefinition* definition, bool toggle) {
  IButton* button = this;
  static const unsigned short kStates[] = {'s', 't', 'a', 't', 'e', '*', 0};
  button->SetStateCount(definition->CountImageStyles(kStates));
  button->SetFadeDuration(static_cast<int32_t>(m_delay));
  SetFlag(this, kHoverProperty, m_hover);
  SetFlag(this, kToggleProperty, toggle);
}

void ZmlButton::Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) {
  if (!definition) return;
  ParseOptions options;
  if (interfaceDefinition) interfaceDefinition->GetParseOptions(options);
  {
    LockGuard guard(m_textLock);
    // Set before the element is looked at, so a definition without properties still has a font to
    // draw with.
    m_font = options.defaultFont;
    if (IXmlElement* element = definition->GetPropertyElement()) {
      ReadCommon(element, interfaceDefinition);
      const TRectF r = RectAttribute(element, "text_offset_rect", interfaceDefinition);
      m_textOffsets =
          TRect{TruncateToInt32(r.left), TruncateToInt32(r.top), TruncateToInt32(r.right), TruncateToInt32(r.bottom)};
    }
  }
  // From here on the lock is free again: these steps call into the toolkit and the scripts, and a
  // SetText from there takes the same lock.
  ApplyButtonSettings(definition, false);
  AddDockPoints(definition);
  BindScripts(definition);
}

void ZmlButton::SetText(const TString<unsigned short>& text) {
  {
    LockGuard guard(m_textLock);
    m_text = text;
  }
  // Sent after the lock is released, since a drawing set off by the event takes it again in
  // DrawCaption.
  HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0);
}

uint32_t ZmlButton::HitTest(const TPoint* point) {
  // Where the definition's hit style says nothing, the button takes the press: a skin's button
  // needs no hit style to be pressed.
  const uint32_t hit = HitTestLook(point);
  return hit ? hit : ButtonBase::HitTest(point);
}

int32_t ZmlButton::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  // Scripts hear of the event before the toolkit's button acts on it.
  DispatchPointer(code, point);
  const int32_t answer = ButtonBase::PointerInput(code, point, mode, value);
  // Only a cursor query the base leaves at 0 becomes the hand; a 0 for other codes is passed on as
  // it is.
  return code == kPointerCursorQuery && answer == 0 ? kCursorHand : answer;
}

// Offsets are added to all four edges, so an inset on the right or bottom needs a negative number:
// a window of 10, 10, 110, 40 with offsets 4, 2, -4, -2 gives 14, 12, 106, 38.
TRect ZmlButton::CaptionRect(const TRect& window) {
  return TRect{window.left + m_textOffsets.left, window.top + m_textOffsets.top, window.right + m_textOffsets.right,
               window.bottom + m_textOffsets.bottom};
}

bool ZmlButton::DrawCaption(ISurface* target, const TRect& rect) {
  // Held through the drawing, because DrawText reads the characters straight from m_text and
  // SetText may replace them meanwhile.
  LockGuard guard(m_textLock);
  if (m_text.IsEmpty() || !target) return false;
  QorPtr<IFontManager> fonts = markup_services::FontManager();
  IFont* made = nullptr;
  if (!fonts || !fonts->GetFont(&m_font, &made) || !made) return false;
  QorPtr<IFont> font(made);
  // Paired with the PopClip below; a return added between them would leave the clip on the
  // surface.
  target->PushClipRect(&rect, 3, true);
  TextSize size{0, 0};
  // The opacity goes in as 256ths: a Level() of 0.5 passes 128, 1.0 passes 256.
  font->DrawText(&size, target, m_text.Chars(), m_text.Length(), &rect, static_cast<int32_t>(m_layout), kTextPixelFlags,
                 kTextAlphaFlags, m_colour, static_cast<uint32_t>(Level() * 256));
  target->PopClip(1);
  return true;
}

bool ZmlButton::DrawFace(ISurface* target, const ButtonFadeState* state) {
  const TRect window = ContentRect();
  // The face weights, three a state (normal, pressed, hovered), as the state images take them.
  const ZmlStateWeights weights{state ? &state->weights.Items()->face[0] : nullptr, state ? state->weights.Count() : 0};
  bool drew = DrawLook(target, BoxRect(window), state && state->weights.Count() ? &weights : nullptr);
  // The call stands before the ||, so the layer below is drawn even when the look has already drew
  // something.
  if (IButton* below = Below()) drew = below->DrawFace(target, state) || drew;
  // Drawn last to lie over the images. Its result is not counted: a button with a caption but no
  // image answers false.
  DrawCaption(target, CaptionRect(window));
  return drew;
}

// Defaults that differ from the plain button's, set here so that ReadCommon can still override
// them from the definition.
ZmlDlgCheckBox::ZmlDlgCheckBox(IQorObject* outer) : ZmlButton(outer) {
  m_layout = 0;
  m_hover = true;
}

int ZmlDlgCheckBox::Build() {
  const int rc = ZmlButton::Build();
  if (rc == kOk && Script()) Script()->AddClassName(Text(W(u"ZML_DlgCheckbox")));
  return rc;
}

// Takes each edge as a fraction of the window's size plus an offset, counted from the window's own
// corner. For a window 200 wide and 20 high, alignment 0, 0, 1, 1 and offset 20, 0, -4, 0 give 20,
// 0, 196, 20. Working in double keeps fractions until the final truncation.
TRect ZmlDlgCheckBox::Place(const TRect& window, const TRectF& alignment, const TRectF& offset) {
  const double w = window.right - window.left;
  const double h = window.bottom - window.top;
  return TRect{TruncateToInt32(w * alignment.left + offset.left), TruncateToInt32(h * alignment.top + offset.top),
               TruncateToInt32(w * alignment.right + offset.right),
               TruncateToInt32(h * alignment.bottom + offset.bottom)};
}

void ZmlDlgCheckBox::Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) {
  if (!definition) return;
  ParseOptions options;
  if (interfaceDefinition) interfaceDefinition->GetParseOptions(options);
  IXmlElement* element = definition->GetPropertyElement();
  {
    LockGuard guard(m_textLock);
    m_font = options.defaultFont;
    if (element) {
      ReadCommon(element, interfaceDefinition);
      m_boxOffset = RectAttribute(element, "checkbox_offset", interfaceDefinition);
      m_boxAlignment = RectAttribute(element, "checkbox_alignment", interfaceDefinition);
      m_textOffset = RectAttribute(element, "text_offset", interfaceDefinition);
      m_textAlignment = RectAttribute(element, "text_alignment", interfaceDefinition);
    }
  }
  // The state images a definition lacks may come from image styles of the interface.
  for (int n = 0; n < 2 && element && interfaceDefinition; ++n) {
    const Text state = zml_values::Format("state%d", n);
    IZmlImageStyle* own = nullptr;
    if (definition->FindImageStyle(state.Chars(), &own) && own) {
      // The lookup was only a test for presence; its counted reference is given back and the
      // definition's own image wins over the attribute.
      own->Release();
      continue;
    }
    // For state 1 this is state1_imagestyle, whose value names an image style of the interface.
    const TString<char> attribute(zml_values::Format("state%d_imagestyle", n));
    const Text name = ZmlAttributeText(element, attribute.Chars());
    IZmlImageStyle* found = nullptr;
    if (!name.IsEmpty() && interfaceDefinition->FindImageStyle(name.Chars(), &found) >= 0 && found) {
      definition->SetImageStyle(state.Chars(), found);
      found->Release();
    }
  }
  // Must follow the loop, so that images borrowed from the interface are part of the state count.
  // True makes the button a toggle.
  ApplyButtonSettings(definition, true);
  BindScripts(definition);
  AddDockPoints(definition);
}

bool ZmlDlgCheckBox::DrawFace(ISurface* target, const ButtonFadeState* state) {
  // The base draws first and has released m_textLock by the time it is taken here, so the two
  // never nest. Unlike the plain button, a check box with a caption but no image counts as drawn.
  const bool drew = ZmlButton::DrawFace(target, state);
  LockGuard guard(m_textLock);
  return drew || !m_text.IsEmpty();
}
