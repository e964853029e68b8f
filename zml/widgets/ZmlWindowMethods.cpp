/*
 * Implements the methods a script can call on a markup window. Register enters the rows of
 * kMethods into the window's script object, together with the window pointer and a selector, and
 * both come back in the ScriptCallContext of a call. That lets one callback serve several script
 * names. Most setters unpack their arguments and send an event with a delay to the window's
 * element, getters query the element or its properties, and intro, extro and queued scripts are
 * posted through the toolkit window to run later.
 */
#include "zml/widgets/ZmlWindowMethods.h"

#include <cmath>
#include <iterator>

#include "framework/foundation/QorObject.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "toolkit/IWindow.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/markup/IZmlWindowLink.h"
#include "zml/markup/ZmlInterpolation.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"
#include "zml/widgets/ZmlScriptValues.h"
#include "zml/widgets/ZmlWidgetTexts.h"
#include "zml/widgets/ZmlWindow.h"
#include "zml/widgets/ZmlWindowCreation.h"

namespace zml_window_methods {

namespace {

using Text = TString<unsigned short>;
using zml_values::Format;
using zml_values::SetResult;
using zml_values::SetResultArray;

// The word lists a script may use for gestures. They are wrapped as lookup tables near the end of
// the file, and argument unpacking turns a word into its code through them.
constexpr ModuleLookupEntry kDragModes[] = {{"DRAG", kModeDrag}, {"DRAGX", kModeDragX}, {"DRAGY", kModeDragY}};
constexpr ModuleLookupEntry kSizeEdges[] = {
    {"LEFT", kModeLeft},   {"TOPLEFT", kModeTopLeft},         {"TOP", kModeTop},       {"TOPRIGHT", kModeTopRight},
    {"RIGHT", kModeRight}, {"BOTTOMRIGHT", kModeBottomRight}, {"BOTTOM", kModeBottom}, {"BOTTOMLEFT", kModeBottomLeft}};
constexpr ModuleLookupEntry kMouseButtons[] = {{"MBUTTON_LEFT", 0}, {"MBUTTON_MIDDLE", 1}, {"MBUTTON_RIGHT", 2}};
// The curves by row; the row is the index into kCurves (a function cannot ride in a table value).
constexpr ModuleLookupEntry kCurveNames[] = {
    {"linear", 0}, {"linear_accel", 1}, {"linear_decel", 2}, {"linear_smooth", 3}, {"linear_bounce", 4}};
// Must keep the order of kCurveNames: "linear_smooth" gives row 3, and entry 3 here is
// LinearSmooth. A new curve needs an entry at the same place in both arrays.
constexpr InterpolationCallback kCurves[] = {&zml_interpolation::Linear, &zml_interpolation::LinearAccel,
                                             &zml_interpolation::LinearDecel, &zml_interpolation::LinearSmooth,
                                             &zml_interpolation::LinearBounce};

// The selectors of the geometry methods are their change masks.
constexpr int32_t kLocation = kChangePosition;
constexpr int32_t kSize = kChangeSize;
constexpr int32_t kVirtualSize = kChangeContentSize;
constexpr int32_t kPan = kChangeScroll;

// The context value is the window pointer that Register stored as an integer, so this cast is
// valid just for methods registered there.
ZmlWindowCore* WindowOf(const ScriptCallContext* context) { return reinterpret_cast<ZmlWindowCore*>(context->context); }

int Report(const ScriptCallContext* context, const Text& message) {
  ReportScriptError(context, message);
  return kScriptReported;
}

int Report(const ScriptCallContext* context, const char* message) {
  return Report(context, Text(TString<char>(message)));
}

// Format takes a narrow format with %s, so the wide text is narrowed first; the local copy keeps
// the characters alive until Format is done.
Text FormatText(const char* format, const Text& argument) {
  TString<char> narrow(argument);
  return Format(format, narrow.Chars());
}

bool NoArguments(const ScriptCallContext* context) { return zml_values::ArgumentCount(context) == 0; }

// --- frame rates

int GetDesiredFps(ScriptCallContext* context) {
  QorPtr<IWindow> window = WindowOf(context)->ToolkitWindow();
  if (!window) return kScriptQuietFailure;
  // The setter doubles as the query: it is called with 0 and its return value is the answer.
  // SetDesiredFps refuses 0, so a script cannot reach this form through it.
  SetResult(context, Format("%d", window->SetDesiredFrameRate(0)));
  return kOk;
}

int GetActualFps(ScriptCallContext* context) {
  QorPtr<IWindow> window = WindowOf(context)->ToolkitWindow();
  if (!window) return kScriptQuietFailure;
  SetResult(context, Format("%f", window->GetFrameRate()));
  return kOk;
}

int SetDesiredFps(ScriptCallContext* context) {
  int32_t rate = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("I"), &rate) < 0) return kScriptBadArguments;
  // Both limits are allowed: 1 and 200 pass, 0 and 201 are reported. The check comes before the
  // window look-up, so a bad rate is reported even without a toolkit window.
  if (rate < 1 || rate > 200) return Report(context, zml_texts::kRateOutOfRange);
  QorPtr<IWindow> window = WindowOf(context)->ToolkitWindow();
  if (!window) return kScriptBadArguments;
  window->SetDesiredFrameRate(rate);
  return kOk;
}

