/*
 * Sets up and drives the script side of a control. Init takes a preference object and has the host
 * create the script object, which AttachTo and DetachScript then put into and take out of a parent
 * container. OpenSection moves the preference object, and Notify passes a change to native
 * listeners first and to scripts second. Init has to succeed before the rest is of use.
 */
#include "audio/filters/dsps/DspControlHost.h"

#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptObject.h"

DspControlParts::~DspControlParts() {
  if (m_prefs) m_prefs->Release();
}

bool DspControlParts::Init(IExtensionHost* host, const char16_t* name, const char16_t* className,
                           const DspScriptMethod* methods, int methodCount) {
  void* prefs = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &prefs, nullptr) != kOk || !prefs) return false;
  // Stored before the steps that can still fail, so the destructor releases it even when Init
  // answers false.
  m_prefs = static_cast<IPrefs*>(prefs);
  if (host->CreateExtension(CLSID_ZmlModule, CLSID_AggregatedScriptObject) != kOk) return false;
  // The newest extension's faces, uncounted: the host holds the extension.
  void* script = nullptr;
  if (host->QueryInterface(IID_ScriptObject, &script, false, nullptr) != kOk || !script) return false;
  m_script = static_cast<IScriptObject*>(script);
  auto* container = static_cast<IScriptContainer*>(m_script->QueryScriptInterface(IID_ScriptContainer));
  if (!container) return false;
  m_script->SetName(Text(W(name)));
  m_script->AddClassName(Text(W(className)));
  m_script->SetVersion(kScriptVersion1);
  for (int i = 0; i < methodCount; ++i) {
    const DspScriptMethod& m = methods[i];
    container->RegisterMethod(Text(W(m.name)), Text(W(m.help)), true, m.callback, m_script, 0, m.selector);
  }
  return true;
}

int DspControlParts::AttachTo(IScriptObject* parent) {
  auto* container = parent ? static_cast<IScriptContainer*>(parent->QueryScriptInterface(IID_ScriptContainer)) : nullptr;
  if (!container || !m_script) return kErrUnknown;
  IScriptObject* current = nullptr;
  if (m_script->GetParent(&current)) {
    // The reference is given back at once; the next line only compares the pointer with null and
    // does not touch the object.
    if (current) current->Release();
    if (current) return kErrUnknown;
  }
  // The script language keeps a second child of the same name (found only by
  // position), so a refusal of duplicates is asked for here.
  Text name;
  m_script->GetName(name);
  IScriptObject* same = nullptr;
  if (parent->FindChild(name, &same)) {
    if (same) same->Release();
    return kErrUnknown;
  }
  if (!container->AddChild(m_script)) return kErrUnknown;
  // Comes after AddChild has succeeded, so a script object the container refuses is not attached.
  m_script->Attach(nullptr);
  return kOk;
}

void DspControlParts::DetachScript() {
  if (!m_script) return;
  m_script->Detach(nullptr);
  IScriptObject* parent = nullptr;
  // The counted parent stays alive through the removal; without a parent there is nothing more to
  // undo.
  if (m_script->GetParent(&parent) && parent) {
    if (auto* container = static_cast<IScriptContainer*>(parent->QueryScriptInterface(IID_ScriptContainer)))
      container->RemoveChildObject(m_script);
    parent->Release();
  }
}

int DspControlParts::OpenSection(IPrefs* position, const char16_t* section) {
  if (!position || !m_prefs) return kErrInvalidParameter;
  // Copying first makes the section open relative to the given position while the caller's own
  // object stays where it is.
  m_prefs->CopyFrom(position);
  return m_prefs->OpenSection(W(section), true);
}

void DspControlParts::Notify(const char16_t* event, const Text* argument) {
  // Listeners hear only that something changed; the event's name and argument go to the scripts
  // alone.
  m_listeners.ForEach([](IDspParamListener* listener, bool) { listener->OnParamsChanged(); });
  m_callbacks.FireText(Text(W(event)), argument);
}
