/*
 * Draws an equalizer curve and turns pointer drags into gain changes, with scripts on the window
 * supplying and receiving the values. Attaching registers the script methods and reads the bands
 * into m_bands; painting works from a copy of that array. A press or move maps the point to a band
 * and a gain, runs the setter script and then updates the stored gain, while a release reads the
 * bands again. The dragging flag keeps refreshes asked for by scripts from overwriting the curve
 * under the pointer. m_lock is released around script calls, so band counts taken before a call
 * are checked again after it.
 */
#include "gui/windows/EqualizerWindow.h"

#include <algorithm>
#include <cmath>

#include "framework/IExtensionHost.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "gui/visual/VisualScript.h"
#include "gui/windows/WindowKind.h"
#include "gui/windows/WindowScriptMethods.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/IFontManager.h"
#include "surface/ISurface.h"
#include "zml/IZmlModule.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

using Text = TString<unsigned short>;
using visual_script::DataOf;

// {2B7D4C1E-9A35-4F60-8E2D-5C3B1A0F9E74}: the kind itself, found through its window's host.
constexpr Guid IID_EqualizerWindowKind = {0x2B7D4C1E, 0x9A35, 0x4F60, {0x8E, 0x2D, 0x5C, 0x3B, 0x1A, 0x0F, 0x9E, 0x74}};

constexpr uint32_t kPlainCopy = 15;
constexpr uint32_t kOpaque = 256;
constexpr uint32_t kBackColour = 0xFF404090;
constexpr uint32_t kGridColour = 0xFF4040F0;
constexpr uint32_t kCurveColour = 0xFFFFFFFF;
constexpr uint32_t kLabelColour = 0xFFFFFFFF;
constexpr uint32_t kTextPixelFlags = 0x1000F;
constexpr uint32_t kTextAlphaFlags = 0x1100;
// A window just inserted starts without a drag.
constexpr int32_t kNotifyDragEnds = kNotifyInserted;
// The element states of a drag: pressed while it lasts, released after.
constexpr int32_t kStatePressed = 1;
constexpr int32_t kStateReleased = 3;

// A missing element and a missing attribute both give an empty text, which Configure takes as no
// font.
Text Attribute(IXmlElement* element, const char* name) {
  XmlAttribute* attribute = element ? element->FindAttribute(name) : nullptr;
  return attribute ? attribute->value : Text();
}

Text Index(int index) { return visual_script::NumberText("%d", index); }
// %g keeps six significant digits, so a gain of 1/3 reaches the script as 0.333333 while the
// window stores the full double.
Text Gain(double gain) { return visual_script::NumberText("%g", gain); }

enum Selector : intptr_t { kUpdateDisplay, kUpdateBands };
struct Method {
  const char16_t* name;
  Selector selector;
};
constexpr Method kMethods[] = {{u"UpdateDisplay", kUpdateDisplay}, {u"UpdateBands", kUpdateBands}};

// context->context carries the window's address given at registration. Any selector other than
// kUpdateDisplay runs UpdateBands, so a further entry in kMethods needs its own branch here.
int Call(ScriptCallContext* context) {
  auto* self = reinterpret_cast<EqualizerWindow*>(context->context);
  if (!visual_script::NoArguments(context)) return kScriptBadArguments;
  if (context->selector == kUpdateDisplay)
    self->UpdateDisplay();
  else
    self->UpdateBands();
  return kOk;
}

}  // namespace

EqualizerWindow::EqualizerWindow(IQorObject* outer) : ElementBase(&IID_Element, outer) {}

EqualizerWindow::~EqualizerWindow() = default;

IElement* EqualizerWindow::Make(IExtensionHost* host) { return MakeWindowKind<EqualizerWindow>(host); }

// A null definition leaves background and font empty and still succeeds. So does a font that
// cannot be resolved: m_hasFont is then false, Font answers null and Draw leaves the graph out.
bool EqualizerWindow::Configure(IElement* window, IZmlWindowDefinition* definition,
                                IZmlInterfaceDefinition* interface) {
  EqualizerWindow* self = FindWindowKind<EqualizerWindow>(window, IID_EqualizerWindowKind);
  if (!self) return false;
  IXmlElement* element = definition ? definition->GetPropertyElement() : nullptr;
  self->m_background = Attribute(element, "background");
  const Text font = Attribute(element, "font");
  ParseOptions options;
  interface->GetParseOptions(options);
  std::lock_guard<std::mutex> guard(self->m_lock);
  self->m_hasFont = !font.IsEmpty() && interface->GetFont(font.Chars(), &options.defaultFont, &self->m_font) >= 0;
  return true;
}

