/*
 * Runs a window that shows other windows as displays: bands along its four edges and a centre
 * display in the room they leave. Open makes or finds a display, inserts it in m_open in layout
 * order and calls Layout, which places the bands from the outside in and slides the new one into
 * view; CloseAt takes one out and slides it away. Centre displays also go into a history that
 * scripts can step through. The list, the history and the end of the running slides share m_lock,
 * which is recursive because the methods call each other while holding it.
 */
#include "gui/windows/DisplayWindows.h"

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/QorObject.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/TextCompare.h"
#include "gui/IGuiClasses.h"
#include "gui/windows/InterfaceWindowEvents.h"
#include "gui/windows/PlayerElements.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "ioworks/log/IConsoleLog.h"
#include "platform/MilliClock.h"
#include "toolkit/IWindow.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/markup/IZmlWindowLink.h"
#include "gui/windows/WindowScriptMethods.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

// {2B7F5C19-8E0D-4A63-9C21-6D4E8F0A1B37}: the display window's kind, found through its host.
constexpr Guid IID_DisplayWindowKind = {0x2B7F5C19, 0x8E0D, 0x4A63, {0x9C, 0x21, 0x6D, 0x4E, 0x8F, 0x0A, 0x1B, 0x37}};

// How a display's window is attached: a child in the display window's own toolkit window.
constexpr uint32_t kChildAttach = 3;

// The intro and extro notifications a display is told, with the slide's duration.
constexpr int32_t kNotifyIntro = 0x10002, kNotifyExtro = 0x10003;
constexpr int32_t kDefaultAnimationMs = 1000;

// A notification told to an element on its window's thread.
class PostedNotification final : public QorObject<PostedNotification, IPostedCall> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  // The element is counted here and released in the destructor, so it stays alive for as long as
  // the call waits in the queue.
  PostedNotification(IElement* element, int32_t code) : m_element(element), m_code(code) { m_element->AddRef(); }
  void RunPosted(intptr_t argument) override { m_element->Notify(m_code, argument); }

 private:
  // The destructor is private, so the object can't live on the stack; the counting base, a friend,
  // destroys it on the last release.
  friend QorObject;
  ~PostedNotification() { m_element->Release(); }
  IElement* m_element;
  int32_t m_code;
};

void PostNotification(IElement* element, int32_t code, intptr_t argument) {
  // An element that has no toolkit window yet gets no notification at all, as there is no thread
  // to post to.
  QorPtr<IWindow> window(reinterpret_cast<IWindow*>(element->QueryInfo(kInfoWindow, nullptr, 0)));
  if (!window) return;
  QorPtr<PostedNotification> call(new PostedNotification(element, code));
  // The local pointer drops its own reference on return, possibly before the call has run; this
  // one is for the waiting call.
  call->AddRef();
  window->PostCall(call.Get(), argument, 0, 0);
}

// The slide's steps: every value straight from its start to its target.
void Linear(int32_t* out, const int32_t* start, const int32_t* target, int32_t count, double t, intptr_t) {
  for (int32_t i = 0; i < count; ++i) out[i] = start[i] + static_cast<int32_t>((target[i] - start[i]) * t + 0.5);
}

