#include "gui/app/QuarnGui.h"

#include <algorithm>

#include "framework/foundation/QorClient.h"
#include "gui/app/AppState.h"
#include "gui/app/GuiServices.h"
#include "gui/packages/InterfaceEnumerator.h"
#include "ioworks/prefs/IPrefs.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

constexpr int kGuiScriptVersion = 0x5000;

const TString<unsigned short> kRootName(W(u"zimbrel"));

QorPtr<IPrefs> PlayerSection() {
  QorPtr<IPrefs> prefs;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk || !prefs ||
      prefs->OpenSection(W(u"zimbrel/player"), true) < 0)
    return QorPtr<IPrefs>();
  return prefs;
}

IScriptContainer* ContainerOf(IScriptObject* object) {
  return object ? static_cast<IScriptContainer*>(object->QueryScriptInterface(IID_ScriptContainer)) : nullptr;
}

// A new container script object of the markup module for an installed interface, with its
// "windows" value, attached.
QorPtr<IScriptObject> NewInterfaceObject(const TString<unsigned short>& uniqueName) {
  QorPtr<IScriptObject> object, windows;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptObject, object.Out(), nullptr) != kOk || !object ||
      QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptDataObject, windows.Out(), nullptr) != kOk || !windows)
    return QorPtr<IScriptObject>();
  object->SetName(uniqueName);
  object->AddClassName(TString<unsigned short>(W(u"Interface")));
  object->SetVersion(kScriptVersion1);
  windows->SetName(TString<unsigned short>(W(u"windows")));
  if (IScriptContainer* container = ContainerOf(object.Get())) container->AddChild(windows.Get());
  object->Attach(nullptr);
  return object;
}

}  // namespace

QuarnGui::QuarnGui(GuiServices& services) : m_services(services) {
  // The script object first: it answers the script faces for the object from then on.
  if (CreateExtension(CLSID_ZmlModule, CLSID_AggregatedScriptObject) == kOk) {
    void* face = nullptr;
    if (QueryInterface(IID_ScriptObject, &face, false, nullptr) == kOk) m_script = static_cast<IScriptObject*>(face);
  }
  if (!m_script) return;
  m_script->SetName(kRootName);
  m_script->AddClassName(TString<unsigned short>(W(u"Zimbrel2:QuarnGui")));
  m_script->SetVersion(kGuiScriptVersion);
}

QuarnGui::~QuarnGui() { ReleaseExtensions(); }

bool QuarnGui::Init() {
  if (m_script) {
    m_attached = m_script->Attach(nullptr);
    if (m_services.engine)
      m_registered = m_services.engine->RegisterGlobal(static_cast<IQuarnGui*>(this), TString<unsigned short>());
  }
  if (QorPtr<IPrefs> prefs = PlayerSection()) {
    prefs->EnsureBool(W(u"append"), true);
    prefs->EnsureBool(W(u"playimmediately"), true);
  }
  return true;
}

void QuarnGui::Shutdown() {
  if (m_registered && m_services.engine) m_services.engine->UnregisterGlobal(kRootName);
  m_registered = false;
  if (m_attached && m_script) m_script->Detach(nullptr);
  m_attached = false;
}

uint32_t* QuarnGui::GetAddFileFlags(uint32_t* out) {
  if (!out) return out;
  bool append = true, play = true;
  if (QorPtr<IPrefs> prefs = PlayerSection()) {
    prefs->GetBool(W(u"append"), append);
    prefs->GetBool(W(u"playimmediately"), play);
  }
  *out = (append ? kAddFilesAppend : 0u) | (play ? kAddFilesPlayNow : 0u);
  return out;
}

int QuarnGui::SetListener(IGuiListener* listener, bool add) {
  if (!listener) return kErrInvalidParameter;
  LockGuard guard(m_listenerLock);
  if (add) {
    m_listeners.push_back(listener);
    return kOk;
  }
  auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (at == m_listeners.end()) return kErrInvalidParameter;
  m_listeners.erase(at);
  return kOk;
}