// Inverts the band positions used in Draw, switching bands halfway between neighbouring lines.
// With width 110 and 10 bands, e is 10 and band 0 is drawn at x = 10: x from 5 up to 15 gives band
// 0, x = 15 gives band 1, and x = 110 gives 10, clamped to 9. With no bands the answer 0 is not a
// valid index, so the caller checks the count first.
int EqualizerWindow::BandAt(double x, double width, int bands) {
  if (bands < 1) return 0;
  const double e = width / (bands + 1);
  const double at = e > 0 ? std::trunc((x - e / 2) / e) : 0;
  return static_cast<int>(std::clamp(at, 0.0, double(bands - 1)));
}

// In a graph 200 high, y = 50 gives 0.5 and y = 100 gives 0; points above or below the graph stop
// at 1 and -1. A graph without height gives 0 instead of dividing by zero.
double EqualizerWindow::GainAt(double y, double graphHeight) {
  if (graphHeight <= 0) return 0.0;
  return std::clamp(1.0 - 2.0 * y / graphHeight, -1.0, 1.0);
}

void* EqualizerWindow::GetInterface(const Guid& iid) {
  if (iid == IID_EqualizerWindowKind) return this;
  return ElementBase::GetInterface(iid);
}

void EqualizerWindow::RegisterMethods() {
  // m_methods stays false after a failed registration, so the next attach tries again; once it has
  // succeeded, later attaches do nothing here.
  if (m_methods) return;
  m_methods = RegisterWindowMethods(this, u"Quarn Equalizer Window", u"/zimbrel/help/EqualizerWindow/", kMethods,
                                    &Call, reinterpret_cast<intptr_t>(this));
  void* face = nullptr;
  if (m_methods && QueryInterface(IID_ScriptObject, &face, false, nullptr) == kOk && face)
    static_cast<IScriptObject*>(face)->SetVersion(0x10000);
}

int32_t EqualizerWindow::Notify(int32_t code, intptr_t value) {
  const int32_t answer = ElementBase::Notify(code, value);
  if (code == kNotifyAttached) {
    // Registered before the first read, because the scripts UpdateDisplay runs may already call
    // these methods.
    RegisterMethods();
    UpdateDisplay();
  }
  if (code == kNotifyDragEnds) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_dragging = false;
  }
  return answer;
}

// Finds the script among the window's children, puts the arguments as elements of a list named
// params into a scope object, and calls the script with the window as its object. An early false
// leaves *result as it was, and a call that gives no data leaves it empty, so callers test both
// the return value and the text.
bool EqualizerWindow::RunScript(const char* name, std::initializer_list<Text> arguments, Text* result) {
  void* face = nullptr;
  if (QueryInterface(IID_ScriptObject, &face, false, nullptr) != kOk || !face) return false;
  auto* window = static_cast<IScriptObject*>(face);
  IScriptObject* found = nullptr;
  if (!window->FindChild(Text(TString<char>(name)), &found) || !found) return false;
  QorPtr<IScriptObject> script(found);
  // Only the skin's own scripts are run: a native method of the same name is not.
  if (script->GetKind() != kScriptData) return false;
  QorPtr<IScriptEngine> engine;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, engine.Out(), nullptr) != kOk || !engine)
    return false;
  QorPtr<IScriptObject> params = visual_script::NewData();
  IScriptData* values = DataOf(params.Get());
  void* made = nullptr;
  if (!values || QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptObject, &made, nullptr) != kOk || !made)
    return false;
  // A new scope for each call keeps the params of one call out of the next.
  QorPtr<IScriptObject> scope(static_cast<IScriptObject*>(made));
  auto* container = static_cast<IScriptContainer*>(scope->QueryScriptInterface(IID_ScriptContainer));
  if (!container) return false;
  for (const Text& argument : arguments) {
    IScriptData* element = DataOf(values->AddElement());
    if (!element || !element->SetText(argument)) return false;
  }
  params->SetName(Text(W(u"params")));
  if (!container->AddChild(params.Get())) return false;
  IScriptObject* answer = nullptr;
  const bool ran = script->Call(result ? &answer : nullptr, engine.Get(), nullptr, window, scope.Get());
  // Takes over the returned reference, so the answer is released on return, after its text has
  // been read.
  QorPtr<IScriptObject> answerHeld(answer);
  if (result) {
    *result = Text();
    if (IScriptData* data = DataOf(answer)) data->GetText(*result);
  }
  return ran;
}