// Besides comparing places, this is used with an all-zero rectangle to tell a display that has not
// been laid out yet.
bool SameRect(const TRect& a, const TRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Layout works with edges, but the element's change record wants an origin and a size: left 200,
// right 800 becomes x 200, width 600.
ElementGeometry PlaceOf(const TRect& r) {
  ElementGeometry g{};
  g.x = r.left;
  g.y = r.top;
  g.width = r.right - r.left;
  g.height = r.bottom - r.top;
  return g;
}

// Moves the element from one place to another over the duration (at once without one).
void MoveDisplay(IElement* window, const TRect& from, const TRect& to, int32_t duration) {
  // The change carries both ends of the move, so the caller must give the place where the display
  // really stands; a zero or negative duration sends no step callback and a time of 0.
  ElementChange change{};
  change.start = PlaceOf(from);
  change.target = PlaceOf(to);
  change.callback = duration > 0 ? &Linear : nullptr;
  window->HandleEvent(static_cast<int32_t>(kChangePosition | kChangeSize), 0, duration > 0 ? duration : 0, &change,
                      nullptr, 0, 0);
}

TRect ReadBorder(IZmlInterfaceDefinition* interface) {
  TRectF r{0, 0, 0, 0};
  // No interface, or none with that rectangle, means no border. The fractions are cut off, so 10.8
  // becomes 10.
  if (!interface || interface->FindRect(W(u"border_offset"), &r) < 0) return TRect{0, 0, 0, 0};
  return TRect{int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
}

// The names of the "display_state" preference: split at commas, double quotes group, a backslash
// takes the next character as it is, blanks and tabs around a name are dropped.
std::vector<Text> SplitNames(const Text& text) {
  // For example, the text a, "b,c" ,d\,e gives the three names a then b,c then d,e: the quotes and
  // the backslash are dropped, and the commas they protect stay in the names.
  std::vector<Text> names;
  Text current;
  bool quoted = false;
  auto finish = [&] {
    // The trimming runs after quotes and backslashes are resolved, so blanks at the ends of a
    // quoted name go too, and a name of blanks alone is left out.
    int start = 0, end = current.Length();
    while (start < end && (current.Chars()[start] == ' ' || current.Chars()[start] == '\t')) ++start;
    while (end > start && (current.Chars()[end - 1] == ' ' || current.Chars()[end - 1] == '\t')) --end;
    if (end > start) names.push_back(Text(current.Chars() + start, end - start));
    current = Text();
  };
  for (int i = 0; i < text.Length(); ++i) {
    unsigned short c = text.Chars()[i];
    // A backslash as the very last character has nothing to take and is kept as an ordinary
    // character.
    if (c == '\\' && i + 1 < text.Length()) {
      c = text.Chars()[++i];
    } else if (c == '"') {
      quoted = !quoted;
      continue;
    } else if (c == ',' && !quoted) {
      finish();
      continue;
    }
    unsigned short one[1] = {c};
    current.Assign(one, 1, false);
  }
  // The last name has no comma after it, so it must be finished here; with empty text this adds
  // nothing.
  finish();
  return names;
}

// The script methods.
enum Selector : intptr_t { kDisplayWindow, kToggleWindow, kHistory };
struct Method {
  const char16_t* name;
  Selector selector;
};
// Each script name is tied to the selector by which Call tells the methods apart; a new method
// needs an entry here and a branch there.
constexpr Method kMethods[] = {{u"DisplayWindow", kDisplayWindow}, {u"ToggleWindow", kToggleWindow}, {u"History", kHistory}};

int Call(ScriptCallContext* context) {
  // The context is the pointer that RegisterMethods passed as an integer. It was a DisplayWindow
  // pointer there and must be read back as the same type.
  auto* self = reinterpret_cast<DisplayWindow*>(context->context);
  if (context->selector == kHistory) {
    int32_t steps = 0;
    if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("I"), &steps) < 0) return kScriptBadArguments;
    self->History(steps);
    return kOk;
  }
  // The two remaining methods both take a single text, so the name is read once before they part.
  Text name;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &name) < 0) return kScriptBadArguments;
  if (context->selector == kToggleWindow) {
    self->Toggle(name);
    return kOk;
  }
  const bool opened = self->Open(name, DisplayWindow::kForward, Text(), true);
  Text result;
  // Only DisplayWindow answers its caller, with the text 1 or 0; a call without a result object
  // still opens the display.
  result.AppendFormat(W(u"%d"), opened ? 1 : 0);
  if (auto* data = context->result ? static_cast<IScriptData*>(context->result->QueryScriptInterface(IID_ScriptData))
                                   : nullptr)
    data->SetText(result);
  return kOk;
}

}  // namespace

// ---- the frame ----

FrameWindow::FrameWindow(IQorObject* outer) : ElementBase(&IID_Element, outer) {}

IElement* FrameWindow::Make(IExtensionHost* host) {
  void* out = nullptr;
  if (HandOutElement<FrameWindow, IElement>(&out, static_cast<IQorObject*>(host)) != kOk) return nullptr;
  return static_cast<IElement*>(out);
}

void* FrameWindow::GetInterface(const Guid& iid) {
  // Both identifiers lead to the component member. Open asks for the component face, while
  // Configure asks for the frame type to find out whether an element is a frame.
  if (iid == IID_ComponentWindow || iid == CLSID_FrameWindowType) return static_cast<IComponentWindow*>(&m_component);
  return ElementBase::GetInterface(iid);
}

