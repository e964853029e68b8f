/*
 * Puts a markup look and script methods on the toolkit's edit element. The text, selection, undo
 * history and margins belong to the element below this window in the same host; Edit finds it, and
 * the one-line methods at the end forward to it. This class keeps only the look: two background
 * images and the caret and selection colours, which Configure reads and the Draw methods use.
 * Build must have made the element below before Configure runs, because Configure sets text and
 * margins through the same forwarding.
 */
#include "zml/widgets/ZmlEditBox.h"

#include <algorithm>

#include "framework/foundation/NumberCasts.h"
#include "framework/foundation/ScriptArguments.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/IFont.h"
#include "surface/IFontManager.h"
#include "surface/ISurface.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlDrawingElement.h"
#include "zml/markup/ZmlValues.h"
#include "zml/script/IScriptData.h"
#include "zml/widgets/ZmlButton.h"
#include "zml/widgets/ZmlElementProperties.h"
#include "zml/widgets/ZmlMethodRows.h"
#include "zml/widgets/ZmlScriptValues.h"
#include "zml/widgets/ZmlWindowMethods.h"

namespace {

using Text = TString<unsigned short>;

constexpr uint32_t kFillPixel = 0x1000F;
constexpr uint32_t kFullOpacity = 256;

int GetTextMethod(ScriptCallContext* context) {
  // GetText takes no arguments, and any argument is refused before the box is touched.
  if (zml_values::ArgumentCount(context)) return kScriptBadArguments;
  auto* box = zml_method_rows::ContextOf<ZmlEditBox>(context);
  TStringW text;
  box->GetText(&text);
  IScriptData* result = zml_values::DataOf(context->result);
  if (!result) return kOk;
  result->SetText(text);
  // What a user typed is outside text; a secret box's value stays out of reports and logs too.
  result->SetMarks(result->GetMarks() | kScriptMarkOutside | (box->IsSecret() ? kScriptMarkSecret : 0u));
  return kOk;
}

int SetTextMethod(ScriptCallContext* context) {
  Text text;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &text) < 0) return kScriptBadArguments;
  // Passes false for caretToEnd, where the text from the definition is set with true.
  zml_method_rows::ContextOf<ZmlEditBox>(context)->SetText(text, false);
  return kOk;
}

constexpr zml_method_rows::Row kMethods[] = {
    {u"GetText", &GetTextMethod, 0},
    {u"SetText", &SetTextMethod, 0},
};

// A colour attribute that is present and parses; false otherwise.
bool ReadColour(IXmlElement* element, const char* name, IZmlInterfaceDefinition* interfaceDefinition, uint32_t* out) {
  // An absent attribute stops before the parser, so out keeps what the caller put there; the caret
  // and selection defaults in Configure rely on this.
  const Text text = ZmlAttributeText(element, name);
  return !text.IsEmpty() && ZmlParseColor(text.Chars(), out, element, interfaceDefinition) >= 0;
}

// The style comes back with a reference that the caller owns and ReleaseImages later gives up.
// Null means that the definition has no image of that name.
IZmlImageStyle* OwnImage(IZmlWindowDefinition* definition, const char16_t* name) {
  IZmlImageStyle* found = nullptr;
  if (!definition->FindImageStyle(Text(W(name)).Chars(), &found)) return nullptr;
  return found;
}

}  // namespace

ZmlEditBox::ZmlEditBox(IQorObject* outer) : ZmlWindowOf<ElementBaseOf<IEditElement>>(&IID_EditElement, outer) {}

ZmlEditBox::~ZmlEditBox() { ReleaseImages(); }

// Clears each pointer after releasing it, so that it can run both at every configuration and in
// the destructor without releasing twice.
void ZmlEditBox::ReleaseImages() {
  for (IZmlImageStyle** image : {&m_inactive, &m_active}) {
    if (*image) (*image)->Release();
    *image = nullptr;
  }
}

int ZmlEditBox::Build() {
  const int rc = ZmlWindowOf<ElementBaseOf<IEditElement>>::Build(u"ZML_Edit");
  // Without a script object the window is still built; it only lacks the methods, and rc is
  // returned as it stands.
  if (rc != kOk || !Script()) return rc;
  Script()->SetReadOnly(false);
  zml_button_methods::RegisterHover(Script(), this);
  zml_window_methods::Register(this);
  zml_method_rows::Register(Script(), kMethods, u"/zml/help/edit/", this);
  return kOk;
}

// Answers for the edit interface itself, so that callers reach this window and its overrides first
// and the toolkit's element only through the forwarding.
void* ZmlEditBox::GetInterface(const Guid& iid) {
  if (iid == IID_EditElement) return static_cast<IEditElement*>(this);
  return ZmlWindowOf<ElementBaseOf<IEditElement>>::GetInterface(iid);
}