// --- geometry

int32_t InfoCodeOf(int32_t selector) {
  // Translates a change mask into the query code for the same quantity. The default branch is the
  // one kPan takes.
  switch (selector) {
    case kLocation:
      return kInfoPosition;
    case kSize:
      return kInfoSize;
    case kVirtualSize:
      return kInfoContentSize;
    default:
      return kInfoContentOffset;
  }
}

// Serves GetLocation, GetSize, GetVirtSize and GetPan. The selector picks the quantity, and the
// script gets a two-element array of decimal texts, such as "300" and "200". The point starts at
// 0, 0, which is the answer if the query writes nothing.
int GetPoint(ScriptCallContext* context) {
  TPoint point{0, 0};
  WindowOf(context)->Face()->QueryInfo(InfoCodeOf(context->selector), &point, sizeof(point));
  SetResultArray(context, {Format("%d", point.x), Format("%d", point.y)});
  return kOk;
}

// The arguments every animated change shares.
struct Animation {
  // These values hold when a script omits the arguments: no delay, no duration, row 0 of the
  // curves (linear), and earlier waiting changes replaced.
  int32_t delay = 0;
  int32_t duration = 0;
  int32_t curve = 0;
  bool replace = true;
};

// With replace set, cancels changes of this code from the same source that are still waiting;
// without it they stay queued beside the new one. Callers run this before Change, so that the
// change they are about to send is not among those cancelled.
void DropPending(ZmlWindowCore* window, int32_t code, const Animation& animation) {
  if (animation.replace)
    window->Face()->CancelEvent(code, static_cast<uint32_t>(animation.delay), -1, nullptr,
                                kCancelSameSource | kCancelWaiting, nullptr, 0);
}

// Sends the prepared change, adding the curve last. The callers fill in the target and flags and
// ignore the returned bool, so a refused change does not reach the script as an error.
bool Change(ZmlWindowCore* window, int32_t code, ElementChange* change, const Animation& animation) {
  change->callback = CurveOf(animation.curve);
  return window->Face()->HandleEvent(code, static_cast<uint32_t>(animation.delay), animation.duration, change, nullptr,
                                     0, 0);
}

uint32_t RelativeFlagOf(int32_t selector) {
  // Pairs with InfoCodeOf: the same four selectors, and again kPan falls to the default branch. A
  // fifth geometry selector would need its own case in both.
  switch (selector) {
    case kLocation:
      return kChangePositionRelative;
    case kSize:
      return kChangeSizeRelative;
    case kVirtualSize:
      return kChangeContentRelative;
    default:
      return kChangeScrollRelative;
  }
}