int32_t FrameWindow::Notify(int32_t code, intptr_t value) {
  HandleInterfaceWindowNotify(code, value);
  return ElementBase::Notify(code, value);
}

bool FrameWindow::Configure(IElement* window, IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interface) {
  void* face = nullptr;
  // A window of another kind doesn't know the frame type, so it is turned down here before the
  // casts below. The face is borrowed, not counted.
  if (!window || window->QueryInterface(CLSID_FrameWindowType, &face, false, nullptr) != kOk || !face) return false;
  // The component face is a member of the kind: its outer object is the kind.
  FrameWindow* self = static_cast<Component*>(static_cast<IComponentWindow*>(face))->Frame();
  // Without a definition the element is null, and the attributes below are read from that null
  // element.
  IXmlElement* element = definition ? definition->GetPropertyElement() : nullptr;
  static constexpr ElementKeyword kEdges[] = {{"top", kComponentTop},       {"left", kComponentLeft},
                                              {"right", kComponentRight},   {"bottom", kComponentBottom},
                                              {"all", kComponentCentre}};
  // An edge that is missing or unknown makes the frame a centre display, the same as "all".
  self->m_edge = ReadKeyword(ElementAttribute(element, "edge"), kEdges, 5, kComponentCentre);
  self->m_thickness = ReadInterval(ElementAttribute(element, "thickness"));
  // A negative thickness would turn the band inside out in Layout, where it is added to the edge.
  if (self->m_thickness < 0) self->m_thickness = 0;
  self->m_title = ElementAttribute(element, "title");
  const TRect b = ReadBorder(interface);
  // The order left, top, right, bottom is the one Layout relies on when it adds up borders.
  self->m_border[0] = b.left;
  self->m_border[1] = b.top;
  self->m_border[2] = b.right;
  self->m_border[3] = b.bottom;
  // Files dropped anywhere on the frame are its own (the markup's window answers the hit).
  if (definition) definition->SetExtraHitFlags(definition->GetExtraHitFlags() | kModeDropTarget);
  return true;
}

TString<unsigned short>* FrameWindow::Component::GetTitle(TString<unsigned short>* out) {
  *out = m_outer->m_title;
  return out;
}

TString<unsigned short>* FrameWindow::Component::GetSubtitle(TString<unsigned short>* out) {
  *out = Text();
  return out;
}

int32_t* FrameWindow::Component::GetBorderOffsets(int32_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = m_outer->m_border[i];
  return out;
}

// ---- the display window ----

TRect SlideOutside(int32_t kind, const TRect& place, TPoint windowSize, bool fromRight) {
  // Shifts the rectangle without changing its size, so a slide moves the display and never
  // stretches it.
  auto moved = [&](int32_t dx, int32_t dy) {
    return TRect{place.left + dx, place.top + dy, place.right + dx, place.bottom + dy};
  };
  // In a window of 800 by 600, a left band from 0 to 200 moves by -200 to stand at -200 to 0, and
  // a bottom band from 550 to 600 moves by 50 to 600 to 650. Each ends up just outside its edge.
  switch (kind) {
    case kComponentTop:
      return moved(0, -place.bottom);  // its bottom at the window's top
    case kComponentLeft:
      return moved(-place.right, 0);  // its right edge at the window's left
    case kComponentRight:
      return moved(windowSize.x - place.left, 0);
    case kComponentBottom:
      return moved(0, windowSize.y - place.top);
    default:
      // A centre display travels the full window width, so one at 200 to 800 in an 800 wide window
      // starts from 1000 to 1600 when it comes from the right.
      return moved(fromRight ? windowSize.x : -windowSize.x, 0);
  }
}

DisplayWindow::DisplayWindow(IQorObject* outer) : ElementBase(&IID_Element, outer) {}

DisplayWindow::~DisplayWindow() = default;

IElement* DisplayWindow::Make(IExtensionHost* host) {
  void* out = nullptr;
  if (HandOutElement<DisplayWindow, IElement>(&out, static_cast<IQorObject*>(host)) != kOk) return nullptr;
  return static_cast<IElement*>(out);
}

// Finds the display window behind an element by asking for a private kind identifier; null for a
// null element or one of another kind. The result is not counted, so the caller must keep the
// element alive.
DisplayWindow* DisplayWindow::From(IElement* window) {
  void* face = nullptr;
  if (!window || window->QueryInterface(IID_DisplayWindowKind, &face, false, nullptr) != kOk) return nullptr;
  return static_cast<DisplayWindow*>(face);
}