IEditElement* ZmlEditBox::Edit() {
  IExtensionHost* host = Host();
  void* below = nullptr;
  // Passing this window makes the host look below it. A plain query could return this window
  // again, and every forwarding method would then call itself without end. The pointer is not
  // counted, so callers must not release it.
  if (!host || host->QueryInterface(IID_EditElement, &below, false, static_cast<IEditElement*>(this)) != kOk)
    return nullptr;
  return static_cast<IEditElement*>(below);
}

// Kept as an element property, not as a member; where it was never set, the default 0 means not
// secret.
bool ZmlEditBox::IsSecret() { return zml_properties::Integer(this, "secret", 0) != 0; }

void ZmlEditBox::Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) {
  if (!definition) return;
  AddDockPoints(definition);
  BindScripts(definition);
  // The old images go before the new ones are fetched, as the assignments below would otherwise
  // lose their references.
  ReleaseImages();
  m_inactive = OwnImage(definition, u"background_inactive");
  m_active = OwnImage(definition, u"background_active");
  // Defaults are set before the property element is looked for, so a definition without one still
  // resets the colours.
  m_caretOn = 0xFF00FFFFu;
  m_caretOff = 0;
  m_selection = 0x80FFFF00u;
  IXmlElement* element = definition->GetPropertyElement();
  if (!element) return;
  uint32_t colour = 0;
  if (ReadColour(element, "font_color", interfaceDefinition, &colour))
    zml_properties::SetInteger(this, "fontcolor", static_cast<int32_t>(colour));
  const Text style = ZmlAttributeText(element, "font_style");
  if (!style.IsEmpty() && interfaceDefinition) {
    ParseOptions options;
    interfaceDefinition->GetParseOptions(options);
    // Starts from the interface's default font, which is also passed to GetFont as the base for
    // the named style.
    FontDesc description = options.defaultFont;
    QorPtr<IFontManager> fonts = markup_services::FontManager();
    IFont* font = nullptr;
    if (interfaceDefinition->GetFont(style.Chars(), &options.defaultFont, &description) >= 0 && fonts &&
        fonts->GetFont(&description, &font) && font) {
      SetProperty("font", static_cast<IQorObject*>(font), kPropertyCounted);
      // Gives back the reference from GetFont; the property was set as a counted kind and keeps
      // the font by itself.
      font->Release();
    }
  }
  ReadColour(element, "cursor_on_color", interfaceDefinition, &m_caretOn);
  ReadColour(element, "cursor_off_color", interfaceDefinition, &m_caretOff);
  ReadColour(element, "selection_color", interfaceDefinition, &m_selection);
  const Text offsets = ZmlAttributeText(element, "text_offset_rect");
  // The attribute names a rectangle of the interface. Margins are whole numbers, so fractions are
  // dropped: 2.9 becomes 2. If the name is not found, the margins stay as they are.
  TRectF r{0, 0, 0, 0};
  if (!offsets.IsEmpty() && interfaceDefinition && interfaceDefinition->FindRect(offsets.Chars(), &r) >= 0)
    SetMargins(TruncateToInt32(r.left), TruncateToInt32(r.top), TruncateToInt32(r.right), TruncateToInt32(r.bottom));
  const Text text = ZmlAttributeText(element, "text");
  // An empty or absent attribute leaves the present text alone, so configuring again does not wipe
  // what was typed.
  if (!text.IsEmpty()) SetText(text, true);
  if (ZmlReadBoolAttribute(element, "secret", false)) zml_properties::SetInteger(this, "secret", 1);
}

uint32_t ZmlEditBox::HitTest(const TPoint* point) {
  if (!Definition()) return 0;
  // The focus flag is added only to a real hit. Added to 0, it would turn a miss into a hit and
  // claim presses outside the look.
  const uint32_t hit = HitTestLook(point);
  // A press on the box gives it the keyboard.
  return hit ? hit | kModeInputFocus : 0;
}

int32_t ZmlEditBox::Notify(int32_t code, intptr_t value) {
  // The window's event scripts, hint and size limits, and the hold on itself while attached.
  const int32_t answer = ZmlWindowOf<ElementBaseOf<IEditElement>>::Notify(code, value);
  // The user sent the text (Enter).
  if (code == kNotifyEditEnter && Script()) RunEventScript("OnEditSend", nullptr);
  return answer;
}

int32_t ZmlEditBox::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  // Goes straight to the element base, passing over the ZmlWindowOf layer in between.
  return ElementBaseOf<IEditElement>::ChildNotify(code, child, value);
}

int32_t ZmlEditBox::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  const int32_t answer = ZmlWindowOf<ElementBaseOf<IEditElement>>::PointerInput(code, point, mode, value);
  // The I-beam is only a fallback: a cursor already chosen by the base class, such as one from the
  // definition, is kept.
  return code == kPointerCursorQuery && answer == 0 ? kCursorIBeam : answer;
}