int SetPoint(ScriptCallContext* context) {
  int32_t xy[2] = {0, 0};
  Animation a;
  bool relative = false;
  // In the format, t takes two pointers, the lookup table and then the place for the row found,
  // which is why there is one pointer more than there are arguments. The optional ones keep the
  // defaults set above.
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("2Iiitbb"), xy, &a.delay, &a.duration, &kAnimationCurveTable,
                            &a.curve, &relative, &a.replace) < 0)
    return kScriptBadArguments;
  ZmlWindowCore* window = WindowOf(context);
  const int32_t code = context->selector;
  // A location change also drops pending offset changes: both move the window.
  DropPending(window, code == kLocation ? (kChangePosition | kChangeEdges) : code, a);
  ElementChange change{};
  ElementGeometry& t = change.target;
  // The pair goes into every field that could be meant, and the change code sent with it says
  // which one counts. SetSize with [300, 200] thus also writes 300 to x and scrollX, but the code
  // sent is kChangeSize alone.
  t.x = t.scrollX = t.width = t.contentWidth = xy[0];
  t.y = t.scrollY = t.height = t.contentHeight = xy[1];
  // A relative call adds the flag that belongs to its own selector, so SetPan gets
  // kChangeScrollRelative and SetLocation gets kChangePositionRelative.
  change.flags = kChangeFromCurrent | (relative ? RelativeFlagOf(code) : 0u);
  Change(window, code, &change, a);
  return kOk;
}

// The side word of GetOffset and GetAlignment: -1 for all four, 0 to 3 for one, -2 for no side.
int SideOf(const ScriptCallContext* context) {
  Text side;
  // A missing argument and one that cannot be unpacked both give less than 1, and both mean all
  // four sides.
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("w"), &side) < 1) return -1;
  // The order matches the value arrays of GetOffset and GetAlignment, since the index found is
  // used directly on them: "Right" in any letter case gives 2, which is rect.right.
  const char* names[] = {"left", "top", "right", "bottom"};
  for (int i = 0; i < 4; ++i)
    if (CompareTextWithA(side, names[i], TextCase::Ignore) == 0) return i;
  return -2;
}

int GetOffset(ScriptCallContext* context) {
  const int side = SideOf(context);
  // Has to come before the values are used: -2 is no index, and the test for side >= 0 further
  // down would take it for a request for all four.
  if (side == -2) return Report(context, zml_texts::kInvalidSide);
  TRect rect{0, 0, 0, 0};
  WindowOf(context)->Face()->QueryInfo(kInfoRect, &rect, sizeof(rect));
  const int32_t values[] = {rect.left, rect.top, rect.right, rect.bottom};
  // One named side answers a single text, no side an array in the order left, top, right, bottom.
  if (side >= 0)
    SetResult(context, Format("%d", values[side]));
  else
    SetResultArray(
        context, {Format("%d", values[0]), Format("%d", values[1]), Format("%d", values[2]), Format("%d", values[3])});
  return kOk;
}

int GetAlignment(ScriptCallContext* context) {
  const int side = SideOf(context);
  if (side == -2) return Report(context, zml_texts::kInvalidSide);
  // Four doubles, in the same side order as the offsets. They are written with %f, so a half comes
  // out as "0.500000".
  double values[4] = {0, 0, 0, 0};
  WindowOf(context)->Face()->QueryInfo(kInfoFractions, values, sizeof(values));
  if (side >= 0)
    SetResult(context, Format("%f", values[side]));
  else
    SetResultArray(
        context, {Format("%f", values[0]), Format("%f", values[1]), Format("%f", values[2]), Format("%f", values[3])});
  return kOk;
}

// Works like SetPoint but on the four edges at once, and has no relative form. The edges come in
// the order left, top, right, bottom.
int SetOffset(ScriptCallContext* context) {
  int32_t edges[4] = {0, 0, 0, 0};
  Animation a;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("4Iiitb"), edges, &a.delay, &a.duration, &kAnimationCurveTable,
                            &a.curve, &a.replace) < 0)
    return kScriptBadArguments;
  ZmlWindowCore* window = WindowOf(context);
  DropPending(window, kChangeEdges, a);
  ElementChange change{};
  change.target.edges = TRect{edges[0], edges[1], edges[2], edges[3]};
  change.flags = kChangeFromCurrent;
  Change(window, kChangeEdges, &change, a);
  return kOk;
}