void* DisplayWindow::GetInterface(const Guid& iid) {
  // This must hand out the DisplayWindow pointer itself, since From casts the untyped result
  // straight back to that type.
  if (iid == IID_DisplayWindowKind) return this;
  return ElementBase::GetInterface(iid);
}

// Only remembers the names from the preference; the displays are opened in Notify once the window
// is attached. A missing section or value leaves the start list as it was.
bool DisplayWindow::Configure(IElement* window, IZmlWindowDefinition*, IZmlInterfaceDefinition*) {
  DisplayWindow* self = From(window);
  if (!self) return false;
  QorPtr<IPrefs> prefs;
  Text state;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) == kOk && prefs &&
      prefs->OpenSection(W(u"zimbrel/gui/quarn"), false) == kOk && prefs->GetStringW(W(u"display_state"), state) == kOk)
    self->m_startNames = SplitNames(state);
  return true;
}

void DisplayWindow::RegisterMethods() {
  if (!m_methods)
    m_methods = RegisterWindowMethods(this, u"Quarn Display", u"/zimbrel/help/displaywindow/", kMethods, &Call,
                                      reinterpret_cast<intptr_t>(this));
}

// Drives the window's life: attaching registers the script methods and opens the start displays, a
// new geometry lays everything out again, and detaching sends all displays away. The base class
// handles the code first and its answer is the one returned.
int32_t DisplayWindow::Notify(int32_t code, intptr_t value) {
  HandleInterfaceWindowNotify(code, value);
  const int32_t answer = ElementBase::Notify(code, value);
  if (code == kNotifyAttached) {
    RegisterMethods();
    if (!m_started) {
      // Set before the displays are opened, so an attach that comes in meanwhile, or a later one,
      // does not open them twice.
      m_started = true;
      // Start displays appear without a slide and stay out of the history.
      for (const Text& name : m_startNames) Open(name, kPlain, Text(), false);
    }
    Layout();
  }
  if (code == kNotifyGeometry) Layout();
  if (code == kNotifyDetached) {
    std::vector<Display> open;
    {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      // The list is emptied under the lock and the detaching is done after it, so whatever the
      // displays call back finds no entries left and no lock held by this step.
      open.swap(m_open);
    }
    for (Display& d : open) d.window->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
  }
  return answer;
}

// Displays opened while this window's own attach still waits are attached after they were laid
// out, and the moves made before an attach are dropped with it, so they would keep their attach
// records (no size, or all of the window): once a child stands, every display is put where the
// last layout placed it. While displays slide that would cut their slides short: then only the
// child that came is placed.
int32_t DisplayWindow::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  const int32_t answer = ElementBase::ChildNotify(code, child, value);
  // Only the arrival of a child needs placing; other child notifications pass through to the base
  // class alone.
  if (code != kNotifyAttached || !child) return answer;
  std::vector<std::pair<QorPtr<IElement>, TRect>> places;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The signed difference stays right when the millisecond clock wraps: with the clock at
    // 0xFFFFFFF0 and an end at 0x10 it is 32, so the slide still counts as running.
    const bool sliding = static_cast<int32_t>(m_motionEnds - platform::MilliClockNow()) > 0;
    for (const Display& d : m_open)
      if (!sliding || d.window.Get() == child) places.emplace_back(d.window, d.placed);
  }
  // The displays are moved from the copied list without the lock. One that Layout has not placed
  // yet has an all-zero place and is skipped, as it would otherwise shrink to nothing.
  for (const auto& [window, placed] : places)
    if (!SameRect(placed, TRect{0, 0, 0, 0})) MoveDisplay(window.Get(), placed, placed, 0);
  return answer;
}

void DisplayWindow::NoteMotion(int32_t duration) {
  // A move without duration leaves the recorded end alone.
  if (duration <= 0) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const uint32_t ends = platform::MilliClockNow() + static_cast<uint32_t>(duration);
  // Keeps the latest end, so a short move started during a long slide does not make ChildNotify
  // believe that everything has come to rest.
  if (static_cast<int32_t>(ends - m_motionEnds) > 0) m_motionEnds = ends;
}

