/*
 * Connects a toolkit element with a script object and a markup definition, so that one window can
 * run event scripts and draw its definition's look. The script object is made first, during the
 * build; the definition arrives through the link face, and configuring then copies its scripts and
 * dock points into the script object and the element. After that, notifications and pointer
 * presses are translated to event names, looked up among the script object's children and run with
 * an optional "params" scope. Insertion attaches the script object to the engine and lists it
 * under its parent window or its interface, and detachment undoes this after the last event
 * script. Drawing, hit testing and shaping read the definition afresh on each call and report
 * nothing done while there is none.
 */
#include "zml/widgets/ZmlWindow.h"

#include <cstdio>

#include "gui/IStatusListener.h"
#include "toolkit/IPlacement.h"
#include "toolkit/IWindow.h"
#include "zml/ZmlModule.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptObject.h"
#include "zml/script/ScriptRuntime.h"
#include "zml/widgets/ZmlScriptValues.h"
#include "zml/widgets/ZmlWindowMethods.h"

namespace {

using Text = TString<unsigned short>;

// Null passes through, so the result of ScriptOf can be handed in unchecked. An object that is no
// container gives null as well.
IScriptContainer* ContainerOf(IScriptObject* object) {
  return object ? static_cast<IScriptContainer*>(object->QueryScriptInterface(IID_ScriptContainer)) : nullptr;
}

// Asks without adding a reference, so the pointer is borrowed: it must not be released, and it is
// good only while the element's host lives.
IScriptObject* ScriptOf(IElement* element) {
  void* out = nullptr;
  if (!element || element->QueryInterface(IID_ScriptObject, &out, false, nullptr) != kOk) return nullptr;
  return static_cast<IScriptObject*>(out);
}

// Accepts ASCII letters, digits and the underscore, with no digit in front: "OnClick2" passes,
// "2Click" and "On-Click" do not. The empty name is refused first, since the loop would let it
// through.
bool IsIdentifier(const Text& name) {
  if (name.IsEmpty()) return false;
  for (int i = 0; i < name.Length(); ++i) {
    const unsigned short c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

}  // namespace

// The scope of an event script with arguments: a container holding the value "params".
QorPtr<IScriptObject> ZmlWindowCore::CallerWith(IScriptObject* params) {
  // The name is set before the child is added, so the container receives it already as "params".
  // Without params the result is null, which RunEventScript takes as no caller scope.
  QorPtr<IScriptObject> caller(NewScriptContainer());
  IScriptContainer* container = ContainerOf(caller.Get());
  if (!container || !params) return QorPtr<IScriptObject>();
  params->SetName(Text(W(u"params")));
  container->AddChild(params);
  return caller;
}

namespace {

// Null for an unlisted code, which DispatchNotification takes as no script to run.
const char* DockEventName(int32_t code) {
  switch (code) {
    case kDockSlaveDocked:
      return "OnDockSlave";
    case kDockSlaveUndocked:
      return "OnUndockSlave";
    case kDockMasterDocked:
      return "OnDockMaster";
    case kDockMasterUndocked:
      return "OnUndockMaster";
    default:
      return nullptr;
  }
}

// Null for other pointer codes, such as moves, so DispatchPointer leaves before it builds any
// arguments.
const char* PointerEventName(int32_t code) {
  switch (code) {
    case kPointerLeftDown:
      return "OnLeftButtonDown";
    case kPointerLeftUp:
      return "OnLeftButtonUp";
    case kPointerMiddleDown:
      return "OnMiddleButtonDown";
    case kPointerMiddleUp:
      return "OnMiddleButtonUp";
    case kPointerRightUp:
      return "OnRightButtonUp";
    case kPointerRightDown:
      return "OnRightButtonDown";
    default:
      return nullptr;
  }
}

// The events without arguments, by notification (and, for the pairs, by whether data is set).
const char* PlainEventName(int32_t code, intptr_t data) {
  // The two hover cases read data as a flag, non-zero for entering and zero for leaving; the other
  // cases ignore it.
  switch (code) {
    case kNotifyClick:
      return "OnClick";
    case kNotifyHoverOwner:
      return data ? "OnMouseTopOver" : "OnMouseTopExit";
    case kNotifyPointerInside:
      return data ? "OnMouseOver" : "OnMouseExit";
    case kNotifyDoubleClick:
      return "OnDoubleClick";
    case kNotifyGeometry:
      return "OnLocationChange";
    case kNotifyShown:
      return "OnShow";
    case kNotifyHidden:
      return "OnHide";
    case kNotifyEnabled:
      return "OnEnable";
    case kNotifyDisabled:
      return "OnDisable";
    case kZmlNotifyInit:
      return "OnInit";
    default:
      return nullptr;
  }
}

}  // namespace

// The definition is the one counted reference here. The script pointer is borrowed from the host
// and must not be released.
ZmlWindowCore::~ZmlWindowCore() {
  if (m_definition) m_definition->Release();
}

// Looks for a script object already in the host, and otherwise makes one aggregated into it. A
// failure is not reported: m_script stays null, and the methods that need it test for that and do
// nothing.
void ZmlWindowCore::MakeScript(IExtensionHost* host, bool hasElement, const char16_t* className) {
  m_hasElement = hasElement;
  // A host that already answers a script object (a type built into another's host) keeps it.
  m_script = ScriptOf(Face());
  if (!m_script && host) {
    void* made = nullptr;
    if (CreateZmlObject(CLSID_AggregatedScriptObject, &made, host) == kOk && made) {
      auto* extension = static_cast<IExtension*>(made);
      // The host must take its reference before the creator's is given up, otherwise the new
      // object would go with its last reference.
      host->AddExtension(extension);
      extension->OwnRelease();  // the host holds the one reference left
      // The face is asked again because the object was made as an extension; its script interface
      // is reached through the host, which now knows it.
      m_script = ScriptOf(Face());
    }
  }
  if (!m_script) return;
  m_script->AddClassName(Text(W(className)));
  Text name;
  Face()->QueryInfo(kInfoName, &name, sizeof(name));
  m_script->SetName(name);
  m_script->SetVersion(kScriptVersion1);
}

int ZmlWindow::Build() {
  const int rc = ZmlWindowOf<ElementBase>::Build(u"ZML_Window");
  // Registration waits for a successful build, because the script object does not exist before. A
  // kOk result still does not promise a script object, only a usable element.
  if (rc == kOk) zml_window_methods::Register(this);
  return rc;
}

// Answered by GetInterface only: the host's extensions are asked for it to find the window's core.
// {6A0E93D1-2B7C-4E55-9C1F-4D8E0B7A3F21}
constexpr Guid kZmlWindowSelf = {0x6A0E93D1, 0x2B7C, 0x4E55, {0x9C, 0x1F, 0x4D, 0x8E, 0x0B, 0x7A, 0x3F, 0x21}};

// The cast back from void is exact because CoreInterface hands out a ZmlWindowCore pointer.
// Returning the element face there instead would give a wrong address, as the core is a second
// base class.
ZmlWindowCore* ZmlWindowCore::From(IElement* element) {
  void* self = nullptr;
  if (!element || element->QueryInterface(kZmlWindowSelf, &self, false, nullptr) != kOk) return nullptr;
  return static_cast<ZmlWindowCore*>(self);
}

// Null means the identifier is not the core's, and GetInterface then goes on to the element base.
void* ZmlWindowCore::CoreInterface(const Guid& iid) {
  if (iid == kZmlWindowSelf) return this;
  if (iid == IID_ZmlWindowLink) return static_cast<IZmlWindowLink*>(&m_link);
  return nullptr;
}

void ZmlWindowCore::Link::SetDefinition(IZmlWindowDefinition* definition) {
  if (definition == m_owner->m_definition) return;
  // The new reference is taken before the old one is dropped, so a definition kept alive only
  // through the old one survives the change. Null clears the definition.
  if (definition) definition->AddRef();
  if (m_owner->m_definition) m_owner->m_definition->Release();
  m_owner->m_definition = definition;
}

void ZmlWindowCore::Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) {
  // The two arguments are independent: either may be null, and its half is then skipped.
  // InterfaceWindowList later reads the name stored here, so this must come before a top window is
  // inserted for it to be listed.
  if (interfaceDefinition) {
    Text unique;
    interfaceDefinition->GetAttribute(unique, "unique_name");
    Face()->SetProperty(kZmlInterfaceNameProperty, const_cast<unsigned short*>(unique.Chars()), kPropertyText);
  }
  if (definition) {
    BindScripts(definition);
    AddDockPoints(definition);
  }
}

void ZmlWindowCore::BindScripts(IZmlWindowDefinition* definition) {
  if (!m_script || !definition) return;
  // Setting the text of an existing child replaces it, so the last write wins. With entries 0
  // "OnClick" = a and 2 "OnClick" = b, the loop writes b, then a, and a stays.
  for (int32_t i = definition->GetScriptCount() - 1; i >= 0; --i) {
    const ZmlScriptEntry* entry = definition->GetScript(i);
    if (!entry || !IsIdentifier(entry->name) || entry->text.IsEmpty()) continue;
    IScriptObject* child = nullptr;
    if (!m_script->GetChild(entry->name, &child, true) || !child) continue;
    // GetChild hands out a counted child; the holder gives that reference back on every way out of
    // this pass.
    QorPtr<IScriptObject> held(child);
    if (auto* data = static_cast<IScriptData*>(child->QueryScriptInterface(IID_ScriptData))) data->SetText(entry->text);
  }
}

void ZmlWindowCore::AddDockPoints(IZmlWindowDefinition* definition) {
  for (bool master : {true, false}) {
    TArray<IPlacement*> points;
    const int32_t count = definition->GetDockPoints(&points, master);
    for (int32_t i = count - 1; i >= 0; --i) {
      Face()->AddDockPoint(points[i], master);
      // GetDockPoints fills the array with counted placements, so each is released once the
      // element has been given it.
      points[i]->Release();
    }
  }
}

bool ZmlWindowCore::RunEventScript(const char* name, IScriptObject* caller) {
  return RunEventScript(name, caller, nullptr, nullptr);
}

bool ZmlWindowCore::RunEventScript(const char* name, IScriptObject* caller, Text* result, bool* found) {
  // Cleared before any early return, so the caller never reads a stale answer.
  if (found) *found = false;
  if (!m_script) return false;
  IScriptObject* script = nullptr;
  if (!m_script->FindChild(Text(TString<char>(name)), &script) || !script) return false;
  QorPtr<IScriptObject> held(script);
  // Only the window's own scripts are events: a method of the same name is not run.
  if (script->GetKind() != kScriptData) return false;
  // Set before the engine is looked up: found true with a false return means the script exists but
  // did not run through, while found false means there is none.
  if (found) *found = true;
  ScriptEngine* engine = script_runtime::Engine();
  if (!engine) return false;
  IScriptObject* answer = nullptr;
  // An answer is requested only when the caller wants text. Without an answer that holds data,
  // result keeps what the caller had in it.
  const bool ran = script->Call(result ? &answer : nullptr, engine, nullptr, m_script, caller);
  QorPtr<IScriptObject> answerHeld(answer);
  if (IScriptData* data = result ? zml_values::DataOf(answer) : nullptr) data->GetText(*result);
  return ran;
}

// Insertion and detachment also maintain the script tree, so they are handled ahead of the plain
// names. The return value tells whether a script ran, not whether the notification was known.
bool ZmlWindowCore::DispatchNotification(int32_t code, intptr_t data) {
  if (!m_script) return false;
  if (code == kNotifyInserted) {
    Inserted(reinterpret_cast<const ElementEvent*>(data));
    return false;
  }
  if (code == kNotifyDetached) {
    // The script must run before Destroyed, which detaches the script object from the engine and
    // takes the window off its interface's list.
    const bool ran = RunEventScript("OnDestroy", nullptr);
    Destroyed();
    return ran;
  }
  // No return here: after showing the hint, control goes on to the name lookup, so
  // "OnMouseTopOver" still runs.
  if (code == kNotifyHoverOwner && data) {
    int32_t type = 0;
    auto* hint = static_cast<const unsigned short*>(Face()->GetProperty(kZmlHoverHintProperty, &type, false, false));
    if (hint && type == kPropertyText && hint[0]) ShowHint(Text(hint));
  }
  if (code == kNotifyDocking) {
    const auto* change = reinterpret_cast<const DockChange*>(data);
    const char* name = change ? DockEventName(change->code) : nullptr;
    if (!name) return false;
    QorPtr<IScriptObject> params = zml_values::Texts({change->name});
    return RunEventScript(name, CallerWith(params.Get()).Get());
  }
  if (code == kZmlNotifyIntro || code == kZmlNotifyExtro) {
    // The script gets the same 32 bits twice, signed and then unsigned: 0xFFFFFFFF arrives as "-1"
    // and "4294967295".
    const auto word = static_cast<uint32_t>(data);
    QorPtr<IScriptObject> params =
        zml_values::Texts({zml_values::Format("%d", static_cast<int32_t>(word)), zml_values::Format("%u", word)});
    return RunEventScript(code == kZmlNotifyIntro ? "OnIntro" : "OnExtro", CallerWith(params.Get()).Get());
  }
  const char* name = PlainEventName(code, data);
  return name && RunEventScript(name, nullptr);
}

bool ZmlWindowCore::DispatchPointer(int32_t code, const TPoint* point) {
  const char* name = PointerEventName(code);
  if (!name || !m_script) return false;
  // A press without a point is reported at 0, 0 rather than dropped.
  const TPoint at = point ? *point : TPoint{0, 0};
  QorPtr<IScriptObject> xy =
      zml_values::NamedTexts({{u"x", zml_values::Format("%d", at.x)}, {u"y", zml_values::Format("%d", at.y)}});
  // The coordinates are wrapped once more, so "params" holds a single object with the values x and
  // y, not the two numbers themselves.
  QorPtr<IScriptObject> params = zml_values::Objects({xy.Get()});
  return RunEventScript(name, CallerWith(params.Get()).Get());
}

void ZmlWindowCore::Inserted(const ElementEvent* record) {
  ScriptEngine* engine = script_runtime::Engine();
  if (!engine || !record) return;
  // m_script needs no test, as DispatchNotification leaves early without one.
  m_script->Attach(engine);
  if (!record->name.IsEmpty()) m_script->SetName(record->name);
  if (record->parent) {
    IScriptContainer* parent = ContainerOf(ScriptOf(record->parent));
    // The flag is set only when the parent's container took the child; Destroyed uses it to tell
    // whether the interface's list has to be searched. A window with a parent returns here in any
    // case and never enters that list.
    if (parent && parent->AddChild(m_script)) m_listedUnderParent = true;
    return;
  }
  QorPtr<IScriptObject> windows = InterfaceWindowList();
  auto* list = windows ? static_cast<IScriptData*>(windows->QueryScriptInterface(IID_ScriptData)) : nullptr;
  if (!list) return;
  // A top window is listed by assigning its script object to a new array element, which is why
  // Destroyed finds it again by comparing value texts.
  if (IScriptObject* entry = list->AddElement()) entry->Assign(m_script, false);
}

void ZmlWindowCore::Destroyed() {
  QorPtr<IScriptObject> windows = m_listedUnderParent ? QorPtr<IScriptObject>() : InterfaceWindowList();
  if (auto* list = windows ? static_cast<IScriptData*>(windows->QueryScriptInterface(IID_ScriptData)) : nullptr) {
    Text handle;
    m_script->GetValue(handle);
    // Runs backwards so that removing an entry does not shift those still to be visited: after
    // entry 1 of 3 goes, only the old entry 2 moves, and it was already checked.
    for (int i = list->GetCount() - 1; i >= 0; --i) {
      Text text;
      if (auto* data = zml_values::DataOf(list->GetElement(i))) data->GetText(text);
      if (text == handle) list->RemoveElement(i);
    }
  }
  // Comes last, after the script object's own value has been read for the comparison.
  m_script->Detach(script_runtime::Engine());
}

QorPtr<IScriptObject> ZmlWindowCore::InterfaceWindowList() {
  int32_t type = 0;
  auto* name = static_cast<const unsigned short*>(Face()->GetProperty(kZmlInterfaceNameProperty, &type, false, false));
  ScriptEngine* engine = script_runtime::Engine();
  // The name is missing until Configure has stored it, so a window inserted without that step
  // belongs to no list.
  if (!engine || !name || type != kPropertyText || !name[0]) return QorPtr<IScriptObject>();
  IScriptObject* app = nullptr;
  if (!engine->FindGlobal(Text(W(u"app")), &app) || !app) return QorPtr<IScriptObject>();
  QorPtr<IScriptObject> at(app);
  for (const Text& step : {Text(W(u"interfaces")), Text(name), Text(W(u"windows"))}) {
    IScriptObject* next = nullptr;
    if (!at->FindChild(step, &next) || !next) return QorPtr<IScriptObject>();
    // The assignment releases the step before, so just the object last reached stays counted and
    // is returned.
    at = QorPtr<IScriptObject>(next);
  }
  return at;
}

void ZmlWindowCore::ShowHint(const TString<unsigned short>& hint) {
  IElement* at = Face();
  // The holder below releases what it holds, so the borrowed face needs a reference of its own
  // first.
  at->AddRef();
  QorPtr<IElement> top(at);
  while (IElement* parent = reinterpret_cast<IElement*>(at->QueryInfo(kInfoParent, nullptr, 0))) {
    // The parent arrives counted and replaces the child in the holder. at is a plain pointer kept
    // alive by top, so the two must move together.
    top = QorPtr<IElement>(parent);
    at = parent;
  }
  QorPtr<IStatusListener> status;
  if (top->QueryInterface(IID_StatusListener, status.Out(), true, nullptr) == kOk && status)
    status->ShowText(hint.Chars(), 1);
}

double ZmlWindowCore::RealProperty(const char* name, double fallback) {
  int32_t type = 0;
  auto* value = static_cast<const double*>(Face()->GetProperty(name, &type, false, false));
  // A property of another type also gives the fallback; its bytes are not read as a real.
  return value && type == kPropertyDouble ? ReadStoredReal(value) : fallback;
}

ZmlDrawState ZmlWindowCore::DrawState() {
  // With none of the properties set, this gives full opacity, no turn, time 0 and natural size.
  // The values are positional and must keep the order of the fields in ZmlDrawState.
  return ZmlDrawState{static_cast<float>(RealProperty(kZmlOpacityProperty, 1.0)),
                      static_cast<float>(RealProperty(kZmlAngleProperty, 0.0)),
                      static_cast<float>(RealProperty(kZmlTimeProperty, 0.0)),
                      static_cast<float>(RealProperty(kZmlZoomProperty, 1.0)), 0.0f};
}

QorPtr<IWindow> ZmlWindowCore::ToolkitWindow() {
  return QorPtr<IWindow>(reinterpret_cast<IWindow*>(Face()->QueryInfo(kInfoWindow, nullptr, 0)));
}

double ZmlWindowCore::Level() {
  const auto flags = static_cast<uint32_t>(Face()->QueryInfo(kInfoFlags, nullptr, 0));
  return (flags & kFlagDisabled) ? 0.5 : 1.0;
}

TRect ZmlWindowCore::ContentRect() {
  // Starts at zero, so a query that writes nothing leaves an empty rectangle.
  TPoint size{0, 0};
  Face()->QueryInfo(kInfoContentSize, &size, sizeof(size));
  return TRect{0, 0, size.x, size.y};
}

bool ZmlWindowCore::DrawLook(ISurface* target, const TRect& rect, const ZmlStateWeights* weights) {
  // Testing the definition first spares the four property reads when there is nothing to draw.
  return m_definition && DrawLook(target, rect, weights, DrawState());
}

bool ZmlWindowCore::DrawLook(ISurface* target, const TRect& rect, const ZmlStateWeights* weights,
                             const ZmlDrawState& state) {
  if (!m_definition) return false;
  const auto flags = static_cast<uint32_t>(Face()->QueryInfo(kInfoFlags, nullptr, 0));
  // The disabled level is passed apart from the opacity in state, so disabling a window does not
  // alter its opacity property.
  return m_definition->DrawStateImages(&rect, target, weights, (flags & kFlagLayered) != 0, Level(), &state);
}

uint32_t ZmlWindowCore::HitTestLook(const TPoint* point) {
  if (!m_definition || !point) return 0;
  const TRect rect = ContentRect();
  return m_definition->HitTest(&rect, point);
}

bool ZmlWindowCore::ShapeLook(IRegion* region, int32_t width, int32_t height) {
  const TRect rect{0, 0, width, height};
  return m_definition && region && m_definition->GetShapeRegion(&rect, region);
}

void ZmlWindowCore::HandleOwnNotification(int32_t code, intptr_t value) {
  if (code == kNotifyAttached && m_definition) {
    const unsigned short* hint = m_definition->GetHoverHint();
    // An empty hint in the definition leaves a property that is already set untouched.
    if (hint && hint[0]) Face()->SetProperty(kZmlHoverHintProperty, const_cast<unsigned short*>(hint), kPropertyText);
  }
  if (code == kNotifySizing && m_definition && value) {
    // The size is changed in place, so the element base, notified afterwards, sees the limited
    // one. With limits 100 x 50 and 300 x 200, a proposed 80 x 400 becomes 100 x 200. The maximum
    // is applied last and wins if the two conflict.
    auto* size = reinterpret_cast<TPoint*>(value);
    TPoint limit{0, 0};
    if (m_definition->GetSize(&limit, kZmlMinimumSize)) {
      if (size->x < limit.x) size->x = limit.x;
      if (size->y < limit.y) size->y = limit.y;
    }
    if (m_definition->GetSize(&limit, kZmlMaximumSize)) {
      if (size->x > limit.x) size->x = limit.x;
      if (size->y > limit.y) size->y = limit.y;
    }
  }
  // Level differs between the two states, so the look has to be drawn again.
  if (code == kNotifyEnabled || code == kNotifyDisabled)
    Face()->HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0);
}

// Counterpart of the AddChild in Inserted, run by the parent when a child reports its detachment.
// Nothing happens when either side has no script object.
void ZmlWindowCore::ChildLeft(IElement* child) {
  IScriptObject* script = ScriptOf(child);
  if (IScriptContainer* container = ContainerOf(m_script); container && script) {
    container->RemoveChildObject(script);
    script->Detach(script_runtime::Engine());
  }
}
