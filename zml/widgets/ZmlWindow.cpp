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

IScriptContainer* ContainerOf(IScriptObject* object) {
  return object ? static_cast<IScriptContainer*>(object->QueryScriptInterface(IID_ScriptContainer)) : nullptr;
}

IScriptObject* ScriptOf(IElement* element) {
  void* out = nullptr;
  if (!element || element->QueryInterface(IID_ScriptObject, &out, false, nullptr) != kOk) return nullptr;
  return static_cast<IScriptObject*>(out);
}

bool IsIdentifier(const Text& name) {
  if (name.IsEmpty()) return false;
  for (int i = 0; i < name.Length(); ++i) {
    const unsigned short c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The scope of an event script with arguments: a container holding the value "params".
QorPtr<IScriptObject> CallerWith(IScriptObject* params) {
  QorPtr<IScriptObject> caller(NewScriptContainer());
  IScriptContainer* container = ContainerOf(caller.Get());
  if (!container || !params) return QorPtr<IScriptObject>();
  params->SetName(Text(W(u"params")));
  container->AddChild(params);
  return caller;
}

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

ZmlWindow::ZmlWindow(IQorObject* outer, const Guid* implementation)
    : ElementBase(implementation, outer), m_link(this) {}

ZmlWindow::~ZmlWindow() {
  if (m_definition) m_definition->Release();
}

int ZmlWindow::Build() {
  const int rc = Assemble();
  if (rc != kOk) return rc;
  // A host that already answers a script object (a type built into another's host) keeps it.
  m_script = ScriptOf(this);
  if (!m_script) {
    void* made = nullptr;
    if (CreateZmlObject(CLSID_AggregatedScriptObject, &made, Host()) == kOk && made) {
      auto* extension = static_cast<IExtension*>(made);
      Host()->AddExtension(extension);
      extension->OwnRelease();  // the host holds the one reference left
      m_script = ScriptOf(this);
    }
  }
  if (!m_script) return kOk;  // a window without scripts is still a window
  m_script->AddClassName(Text(W(u"ZML_Window")));
  Text name;
  QueryInfo(kInfoName, &name, sizeof(name));
  m_script->SetName(name);
  m_script->SetVersion(kScriptVersion1);
  zml_window_methods::Register(this);
  return kOk;
}

// Answered by GetInterface only: the host's extensions are asked for it to find the window itself.
// {6A0E93D1-2B7C-4E55-9C1F-4D8E0B7A3F21}
constexpr Guid kZmlWindowSelf = {0x6A0E93D1, 0x2B7C, 0x4E55, {0x9C, 0x1F, 0x4D, 0x8E, 0x0B, 0x7A, 0x3F, 0x21}};

ZmlWindow* ZmlWindow::From(IElement* element) {
  void* self = nullptr;
  if (!element || element->QueryInterface(kZmlWindowSelf, &self, false, nullptr) != kOk) return nullptr;
  return static_cast<ZmlWindow*>(self);
}

void* ZmlWindow::GetInterface(const Guid& iid) {
  if (iid == kZmlWindowSelf) return this;
  if (iid == IID_ZmlWindowLink) return static_cast<IZmlWindowLink*>(&m_link);
  return ElementBase::GetInterface(iid);
}

void ZmlWindow::Link::SetDefinition(IZmlWindowDefinition* definition) {
  if (definition == m_owner->m_definition) return;
  if (definition) definition->AddRef();
  if (m_owner->m_definition) m_owner->m_definition->Release();
  m_owner->m_definition = definition;
}

void ZmlWindow::ParseProperties(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) {
  if (interfaceDefinition) {
    Text unique;
    interfaceDefinition->GetAttribute(unique, "unique_name");
    SetProperty(kZmlInterfaceNameProperty, const_cast<unsigned short*>(unique.Chars()), kPropertyText);
  }
  if (definition) {
    BindScripts(definition);
    AddDockPoints(definition);
  }
}

void ZmlWindow::BindScripts(IZmlWindowDefinition* definition) {
  if (!m_script || !definition) return;
  for (int32_t i = definition->GetScriptCount() - 1; i >= 0; --i) {
    const ZmlScriptEntry* entry = definition->GetScript(i);
    if (!entry || !IsIdentifier(entry->name) || entry->text.IsEmpty()) continue;
    IScriptObject* child = nullptr;
    if (!m_script->GetChild(entry->name, &child, true) || !child) continue;
    QorPtr<IScriptObject> held(child);
    if (auto* data = static_cast<IScriptData*>(child->QueryScriptInterface(IID_ScriptData))) data->SetText(entry->text);
  }
}

void ZmlWindow::AddDockPoints(IZmlWindowDefinition* definition) {
  for (bool master : {true, false}) {
    TArray<IPlacement*> points;
    const int32_t count = definition->GetDockPoints(&points, master);
    for (int32_t i = count - 1; i >= 0; --i) {
      AddDockPoint(points[i], master);
      points[i]->Release();
    }
  }
}

bool ZmlWindow::RunEventScript(const char* name, IScriptObject* caller) {
  if (!m_script) return false;
  IScriptObject* script = nullptr;
  if (!m_script->FindChild(Text(TString<char>(name)), &script) || !script) return false;
  QorPtr<IScriptObject> held(script);
  // Only the window's own scripts are events: a method of the same name is not run.
  if (script->GetKind() != kScriptData) return false;
  ScriptEngine* engine = script_runtime::Engine();
  if (!engine) return false;
  return script->Call(nullptr, engine, nullptr, m_script, caller);
}

bool ZmlWindow::DispatchNotification(int32_t code, intptr_t data) {
  if (!m_script) return false;
  if (code == kNotifyInserted) {
    Inserted(reinterpret_cast<const ElementEvent*>(data));
    return false;
  }
  if (code == kNotifyDetached) {
    const bool ran = RunEventScript("OnDestroy", nullptr);
    Destroyed();
    return ran;
  }
  if (code == kNotifyHoverOwner && data) {
    int32_t type = 0;
    auto* hint = static_cast<const unsigned short*>(GetProperty(kZmlHoverHintProperty, &type, false, false));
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
    const auto word = static_cast<uint32_t>(data);
    QorPtr<IScriptObject> params =
        zml_values::Texts({zml_values::Format("%d", static_cast<int32_t>(word)), zml_values::Format("%u", word)});
    return RunEventScript(code == kZmlNotifyIntro ? "OnIntro" : "OnExtro", CallerWith(params.Get()).Get());
  }
  const char* name = PlainEventName(code, data);
  return name && RunEventScript(name, nullptr);
}

bool ZmlWindow::DispatchPointer(int32_t code, const TPoint* point) {
  const char* name = PointerEventName(code);
  if (!name || !m_script) return false;
  const TPoint at = point ? *point : TPoint{0, 0};
  QorPtr<IScriptObject> xy =
      zml_values::NamedTexts({{u"x", zml_values::Format("%d", at.x)}, {u"y", zml_values::Format("%d", at.y)}});
  QorPtr<IScriptObject> params = zml_values::Objects({xy.Get()});
  return RunEventScript(name, CallerWith(params.Get()).Get());
}

void ZmlWindow::Inserted(const ElementEvent* record) {
  ScriptEngine* engine = script_runtime::Engine();
  if (!engine || !record) return;
  m_script->Attach(engine);
  if (!record->name.IsEmpty()) m_script->SetName(record->name);
  if (record->parent) {
    IScriptContainer* parent = ContainerOf(ScriptOf(record->parent));
    if (parent && parent->AddChild(m_script)) m_scriptParent = record->parent;
    return;
  }
  QorPtr<IScriptObject> windows = InterfaceWindowList();
  auto* list = windows ? static_cast<IScriptData*>(windows->QueryScriptInterface(IID_ScriptData)) : nullptr;
  if (!list) return;
  if (IScriptObject* entry = list->AddElement()) entry->Assign(m_script, false);
}

void ZmlWindow::Destroyed() {
  QorPtr<IScriptObject> windows = m_scriptParent ? QorPtr<IScriptObject>() : InterfaceWindowList();
  if (auto* list = windows ? static_cast<IScriptData*>(windows->QueryScriptInterface(IID_ScriptData)) : nullptr) {
    Text handle;
    m_script->GetValue(handle);
    for (int i = list->GetCount() - 1; i >= 0; --i) {
      Text text;
      if (auto* data = zml_values::DataOf(list->GetElement(i))) data->GetText(text);
      if (text == handle) list->RemoveElement(i);
    }
  }
  m_script->Detach(script_runtime::Engine());
}

QorPtr<IScriptObject> ZmlWindow::InterfaceWindowList() {
  int32_t type = 0;
  auto* name = static_cast<const unsigned short*>(GetProperty(kZmlInterfaceNameProperty, &type, false, false));
  ScriptEngine* engine = script_runtime::Engine();
  if (!engine || !name || type != kPropertyText || !name[0]) return QorPtr<IScriptObject>();
  IScriptObject* app = nullptr;
  if (!engine->FindGlobal(Text(W(u"app")), &app) || !app) return QorPtr<IScriptObject>();
  QorPtr<IScriptObject> at(app);
  for (const Text& step : {Text(W(u"interfaces")), Text(name), Text(W(u"windows"))}) {
    IScriptObject* next = nullptr;
    if (!at->FindChild(step, &next) || !next) return QorPtr<IScriptObject>();
    at = QorPtr<IScriptObject>(next);
  }
  return at;
}

void ZmlWindow::ShowHint(const TString<unsigned short>& hint) {
  QorPtr<IElement> top;
  IElement* at = this;
  AddRef();
  top = QorPtr<IElement>(this);
  while (IElement* parent = reinterpret_cast<IElement*>(at->QueryInfo(kInfoParent, nullptr, 0))) {
    top = QorPtr<IElement>(parent);
    at = parent;
  }
  QorPtr<IStatusListener> status;
  if (top->QueryInterface(IID_StatusListener, status.Out(), true, nullptr) == kOk && status)
    status->ShowText(hint.Chars(), 1);
}

double ZmlWindow::RealProperty(const char* name, double fallback) {
  int32_t type = 0;
  auto* value = static_cast<const double*>(GetProperty(name, &type, false, false));
  return value && type == kPropertyDouble ? *value : fallback;
}

ZmlDrawState ZmlWindow::DrawState() {
  return ZmlDrawState{static_cast<float>(RealProperty(kZmlOpacityProperty, 1.0)),
                      static_cast<float>(RealProperty(kZmlAngleProperty, 0.0)),
                      static_cast<float>(RealProperty(kZmlTimeProperty, 0.0)),
                      static_cast<float>(RealProperty(kZmlZoomProperty, 1.0)), 0.0f};
}

QorPtr<IWindow> ZmlWindow::ToolkitWindow() {
  return QorPtr<IWindow>(reinterpret_cast<IWindow*>(QueryInfo(kInfoWindow, nullptr, 0)));
}

bool ZmlWindow::Draw(ISurface* target, const DrawContext* context) {
  const auto flags = static_cast<uint32_t>(QueryInfo(kInfoFlags, nullptr, 0));
  const double level = (flags & kFlagDisabled) ? 0.5 : 1.0;
  bool drew = false;
  if (m_definition) {
    TPoint size{0, 0};
    QueryInfo(kInfoContentSize, &size, sizeof(size));
    const TRect rect{0, 0, size.x, size.y};
    const ZmlDrawState state = DrawState();
    drew = m_definition->DrawStateImages(&rect, target, nullptr, (flags & kFlagLayered) != 0, level, &state);
  }
  const bool inner = ElementBase::Draw(target, context);
  return drew || inner;
}

uint32_t ZmlWindow::HitTest(const TPoint* point) {
  if (!m_definition || !point) return 0;
  TPoint size{0, 0};
  QueryInfo(kInfoContentSize, &size, sizeof(size));
  const TRect rect{0, 0, size.x, size.y};
  return m_definition->HitTest(&rect, point);
}

bool ZmlWindow::ShapeRegion(IRegion* region, int32_t width, int32_t height) {
  const TRect rect{0, 0, width, height};
  if (m_definition && region && m_definition->GetShapeRegion(&rect, region)) return true;
  ElementBase::ShapeRegion(region, width, height);
  return true;
}

void ZmlWindow::HandleOwnNotification(int32_t code, intptr_t value) {
  if (code == kNotifyAttached && m_definition) {
    const unsigned short* hint = m_definition->GetHoverHint();
    if (hint && hint[0]) SetProperty(kZmlHoverHintProperty, const_cast<unsigned short*>(hint), kPropertyText);
  }
  if (code == kNotifySizing && m_definition && value) {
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
  if (code == kNotifyEnabled || code == kNotifyDisabled) HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0);
}

int32_t ZmlWindow::Notify(int32_t code, intptr_t value) {
  DispatchNotification(code, value);
  HandleOwnNotification(code, value);
  // While attached the window holds itself; the detach holds its own reference while it tells.
  if (code == kNotifyAttached) AddRef();
  const int32_t answer = ElementBase::Notify(code, value);
  if (code == kNotifyDetached) Release();
  return answer;
}

int32_t ZmlWindow::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  if (code == kNotifyDetached && m_script) {
    IScriptObject* script = ScriptOf(child);
    if (IScriptContainer* container = ContainerOf(m_script); container && script) {
      container->RemoveChildObject(script);
      script->Detach(script_runtime::Engine());
    }
  }
  return ElementBase::ChildNotify(code, child, value);
}

int32_t ZmlWindow::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  DispatchPointer(code, point);
  return ElementBase::PointerInput(code, point, mode, value);
}