QorPtr<IZmlInterfaceDefinition> DisplayWindow::Interface() {
  int32_t type = 0;
  auto* found = static_cast<IZmlInterfaceDefinition*>(GetProperty(kZmlInterfaceProperty, &type, true, true));
  return QorPtr<IZmlInterfaceDefinition>(found);
}

size_t DisplayWindow::PlaceFor(int32_t kind) {
  // A band goes before the first one of its own or a later kind. As Layout fills from the outside
  // in, a second top band takes the window's edge and pushes the older one inwards.
  if (kind >= kComponentTop && kind <= kComponentBottom)
    for (size_t i = 0; i < m_open.size(); ++i)
      if (m_open[i].kind >= kind && m_open[i].kind <= kComponentBottom) return i;
  // Any other band goes in front of the centre display, which has to stay last: Open and CloseAt
  // find it at the back, and Layout gives it what the bands leave.
  if (!m_open.empty() && m_open.back().kind == kComponentCentre && kind != kComponentCentre) return m_open.size() - 1;
  return m_open.size();
}

bool DisplayWindow::Open(const TString<unsigned short>& name, int32_t mode, const TString<unsigned short>& parameter,
                         bool history) {
  // Fails without an interface even for a name that is a class ID, since the display's own Open is
  // handed the interface.
  QorPtr<IZmlInterfaceDefinition> interface = Interface();
  if (!interface || name.IsEmpty()) return false;
  // The display: a component named by its class ID, else the interface's window of that name made
  // as a frame inside this window.
  QorPtr<IElement> window = OpenComponent(name);
  IElement* made = nullptr;
  // Reached when the name is no class ID, and also when it is one whose class made no component
  // window.
  if (!window &&
      (interface->CreateWindowTree(CLSID_FrameWindowType, CLSID_FrameWindowType, name.Chars(), name.Chars(),
                                   static_cast<IElement*>(this), nullptr, &made, nullptr, nullptr, 0, 0, kChildAttach,
                                   kZmlUseDefinitionOffsets | kZmlUseDefinitionAlignment, nullptr, true,
                                   nullptr) != kOk ||
       !made)) {
    QorPtr<IConsoleLog> console;
    if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, console.Out(), nullptr) == kOk && console) {
      Text line;
      line.AppendFormat(W(u"Unable to locate display \"%s\".\n"), name.Chars());
      console->Write(kConsoleError, line.Chars(), true);
    }
    return false;
  }
  if (!window) window = QorPtr<IElement>(made);
  QorPtr<IComponentWindow> face;
  // A display that has no component face or refuses to open is already attached as a child, so it
  // must be detached again. The list and the history are untouched at this point.
  if (window->QueryInterface(IID_ComponentWindow, face.Out(), true, nullptr) != kOk || !face ||
      !face->Open(interface.Get(), parameter.Chars())) {
    window->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
    return false;
  }
  const int32_t kind = face->GetKind();
  {
    // The replaced centre display must be closed before the new one is inserted and before the
    // history is cut: CloseAt still needs m_position to point at the entry of the display that
    // leaves.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (kind == kComponentCentre && !m_open.empty() && m_open.back().kind == kComponentCentre)
      CloseAt(m_open.size() - 1, mode);
    m_open.insert(m_open.begin() + std::ptrdiff_t(PlaceFor(kind)), Display{name, window, face, kind});
    if (history && kind == kComponentCentre) {
      // Opening something new drops the entries ahead of the current one. With A, B and C stored
      // and position 1, opening D leaves A and D and sets the position to 2.
      m_history.resize(size_t(m_position));
      m_history.push_back(HistoryEntry{name, parameter});
      m_position = int32_t(m_history.size());
    }
  }
  // Naming the new window lets Layout slide it in, while the others just move to their changed
  // places.
  Layout(window.Get(), mode);
  return true;
}