void EqualizerWindow::UpdateDisplay() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_dragging) return;
  }
  // The lock is free from here on: m_lock is not recursive, and a script calling UpdateBands would
  // take it again on the same thread.
  Text answer;
  int32_t count = 0;
  // The number must use up the whole text: "10" is accepted, "10x" is not.
  const bool counted = RunScript("GetNumBands", {}, &answer) && !answer.IsEmpty() &&
                       ReadTextLong(answer, &count) == answer.Length();
  std::vector<Band> bands;
  // A count that is missing or outside 1 to kMaxBands leaves bands empty, so the display falls
  // back to a flat line instead of keeping the old bands.
  if (counted && count >= 1 && count <= kMaxBands) {
    bands.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
      const Text index = Index(i);
      if (!RunScript("GetBandFreqString", {index}, &bands[i].label)) bands[i].label = Text();
      // A band whose gain script fails or answers no number keeps the default 0 and is drawn on
      // the middle line.
      double gain = 0.0;
      if (RunScript("GetBandGain", {index}, &answer) && ReadTextDouble(answer, &gain) > 0) bands[i].gain = gain;
    }
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bands = std::move(bands);
  }
  Redraw();
}

void EqualizerWindow::UpdateBands() {
  size_t count = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_dragging) return;
    count = m_bands.size();
  }
  std::vector<double> gains(count, 0.0);
  Text answer;
  // Gains are gathered in a local array while the lock is free; a band that fails gets 0, not its
  // former gain.
  for (size_t i = 0; i < count; ++i)
    if (!RunScript("GetBandGain", {Index(int(i))}, &answer) || ReadTextDouble(answer, &gains[i]) <= 0)
      gains[i] = 0.0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A script may have run UpdateDisplay meanwhile and changed the number of bands, so the index
    // is checked against both sizes.
    for (size_t i = 0; i < count && i < m_bands.size(); ++i) m_bands[i].gain = gains[i];
  }
  Redraw();
}

// Answers a copy, so painting can go on while a refresh replaces m_bands.
std::vector<EqualizerWindow::Band> EqualizerWindow::Bands() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bands;
}

QorPtr<IFont> EqualizerWindow::Font() {
  QorPtr<IFontManager> fonts;
  if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_FontManager, fonts.Out(), nullptr) != kOk || !fonts)
    return QorPtr<IFont>();
  // Copied under the lock, so that the font manager is called without it.
  FontDesc description;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_hasFont) return QorPtr<IFont>();
    description = m_font;
  }
  IFont* font = nullptr;
  if (!fonts->GetFont(&description, &font) || !font) return QorPtr<IFont>();
  return QorPtr<IFont>(font);
}

// Uses the graph height Draw uses, the content height less two label rows: 240 with a line of 20
// leaves 200, so y = 50 sets a gain of 0.5. Without a font the line is 0 and the full height
// counts.
void EqualizerWindow::SetGainAt(const TPoint& point) {
  TPoint size{0, 0};
  QueryInfo(kInfoContentSize, &size, sizeof(size));
  QorPtr<IFont> font = Font();
  const int32_t line = font ? font->GetHeight(nullptr, 0) : 0;
  int n = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    n = static_cast<int>(m_bands.size());
  }
  if (n < 1) return;
  const int band = BandAt(point.x, size.x, n);
  const double gain = GainAt(point.y, size.y - 2.0 * line);
  // The script goes first: if it cannot be run, the stored gain and the curve stay as they were.
  if (!RunScript("SetBandGain", {Index(band), Gain(gain)}, nullptr)) return;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (band < static_cast<int>(m_bands.size())) m_bands[size_t(band)].gain = gain;
  }
  Redraw();
}