// The counterpart of SetOffset for the anchors, which are doubles. It cancels and sends
// kChangeAnchors, so edge changes still waiting are not affected.
int SetAlignment(ScriptCallContext* context) {
  double anchors[4] = {0, 0, 0, 0};
  Animation a;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("4Diitb"), anchors, &a.delay, &a.duration, &kAnimationCurveTable,
                            &a.curve, &a.replace) < 0)
    return kScriptBadArguments;
  ZmlWindowCore* window = WindowOf(context);
  DropPending(window, kChangeAnchors, a);
  ElementChange change{};
  for (int i = 0; i < 4; ++i) change.target.anchors[i] = anchors[i];
  change.flags = kChangeFromCurrent;
  Change(window, kChangeAnchors, &change, a);
  return kOk;
}

// --- closing, showing, enabling

int DestroyWindow(ScriptCallContext* context) {
  // Any number text is the delay, truncated; anything else is no delay.
  double delay = 0;
  Text text;
  if (zml_values::ArgumentText(context, 0, &text)) {
    // Written as !(delay >= 0) so that NaN is refused along with negative numbers. The upper limit
    // keeps the later cast to an unsigned integer in range: "250.9" gives 250, while "-5" and
    // "3000000000" give 0.
    if (ReadTextDouble(text, &delay) == 0 || !(delay >= 0) || delay > 2147483647.0) delay = 0;
  }
  ZmlWindowCore* window = WindowOf(context);
  // The script object leaves its parent container at once, even if the window itself is to go
  // after a delay. A window with no script object, or whose object has no parent, skips this and
  // is still detached.
  IScriptObject* script = window->Script();
  IScriptObject* parent = nullptr;
  if (script && script->GetParent(&parent) && parent) {
    // Keeps the parent alive while its container interface is in use.
    QorPtr<IScriptObject> held(parent);
    if (auto* container = static_cast<IScriptContainer*>(parent->QueryScriptInterface(IID_ScriptContainer)))
      container->RemoveChildObject(script);
  }
  window->Face()->HandleEvent(kEventDetach, static_cast<uint32_t>(delay), 0, nullptr, nullptr, 0, 0);
  return kOk;
}

// Show (selector 1) and Hide (0); Enable (0) and Disable (1) by their event.
int ShowOrHide(ScriptCallContext* context) {
  uint32_t delay = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("u"), &delay) < 0) return kScriptBadArguments;
  // The selector itself travels in the data pointer, as the number 1 or 0; it is not an address
  // and must not be read through.
  WindowOf(context)->Face()->HandleEvent(kEventShow, delay, 0, reinterpret_cast<void*>(intptr_t{context->selector}),
                                         nullptr, 0, 0);
  return kOk;
}

int EnableOrDisable(ScriptCallContext* context) {
  uint32_t delay = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("u"), &delay) < 0) return kScriptBadArguments;
  // Here 0 enables and 1 disables, the reverse of what the number means for ShowOrHide. The values
  // come from the rows of kMethods.
  WindowOf(context)->Face()->HandleEvent(kEventEnable, delay, 0, reinterpret_cast<void*>(intptr_t{context->selector}),
                                         nullptr, 0, 0);
  return kOk;
}

int SetZOrder(ScriptCallContext* context) {
  Text place;
  uint32_t delay = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Wu"), &place, &delay) < 0) return kScriptBadArguments;
  // The place is required and must be one of these words; another word, such as "middle", is
  // reported as an error together with the word itself. The delay may be left out and is then 0.
  static constexpr ModuleLookupEntry kPlaces[] = {{"top", 3}, {"bottom", 2}, {"top-most", 5}, {"bottom-most", 0}};
  int32_t code = 0;
  if (!ModuleLookupTable::Find(ModuleLookupTable(kPlaces), place, &code))
    return Report(context, FormatText(zml_texts::kInvalidZOrder, place));
  ZOrderData data{code, nullptr};
  WindowOf(context)->Face()->HandleEvent(kEventZOrder, delay, 0, &data, nullptr, 0, 0);
  return kOk;
}