// A component's window, attached as a child of this window: the name is its class ID, with or
// without braces. Null when the name is none or the class makes no component window.
QorPtr<IElement> DisplayWindow::OpenComponent(const TString<unsigned short>& name) {
  // The braces are taken off only as a pair; text that then doesn't parse as a class ID gives
  // null, and Open goes on to look for a window of that name.
  TString<unsigned short> digits = name;
  if (name.Length() > 2 && name.Chars()[0] == '{' && name.Chars()[name.Length() - 1] == '}')
    digits = TString<unsigned short>(name.Chars() + 1, name.Length() - 2);
  Guid clsid{};
  if (!clsid.FromString(digits)) return QorPtr<IElement>();
  QorPtr<IComponentWindow> component;
  QorPtr<IElement> window;
  if (QorClient::CreateInstance(clsid, IID_ComponentWindow, component.Out(), nullptr) != kOk || !component ||
      component->QueryInterface(IID_Element, window.Out(), true, nullptr) != kOk || !window)
    return QorPtr<IElement>();
  ElementEvent record{};
  record.parent = static_cast<IElement*>(this);
  record.flags = kFlagVisible;
  record.attachFlags = kChildAttach;
  // The component is made on its own, so it must be attached here; a frame gets its parent when
  // the window tree is created.
  window->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
  return window;
}

// A display closing slides out the way it came (a centre display that a new one replaces leaves
// on the side the new one does not come from) and goes when the slide ends.
void DisplayWindow::CloseAt(size_t index, int32_t mode) {
  // The copy keeps the window and its face referenced after the entry is erased. Callers hold
  // m_lock, and they do the new layout themselves.
  Display d = m_open[index];
  // The subtitle of a leaving centre display is stored as its entry's parameter, so that History
  // can hand it back to Open and the display can return to where it was.
  if (d.kind == kComponentCentre && m_position >= 1 && size_t(m_position) <= m_history.size())
    d.face->GetSubtitle(&m_history[size_t(m_position) - 1].parameter);
  m_open.erase(m_open.begin() + std::ptrdiff_t(index));
  const int32_t duration = mode == kPlain ? 0 : AnimationDuration();
  if (duration > 0) {
    TPoint size{0, 0};
    QueryInfo(kInfoContentSize, &size, sizeof size);
    PostNotification(d.window.Get(), kNotifyExtro, duration);
    NoteMotion(duration);
    // Going backward the old centre leaves to the right, as the new one comes in from the left;
    // otherwise the two sides are swapped.
    MoveDisplay(d.window.Get(), d.placed, SlideOutside(d.kind, d.placed, size, mode == kBackward), duration);
  }
  // The duration goes along with the detach so that the window lasts through its slide; with 0 it
  // goes at once.
  d.window->HandleEvent(kEventDetach, uint32_t(duration), 0, nullptr, nullptr, 0, 0);
}

int32_t DisplayWindow::AnimationDuration() {
  int32_t type = 0;
  void* value = GetProperty("AnimationDuration", &type, false, false);
  // An integer property carries its number in the pointer value itself, so it must not be
  // dereferenced.
  if (type == kPropertyInteger) return static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
  int32_t parsed = 0;
  if (type == kPropertyText && value &&
      ReadTextLong(TString<unsigned short>(static_cast<const unsigned short*>(value)), &parsed) > 0)
    return parsed;
  // Used when the property is missing, has another type or is text that does not parse. A zero or
  // negative number that was set is returned as it is, and callers then do without the slide.
  return kDefaultAnimationMs;
}

void DisplayWindow::Toggle(const TString<unsigned short>& name) {
  // Remembered so that the layout or the opening happens after the lock is released.
  bool closed = false;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Runs from the back because CloseAt erases the entry: the indexes still to visit stay valid.
    // Every display of that name is closed, not just the first.
    for (size_t i = m_open.size(); i-- > 0;)
      if (m_open[i].name == name) {
        CloseAt(i, kForward);
        closed = true;
      }
  }
  // The others take the room back as the closed one slides out.
  if (closed)
    Layout(nullptr, kPlain, AnimationDuration());
  else
    Open(name, kForward, Text(), true);
}

// Steps through the centre displays shown before, negative for back. A target before the first or
// after the last entry does nothing.
void DisplayWindow::History(int32_t steps) {
  if (steps == 0) return;
  HistoryEntry entry;
  int32_t target;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Positions count from 1, so with three entries and position 3 a step of -1 gives target 2,
    // stored at index 1.
    target = m_position + steps;
    if (target < 1 || size_t(target) > m_history.size()) return;
    entry = m_history[size_t(target) - 1];
  }
  // Opened without a new history entry, which would cut off the entries ahead. The lock is free
  // here, so the entry was copied first.
  if (!Open(entry.name, steps < 0 ? kBackward : kForward, entry.parameter, false)) return;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Set only after a successful Open: until then CloseAt needs the old position to store the
  // leaving display's subtitle in the right entry, and a failed step leaves the position alone.
  m_position = target;
}

