/*
 * Builds containers on top of ScriptObjectCore, which does the child handling. What is added here
 * is making a container, recognising one by its kind, and refusing Call and Assign with a reported
 * error. RegisterMethod wraps a native callback in a GenericObject and enters it as an ordinary
 * child, so a method is found by the same name lookup as data.
 */
#include "zml/script/ScriptObject.h"

#include <new>

#include "zml/script/GenericObject.h"
#include "zml/script/ScriptValueHost.h"
#include "zml/script/ScriptTexts.h"

ScriptObject::ScriptObject(IQorObject* outer, bool withBase) : ExtensionObject(outer) {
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

void* ScriptObject::QueryScriptInterface(const Guid& iid) {
  // CoreOf casts the returned void pointer straight back to ScriptObjectCore, so exactly that base
  // must be given; with several bases another face may have a different address.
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
  // AddChildObject has taken the container's own reference, so this drops the one from making. If
  // the child was refused, it ends the function's life.
  function->Release();
}