// StartSize (selector kEventStartResize) and StartDrag (kEventStartDrag).
int StartGesture(ScriptCallContext* context) {
  DragStart start{0, 0, 0, 0};
  // The selector chooses the word list, so "DRAGX" is accepted by StartDrag and "TOPLEFT" by
  // StartSize, but not the other way round.
  const ModuleLookupTable* codes = context->selector == kEventStartDrag ? &kDragModeTable : &kSizeEdgeTable;
  // The format part 2I stores two integers starting at start.x, so the second coordinate has to be
  // the member directly after x in DragStart.
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("T2IT"), codes, &start.code, &start.x, &kMouseButtonTable,
                            &start.button) < 0)
    return kScriptBadArguments;
  ZmlWindowCore* window = WindowOf(context);
  if (!window->HasElement()) return kScriptQuietFailure;
  // The selector is the event code itself, and the gesture starts without delay.
  window->Face()->HandleEvent(context->selector, 0, 0, &start, nullptr, 0, 0);
  return kOk;
}

// MinimizeWindow (kEventMinimize) and SetAlwaysOnTop (kEventTopmost).
int SetWindowState(ScriptCallContext* context) {
  bool on = false;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("B"), &on) < 0) return kScriptBadArguments;
  ZmlWindowCore* window = WindowOf(context);
  if (!window->HasElement()) return kScriptBadArguments;
  // The bool is widened to 0 or 1 and carried in the data pointer, as the selector is in
  // ShowOrHide.
  window->Face()->HandleEvent(context->selector, 0, 0, reinterpret_cast<void*>(intptr_t{on}), nullptr, 0, 0);
  return kOk;
}

// GetMinimized (kInfoMinimised) and GetAlwaysOnTop (kInfoTopmost).
int GetWindowState(ScriptCallContext* context) {
  ZmlWindowCore* window = WindowOf(context);
  if (!window->HasElement()) return kScriptBadArguments;
  // No buffer is passed: the return value of the query is the state, and any nonzero value reads
  // as "true".
  SetResult(context, window->Face()->QueryInfo(context->selector, nullptr, 0) != 0 ? "true" : "false");
  return kOk;
}

// --- intro, extro and queued scripts

int32_t AnimationDurationOf(ZmlWindowCore* window) {
  int32_t type = 0;
  void* value = window->Face()->GetProperty(kZmlAnimationDurationProperty, &type, false, false);
  // An integer property is carried in the pointer itself, so it is converted and not dereferenced.
  // A property of another type, or none, gives the default of 1000.
  return type == kPropertyInteger ? static_cast<int32_t>(reinterpret_cast<intptr_t>(value)) : 1000;
}

// Posts a notification to the window on its own thread.
class PostedNotification final : public QorObject<PostedNotification, IPostedCall> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  // Counts the element, because the call runs after the script method has returned and the element
  // must still exist then. The destructor gives the count back whether or not the call ever ran.
  PostedNotification(IElement* element, int32_t code) : m_element(element), m_code(code) { m_element->AddRef(); }
  // The data is the first value handed to PostCall, which StartIntroOrExtro sets to the duration.
  void RunPosted(intptr_t data) override { m_element->Notify(m_code, data); }

 private:
  // The destructor is private, so that an object goes by its reference count; the base needs
  // friendship to destroy it.
  friend QorObject;
  ~PostedNotification() { m_element->Release(); }
  IElement* m_element;
  int32_t m_code;
};

// StartIntro (selector kZmlNotifyIntro) and StartExtro (kZmlNotifyExtro).
int StartIntroOrExtro(ScriptCallContext* context) {
  ZmlWindowCore* window = WindowOf(context);
  // Set before unpacking, so that the optional argument overwrites it. Without an argument a
  // window lacking the property uses 1000, and an argument of 250 gives 250.
  auto duration = static_cast<uint32_t>(AnimationDurationOf(window));
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("u"), &duration) < 0) return kScriptBadArguments;
  QorPtr<IWindow> toolkitWindow = window->ToolkitWindow();
  if (!window->HasElement() || !toolkitWindow) return kScriptQuietFailure;
  // The selector becomes the notification code, so the same posted class serves intro and extro.
  // The element and the toolkit window are both checked first, as the constructor uses the element
  // at once.
  QorPtr<PostedNotification> call(new PostedNotification(window->Face(), context->selector));
  call->AddRef();
  toolkitWindow->PostCall(call.Get(), static_cast<intptr_t>(duration), 0, 0);
  return kOk;
}