// Each band along its edge inside the bands before it; the centre display over what the bands
// leave (it is made after them, so over the whole window it would cover them). Only displays whose
// place changed are moved (over moveDuration), so a slide in progress runs on.
void DisplayWindow::Layout(IElement* opening, int32_t mode, int32_t moveDuration) {
  // A snapshot of one display, taken under the lock, so that the moving and notifying below can
  // run without it.
  struct Place {
    QorPtr<IElement> window;
    int32_t kind, size;
    int32_t border[4];
    TRect placed;
  };
  std::vector<Place> places;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (const Display& d : m_open) {
      Place p{d.window, d.kind, d.face->GetSize(), {0, 0, 0, 0}, d.placed};
      d.face->GetBorderOffsets(p.border);
      places.push_back(p);
    }
  }
  TPoint size{0, 0};
  QueryInfo(kInfoContentSize, &size, sizeof size);
  // Only a display being opened slides in, and only outside plain mode; the others follow
  // moveDuration.
  const int32_t duration = opening && mode != kPlain ? AnimationDuration() : 0;
  // The room still free, starting as the whole content area and shrinking with each band.
  TRect free{0, 0, size.x, size.y};
  for (const Place& p : places) {
    TRect r = free;
    // A band is its size plus the borders across it. In 800 by 600, a top band of size 40 with
    // borders 4 and 6 takes 0 to 50; a left band of 200 without borders then starts at 50, and the
    // centre gets 200, 50 to 800, 600.
    const int32_t band = p.size + (p.kind == kComponentTop || p.kind == kComponentBottom ? p.border[1] + p.border[3]
                                                                                          : p.border[0] + p.border[2]);
    switch (p.kind) {
      case kComponentTop:
        r.bottom = r.top + band;
        free.top = r.bottom;
        break;
      case kComponentLeft:
        r.right = r.left + band;
        free.left = r.right;
        break;
      case kComponentRight:
        r.left = r.right - band;
        free.right = r.left;
        break;
      case kComponentBottom:
        r.top = r.bottom - band;
        free.bottom = r.top;
        break;
      default:
        break;  // the centre: what the bands leave
    }
    // The opening display starts outside its edge and is told of its intro; the place recorded
    // below is already its target.
    const bool slides = p.window.Get() == opening && duration > 0;
    if (slides) {
      PostNotification(p.window.Get(), kNotifyIntro, duration);
      NoteMotion(duration);
      MoveDisplay(p.window.Get(), SlideOutside(p.kind, r, size, mode != kBackward), r, duration);
    } else if (p.window.Get() == opening || !SameRect(r, p.placed)) {
      // A display that was never placed has no start to move from, so it is put straight into its
      // place whatever moveDuration says.
      const bool placedBefore = !SameRect(p.placed, TRect{0, 0, 0, 0});
      if (placedBefore) NoteMotion(moveDuration);
      MoveDisplay(p.window.Get(), placedBefore ? p.placed : r, r, placedBefore ? moveDuration : 0);
    }
    // The list may have changed since the snapshot, so the entry is found by its window, and one
    // closed meanwhile is passed over. CloseAt and ChildNotify start from the place stored here.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (Display& d : m_open)
      if (d.window.Get() == p.window.Get()) d.placed = r;
  }
}

// The names are those given to Open, in layout order: outer bands first, with the centre display
// at the end.
std::vector<TString<unsigned short>> DisplayWindow::OpenNames() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  std::vector<Text> names;
  for (const Display& d : m_open) names.push_back(d.name);
  return names;
}

std::vector<TString<unsigned short>> DisplayWindow::OpenTitles() {
  // The faces are copied and counted under the lock, and the titles are asked for after it, so a
  // display's own code does not run while the list is locked.
  std::vector<QorPtr<IComponentWindow>> faces;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (const Display& d : m_open) faces.push_back(d.face);
  }
  std::vector<Text> titles;
  for (const QorPtr<IComponentWindow>& face : faces) {
    Text title;
    face->GetTitle(&title);
    titles.push_back(title);
  }
  return titles;
}

// Counted from 1 as in History, where position 1 is the oldest entry kept.
int32_t DisplayWindow::HistoryPosition() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_position;
}

}  // namespace gui