int QuarnGui::QueueFiles(const unsigned short*, const StringArrayW&, uint32_t, bool) { return kErrNotImplemented; }

bool QuarnGui::HandleCommandLine(const StringArrayW&, int32_t) { return false; }

TString<unsigned short>* QuarnGui::GetAppDirectory(TString<unsigned short>* out) {
  if (out) *out = m_services.executableDirectory;
  return out;
}

IElement** QuarnGui::CreateInterfaceWindow(IElement** out, IArchive* package, const char* resource,
                                           const unsigned short* interfaceName, const unsigned short* windowName,
                                           IElement* parent, uint32_t flags, IWindowPropertySet* properties) {
  if (!out) return out;
  *out = nullptr;
  if (m_services.appState)
    *out = m_services.appState
               ->CreateInterfaceWindow(package, resource, interfaceName, windowName, parent, flags, properties)
               .Detach();
  return out;
}

intptr_t QuarnGui::HandleMessage(uint32_t, uintptr_t, intptr_t, bool* handled) {
  if (handled) *handled = false;
  return 0;
}

int QuarnGui::RegisterScriptObject(IQorObject* object, bool add) {
  if (!object) return kErrInvalidParameter;
  QorPtr<IScriptObject> script;
  const int asked = object->QueryInterface(IID_ScriptObject, script.Out(), true, nullptr);
  if (asked < 0 || !script) return asked < 0 ? asked : kErrUnknownType;
  IScriptContainer* root = ContainerOf(m_script);
  if (!root) return kErrNotInitialized;
  TString<unsigned short> name;
  script->GetName(name);
  if (!add) return root->RemoveChild(name) ? kOk : kErrNotFound;
  // A name ":zimbrel" already has keeps its object: the container would hold a second one it
  // could not find by name.
  QorPtr<IScriptObject> present;
  if (m_script->FindChild(name, OutPtr(present))) return kErrAlreadyExists;
  return root->AddChild(script.Get()) ? kOk : kErrUnknown;
}

void QuarnGui::RemoveScriptObjects() {
  IScriptContainer* root = ContainerOf(m_script);
  if (!root) return;
  StringArray<unsigned short> names;
  m_script->ListChildNames(names, kScriptAnyKind, false);
  for (int i = names.Count(); i-- > 0;) {
    QorPtr<IScriptObject> child;
    if (!m_script->FindChild(names[i], OutPtr(child)) || !child) continue;
    root->RemoveChild(names[i]);
    child->Detach(nullptr);
  }
}

void QuarnGui::RefreshInterfaceObjects() {
  QorPtr<IScriptObject> app, interfaces;
  if (m_services.engine && m_services.enumerator &&
      m_services.engine->FindGlobal(TString<unsigned short>(W(u"app")), OutPtr(app)) && app &&
      app->FindChild(TString<unsigned short>(W(u"interfaces")), OutPtr(interfaces)) && interfaces) {
    auto* list = static_cast<IScriptData*>(interfaces->QueryScriptInterface(IID_ScriptData));
    const std::vector<InterfaceInfo> installed = m_services.enumerator->List();
    for (size_t i = installed.size(); list && i-- > 0;) {
      if (list->IsArray() && list->GetMember(installed[i].uniqueName)) continue;
      QorPtr<IScriptObject> object = NewInterfaceObject(installed[i].uniqueName);
      if (object) list->AppendElement(object.Get());
    }
  }
  LockGuard guard(m_listenerLock);
  // A listener may remove itself from its call: the walk goes by index over what is left.
  for (size_t i = m_listeners.size(); i-- > 0;)
    if (i < m_listeners.size()) m_listeners[i]->OnGuiEvent(kGuiEventInterfacesChanged, 0, 0);
}

}  // namespace gui