// A script run later on the window's thread, on the object the method was called on.
class PostedScript final : public QorObject<PostedScript, IPostedCall> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  PostedScript(const Text& text, IScriptObject* target, IScriptEngine* engine)
      : m_text(text), m_target(target), m_engine(engine) {
    // Target and engine may each be null, so every use of them is guarded. Both are counted, since
    // the script runs after the call that queued it has ended.
    if (m_target) m_target->AddRef();
    if (m_engine) m_engine->AddRef();
  }
  void RunPosted(intptr_t) override {
    // Without an engine the posted call does nothing. The results of Execute are not looked at, so
    // nothing is passed back to the script that queued the text.
    if (m_engine) m_engine->Execute(m_text, nullptr, m_target, nullptr, nullptr);
  }

 private:
  friend QorObject;
  ~PostedScript() {
    if (m_target) m_target->Release();
    if (m_engine) m_engine->Release();
  }
  Text m_text;
  IScriptObject* m_target;
  IScriptEngine* m_engine;
};

int PostScript(ScriptCallContext* context) {
  Text text;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &text) < 0) return kScriptBadArguments;
  ZmlWindowCore* window = WindowOf(context);
  QorPtr<IWindow> toolkitWindow = window->ToolkitWindow();
  // The engine is taken from the running call now, because the call context is not kept for the
  // time when the text is executed.
  QorPtr<IScriptEngine> engine = CallEngine(context);
  if (!window->HasElement() || !toolkitWindow || !engine) return kScriptQuietFailure;
  // The object the method was called on comes first; the window's own script object stands in when
  // the call names none, and it may be null too.
  IScriptObject* target = context->thisObject ? context->thisObject : window->Script();
  QorPtr<PostedScript> call(new PostedScript(text, target, engine.Get()));
  call->AddRef();
  toolkitWindow->PostCall(call.Get(), 0, 0, 0);
  return kOk;
}

int GetAnimationDuration(ScriptCallContext* context) {
  if (!NoArguments(context)) return kScriptBadArguments;
  // Gives the same number that StartIntro and StartExtro use when called without a duration.
  SetResult(context, Format("%d", AnimationDurationOf(WindowOf(context))));
  return kOk;
}

// --- the look's real properties, by selector 1 to 4

struct LookProperty {
  // The name is the element property that holds the value; the fallback is what GetLook answers
  // while that property is not set.
  const char* name;
  double fallback;
};
// The order is fixed by the selectors in kMethods: 1 angle, 2 time, 3 zoom, 4 opacity.
constexpr LookProperty kLook[] = {
    {kZmlAngleProperty, 0.0}, {kZmlTimeProperty, 0.0}, {kZmlZoomProperty, 1.0}, {kZmlOpacityProperty, 1.0}};

// Selectors count from 1 and the array from 0, so 3 gives entry 2, zoom with a fallback of 1.0. A
// selector outside 1 to 4 gives the angle entry instead of reading past the array.
const LookProperty& LookOf(int32_t selector) { return kLook[(selector >= 1 && selector <= 4) ? selector - 1 : 0]; }