int32_t EqualizerWindow::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  const TPoint at = point ? *point : TPoint{0, 0};
  switch (code) {
    case kPointerLeftDown:
      HandleEvent(kEventCapturePointer, 0, kStatePressed, nullptr, static_cast<IElement*>(this), 0, 0);
      {
        std::lock_guard<std::mutex> guard(m_lock);
        m_dragging = true;
      }
      // The press itself sets a gain, so a click without any move changes the band too.
      SetGainAt(at);
      break;
    case kPointerMove: {
      bool dragging = false;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        dragging = m_dragging;
      }
      if (dragging) SetGainAt(at);
      break;
    }
    case kPointerLeftUp:
    case kPointerCaptureLost:
      {
        std::lock_guard<std::mutex> guard(m_lock);
        // The flag must fall before UpdateDisplay, which does nothing during a drag. That reading
        // then replaces the dragged gains with what the scripts report.
        m_dragging = false;
      }
      UpdateDisplay();
      HandleEvent(kEventReleasePointer, 0, kStateReleased, nullptr, static_cast<IElement*>(this), 0, 0);
      break;
    default:
      break;
  }
  return ElementBase::PointerInput(code, point, mode, value);
}

void EqualizerWindow::Redraw() { HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0); }

bool EqualizerWindow::Draw(ISurface* target, const DrawContext* context) {
  QorPtr<IFont> font = Font();
  if (!font || !target) return ElementBase::Draw(target, context);
  TPoint size{0, 0};
  QueryInfo(kInfoContentSize, &size, sizeof(size));
  const double w = size.x;
  const double line = font->GetHeight(nullptr, 0);
  // Two label rows are kept free under the graph; a window shorter than they are gives height 0,
  // not a negative one.
  const double g = std::max(0.0, size.y - 2 * line);
  const std::vector<Band> bands = Bands();
  const auto n = static_cast<int>(bands.size());

  target->Clear(kBackColour);
  const TRectF graph{0.0f, 0.0f, float(w), float(g)};
  target->DrawRectFrame(&graph, 1.0, 1.0, kGridColour, kPlainCopy, 0, kOpaque, false);
  // Dividing by n + 1 keeps the outer bands off the frame: with w = 110 and n = 10 the lines stand
  // at 10, 20 and so on up to 100.
  auto bandX = [&](int i) { return (i + 1) * w / (n + 1); };
  // The inverse of GainAt: in a graph 200 high, a gain of 0.5 lands at y = 50 and -1 at y = 200.
  auto gainY = [&](double gain) { return g * (1.0 - gain) / 2.0; };
  if (n >= 1 && n <= kMaxBands)
    for (int i = 0; i < n; ++i) {
      const double x = bandX(i);
      const TPointF top{float(x), 0.0f}, bottom{float(x), float(g)};
      target->DrawLine(&top, &bottom, kGridColour, kPlainCopy, 0, 1.0, kOpaque, false);
      const Band& band = bands[size_t(i)];
      if (band.label.IsEmpty()) continue;
      // Even bands label the first row under the graph, odd ones the second, so neighbours do
      // not overlap; each label is centred on its band's line.
      const int32_t width = font->MeasureRun(band.label.Chars(), band.label.Length());
      const int32_t rowTop = int32_t(g + (i % 2) * line);
      // The rectangle is slightly wider than the text: a label 20 wide on a line at x = 50 gets 39
      // to 62.
      TRect r{int32_t(x) - width / 2 - 1, rowTop, int32_t(x) + width / 2 + 2, rowTop + int32_t(line) + 1};
      TextSize drawn{0, 0};
      font->DrawText(&drawn, target, band.label.Chars(), band.label.Length(), &r, kTextHCenter, kTextPixelFlags,
                     kTextAlphaFlags, kLabelColour, kOpaque);
    }
  const TPointF left{0.0f, float(g / 2)}, right{float(w), float(g / 2)};
  target->DrawLine(&left, &right, kGridColour, kPlainCopy, 0, 1.0, kOpaque, false);
  // The curve starts and ends on the middle line at the window's sides, so without bands it is one
  // flat line.
  TPointF from = left;
  for (int i = 0; i < n; ++i) {
    const TPointF to{float(bandX(i)), float(gainY(bands[size_t(i)].gain))};
    target->DrawLine(&from, &to, kCurveColour, kPlainCopy, 0, 1.0, kOpaque, true);
    from = to;
  }
  target->DrawLine(&from, &right, kCurveColour, kPlainCopy, 0, 1.0, kOpaque, true);
  // Runs last, so whatever the base class paints lies over the graph; its answer is not used.
  ElementBase::Draw(target, context);
  return true;
}

}  // namespace gui