bool ZmlEditBox::Draw(ISurface* target, const DrawContext* context) {
  // Also passes over ZmlWindowOf, since the box's images are drawn by DrawBackground.
  return ElementBaseOf<IEditElement>::Draw(target, context);
}

// Blends the four bytes of the two colours one by one, b being the share of on. The clamp keeps
// each result within 0 to 255, so no byte spills into its neighbour. With on 0xFF00FFFF, off 0 and
// b 0.5, each 255 becomes 127.5, cut to 127, which gives 0x7F007F7F.
uint32_t ZmlEditBox::CaretColour(uint32_t on, uint32_t off, double b) {
  b = std::clamp(b, 0.0, 1.0);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = (on >> shift) & 0xFF, c = (off >> shift) & 0xFF;
    out |= static_cast<uint32_t>(b * a + (1.0 - b) * c) << shift;
  }
  return out;
}

bool ZmlEditBox::DrawCaret(ISurface* target, const TRect* rect, double blink) {
  if (!target || !rect) return false;
  TRectF area{double(rect->left), double(rect->top), double(rect->right), double(rect->bottom)};
  return target->FillRect(&area, CaretColour(m_caretOn, m_caretOff, blink), kFillPixel, 0, kFullOpacity, false,
                          nullptr);
}

// The last argument is ignored, so the selection keeps one colour while the caret blinks.
bool ZmlEditBox::DrawSelection(ISurface* target, const TRect* rect, double) {
  if (!target || !rect) return false;
  TRectF area{double(rect->left), double(rect->top), double(rect->right), double(rect->bottom)};
  return target->FillRect(&area, m_selection, kFillPixel, 0, 0, false, nullptr);
}

bool ZmlEditBox::DrawBackground(ISurface* target, bool focused, double alpha) {
  // The two states fall back separately: with only the active image defined, the box uses the
  // toolkit's background until it gets the focus. The alpha value reaches only that fallback.
  IZmlImageStyle* image = focused ? m_active : m_inactive;
  if (!image) {
    IEditElement* edit = Edit();
    return edit && edit->DrawBackground(target, focused, alpha);
  }
  const TRect rect = ContentRect();
  return image->Draw(&rect, target, 1, &kZmlPlainDrawState, 1.0f);
}

// Edit is looked up at each call and never stored. Without an element below, these methods answer
// 0 or false and leave their output arguments untouched.
intptr_t ZmlEditBox::Reserved(intptr_t value) { return Edit() ? Edit()->Reserved(value) : 0; }
bool ZmlEditBox::GetSelection(int32_t* start, int32_t* end) { return Edit() && Edit()->GetSelection(start, end); }
bool ZmlEditBox::SetSelection(int32_t start, int32_t end) { return Edit() && Edit()->SetSelection(start, end); }
bool ZmlEditBox::ReplaceSelection(const TStringW& text, bool undoable) {
  return Edit() && Edit()->ReplaceSelection(text, undoable);
}
bool ZmlEditBox::CanUndo() { return Edit() && Edit()->CanUndo(); }
bool ZmlEditBox::ClearUndo() { return Edit() && Edit()->ClearUndo(); }
bool ZmlEditBox::Undo() { return Edit() && Edit()->Undo(); }
bool ZmlEditBox::Copy() { return Edit() && Edit()->Copy(); }
bool ZmlEditBox::Cut() { return Edit() && Edit()->Cut(); }
bool ZmlEditBox::Paste() { return Edit() && Edit()->Paste(); }
void ZmlEditBox::SetCaretBlink(int32_t periodMs, double duty) {
  if (IEditElement* e = Edit()) e->SetCaretBlink(periodMs, duty);
}
void ZmlEditBox::GetCaretBlink(int32_t* periodMs, double* duty) {
  if (IEditElement* e = Edit()) e->GetCaretBlink(periodMs, duty);
}
bool ZmlEditBox::ShowContextMenu(const TPoint* point) { return Edit() && Edit()->ShowContextMenu(point); }
void ZmlEditBox::SetText(const TStringW& text, bool caretToEnd) {
  if (IEditElement* e = Edit()) e->SetText(text, caretToEnd);
}
// Without an element below, out is not written, so GetTextMethod then returns the empty string it
// started with.
void ZmlEditBox::GetText(TStringW* out) {
  if (IEditElement* e = Edit()) e->GetText(out);
}
intptr_t ZmlEditBox::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return Edit() ? Edit()->SetMargins(left, top, right, bottom) : 0;
}
void ZmlEditBox::GetMargins(TRect* out) {
  if (IEditElement* e = Edit()) e->GetMargins(out);
}