int SetLook(ScriptCallContext* context) {
  double value = 0;
  Animation a;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Diitb"), &value, &a.delay, &a.duration, &kAnimationCurveTable,
                            &a.curve, &a.replace) < 0)
    return kScriptBadArguments;
  ZmlWindowCore* window = WindowOf(context);
  const LookProperty& look = LookOf(context->selector);
  // Zoom and opacity animate from their default, not from 0, the first time.
  int32_t type = 0;
  // Angle and time have a fallback of 0.0 and skip this step. For zoom and opacity a null answer
  // means that the property was never set, so 1.0 is stored first: fading a new window to 0 then
  // starts from fully 1.0.
  if (look.fallback != 0.0 && !window->Face()->GetProperty(look.name, &type, false, false)) {
    double start = look.fallback;
    window->Face()->SetProperty(look.name, &start, kPropertyDouble);
  }
  PropertyAnimation animation{TString<char>(look.name), kAnimateFromCurrent, 0.0, value, CurveOf(a.curve), 0};
  const auto delay = static_cast<uint32_t>(a.delay);
  // Unlike the geometry setters, this one does not call DropPending. The replacing is asked for in
  // the flags of the event itself, and with replace false no cancel flag is sent.
  window->Face()->HandleEvent(kEventAnimateProperty, delay, a.duration, &animation, nullptr,
                              a.replace ? (kCancelSameSourceAndData | kCancelWaiting) : 0, 0);
  // A second event over the same delay and duration has the window redrawn while the value
  // changes. It carries the selector, and its cancel flag is sent whatever replace says.
  StepData redraw{context->selector, nullptr};
  window->Face()->HandleEvent(kEventInvalidate, delay, a.duration, &redraw, nullptr, kCancelSameSourceAndData, 0);
  return kOk;
}

int GetLook(ScriptCallContext* context) {
  const LookProperty& look = LookOf(context->selector);
  // Reads the current value, so during an animation the answer can lie between the start and the
  // target.
  SetResult(context, Format("%lf", WindowOf(context)->RealProperty(look.name, look.fallback)));
  return kOk;
}

// --- the hover hint

int GetHoverHint(ScriptCallContext* context) {
  if (!NoArguments(context)) return kScriptBadArguments;
  int32_t type = 0;
  auto* hint = static_cast<const unsigned short*>(
      WindowOf(context)->Face()->GetProperty(kZmlHoverHintProperty, &type, false, false));
  // A hint that is missing or not stored as text gives an empty text, and the call still succeeds.
  SetResult(context, hint && type == kPropertyText ? Text(hint) : Text());
  return kOk;
}

int SetHoverHint(ScriptCallContext* context) {
  Text hint;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &hint) < 0) return kScriptBadArguments;
  ZmlWindowCore* window = WindowOf(context);
  // SetProperty takes a pointer that is not const, hence the cast.
  window->Face()->SetProperty(kZmlHoverHintProperty, const_cast<unsigned short*>(hint.Chars()), kPropertyText);
  // Shown at once when the pointer is inside, as entering the window would.
  QorPtr<IWindow> toolkitWindow = window->ToolkitWindow();
  TPoint pointer{0, 0};
  TPoint size{0, 0};
  // The order matters: pointer and size are filled by the calls on the left before they are
  // compared. The right and lower limits are exclusive, so a width of 100 accepts x from 0 to 99.
  // An empty hint is stored but not shown.
  if (toolkitWindow && toolkitWindow->GetCursorPos(&pointer, window->Inner()) &&
      window->Face()->QueryInfo(kInfoSize, &size, sizeof(size)) && pointer.x >= 0 && pointer.y >= 0 &&
      pointer.x < size.x && pointer.y < size.y && !hint.IsEmpty())
    window->ShowHint(hint);
  return kOk;
}

int CreateWindowMethod(ScriptCallContext* context) { return zml_window_creation::CreateWindow(context); }

// One row of the method table. The selector reaches the callback through the context, and its
// meaning belongs to that callback: a change mask, an event code, an info code, a notification
// code or a plain number.
struct Method {
  const char16_t* name;
  ScriptMethodCallback callback;
  int32_t selector;
};

