#include "zml/script/ScriptObject.h"

#include <new>

#include "zml/script/GenericObject.h"
#include "zml/script/ScriptValueHost.h"
#include "zml/script/ScriptTexts.h"

ScriptObject::ScriptObject(IQorObject* outer, bool withBase) : m_outer(outer) {
  if (withBase) InitBase(script_values::ObjectBase());
}

IScriptObject* NewScriptContainer() {
  auto* made = new (std::nothrow) ScriptObject;
  if (made) made->AddRef();
  return made;
}

IScriptContainer* AsScriptContainer(IScriptObject* object) {
  if (!object || object->GetKind() != kScriptContainer) return nullptr;
  return static_cast<IScriptContainer*>(object->GetKindInterface());
}

void* ScriptObject::OwnFace(const Guid& iid) {
  if (iid == IID_ScriptObject) return static_cast<IScriptObject*>(this);
  if (iid == IID_ScriptContainer) return static_cast<IScriptContainer*>(this);
  return nullptr;
}

int ScriptObject::QueryInterface(const Guid& iid, void** out, bool addRef, void* after) {
  if (m_outer) return m_outer->QueryInterface(iid, out, addRef, after);
  if (!out) return kErrOutOfMemory;
  *out = OwnFace(iid);
  if (!*out) return kErrUnknownType;
  if (addRef) AddRef();
  return kOk;
}

int ScriptObject::AddRef() { return m_outer ? m_outer->AddRef() : OwnAddRef(); }

int ScriptObject::Release() { return m_outer ? m_outer->Release() : OwnRelease(); }

void* ScriptObject::GetInterface(const Guid& iid) { return OwnFace(iid); }

int ScriptObject::OwnAddRef() { return m_ownRefs.fetch_add(1, std::memory_order_relaxed) + 1; }

int ScriptObject::OwnRelease() {
  int n = m_ownRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) delete this;
  return n;
}

void* ScriptObject::QueryScriptInterface(const Guid& iid) {
  if (iid == IID_OwnScriptCore) return static_cast<ScriptObjectCore*>(this);
  return OwnFace(iid);
}

bool ScriptObject::Call(IScriptObject**, IScriptEngine*, IScriptObject*, IScriptObject*, IScriptObject*) {
  ReportError(TString<unsigned short>(W(script_texts::kNotAFunction)));
  return false;
}

bool ScriptObject::Assign(IScriptObject*, bool) {
  ReportError(TString<unsigned short>(W(script_texts::kAssignComplex)));
  return false;
}

void ScriptObject::RegisterMethod(const TString<unsigned short>& name, const TString<unsigned short>& help,
                                  bool helpIsKey, ScriptMethodCallback callback, IScriptObject* owner, intptr_t context,
                                  int32_t selector) {
  auto* function = new (std::nothrow) GenericObject;
  if (!function) return;
  function->AddRef();
  function->Bind(callback, selector, context);
  function->SetName(name);
  function->SetHelp(help, helpIsKey);
  if (owner) {
    TString<unsigned short> chain;
    owner->GetClassName(chain);
    function->AddClassName(chain);
    function->SetVersion(owner->GetVersion());
  } else {
    function->AddClassName(TString<unsigned short>(W(u"Generic Object")));
    function->SetVersion(kScriptVersion1);
  }
  AddChildObject(function);
  // Without an owner the function works on whatever object it is called on.
  if (!owner) function->SetParent(nullptr);
  function->Release();
}