// Registration order.
const Method kMethods[] = {
    {u"GetDesiredFPS", &GetDesiredFps, 0},
    {u"GetActualFPS", &GetActualFps, 0},
    {u"SetDesiredFPS", &SetDesiredFps, 0},
    {u"GetLocation", &GetPoint, kLocation},
    {u"SetLocation", &SetPoint, kLocation},
    {u"GetSize", &GetPoint, kSize},
    {u"SetSize", &SetPoint, kSize},
    {u"GetVirtSize", &GetPoint, kVirtualSize},
    {u"SetVirtSize", &SetPoint, kVirtualSize},
    {u"GetPan", &GetPoint, kPan},
    {u"SetPan", &SetPoint, kPan},
    {u"DestroyWindow", &DestroyWindow, 0},
    {u"GetOffset", &GetOffset, 0},
    {u"GetAlignment", &GetAlignment, 0},
    {u"SetOffset", &SetOffset, 0},
    {u"SetAlignment", &SetAlignment, 0},
    {u"Enable", &EnableOrDisable, 0},
    {u"Disable", &EnableOrDisable, 1},
    {u"Show", &ShowOrHide, 1},
    {u"Hide", &ShowOrHide, 0},
    {u"SetZOrder", &SetZOrder, 0},
    {u"StartSize", &StartGesture, kEventStartResize},
    {u"StartDrag", &StartGesture, kEventStartDrag},
    {u"CreateWindow", &CreateWindowMethod, 0},
    {u"MinimizeWindow", &SetWindowState, kEventMinimize},
    {u"GetMinimized", &GetWindowState, kInfoMinimised},
    {u"SetAlwaysOnTop", &SetWindowState, kEventTopmost},
    {u"GetAlwaysOnTop", &GetWindowState, kInfoTopmost},
    {u"StartIntro", &StartIntroOrExtro, kZmlNotifyIntro},
    {u"StartExtro", &StartIntroOrExtro, kZmlNotifyExtro},
    {u"PostScript", &PostScript, 0},
    {u"GetAnimationDuration", &GetAnimationDuration, 0},
    {u"SetAngle", &SetLook, 1},
    {u"GetAngle", &GetLook, 1},
    {u"SetAnimTime", &SetLook, 2},
    {u"GetAnimTime", &GetLook, 2},
    {u"SetZoom", &SetLook, 3},
    {u"GetZoom", &GetLook, 3},
    {u"SetOpacity", &SetLook, 4},
    {u"GetOpacity", &GetLook, 4},
    {u"GetHoverHint", &GetHoverHint, 0},
    {u"SetHoverHint", &SetHoverHint, 0},
};
// A row added or removed without changing kMethodCount stops the build here.
static_assert(std::size(kMethods) == kMethodCount, "every window method is registered");

}  // namespace

// Defined outside the unnamed namespace because they are declared for use beyond this file; the
// methods above already refer to them through that declaration.
const ModuleLookupTable kDragModeTable{kDragModes};
const ModuleLookupTable kSizeEdgeTable{kSizeEdges};
const ModuleLookupTable kMouseButtonTable{kMouseButtons};
const ModuleLookupTable kAnimationCurveTable{kCurveNames};

// A row outside the table gives the linear curve, so the result is never null: 4 is LinearBounce,
// while 5 and -1 are Linear.
InterpolationCallback CurveOf(int32_t row) {
  return row >= 0 && row < static_cast<int32_t>(std::size(kCurves)) ? kCurves[row] : kCurves[0];
}

void Register(ZmlWindowCore* window) {
  IScriptObject* script = window->Script();
  auto* container =
      script ? static_cast<IScriptContainer*>(script->QueryScriptInterface(IID_ScriptContainer)) : nullptr;
  // A window without a script object, or whose object is no container, gets no methods and no
  // error is raised.
  if (!container) return;
  // Done before the loop so that the object accepts the new entries; it is not switched back here.
  script->SetReadOnly(false);
  for (const Method& m : kMethods) {
    Text name(W(m.name));
    Text help(W(u"/zml/help/window/"));
    help += name;
    // The window goes in as a plain number and the selector beside it, which WindowOf and the
    // callbacks read back from the context. No count is taken on the window here, so it must
    // outlive the use of these methods. The help path ends in the method name, as in
    // /zml/help/window/SetZoom.
    container->RegisterMethod(name, help, true, m.callback, script, reinterpret_cast<intptr_t>(window), m.selector);
  }
}

}  // namespace zml_window_methods
