/*
 * Runs a native callback as a script function. Call looks up the parent and the "params" child and
 * makes the answer value itself, while CallOtherwise serves CallPrepared, whose caller supplies
 * them. Both paths end in RunCallback and succeed only when the callback returns 0.
 */
#include "zml/script/GenericObject.h"

#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptValueHost.h"
#include "zml/script/ScriptTexts.h"

GenericObject::GenericObject() { InitBase(script_values::ObjectBase()); }

// The result is an uncounted void*, so the caller must cast it back to exactly the type chosen for
// that iid; the base class pointers may differ in address.
void* GenericObject::QueryScriptInterface(const Guid& iid) {
  if (iid == IID_OwnScriptFunction) return this;
  if (iid == IID_OwnScriptCore) return static_cast<ScriptObjectCore*>(this);
  if (iid == IID_ScriptObject) return static_cast<IScriptObject*>(this);
  return nullptr;
}

bool GenericObject::Bind(ScriptMethodCallback callback, int32_t selector, intptr_t context) {
  m_callback = callback;
  m_selector = selector;
  m_context = context;
  return true;
}

bool GenericObject::Assign(IScriptObject*, bool) {
  ReportError(TString<unsigned short>(W(script_texts::kAssignFunction)));
  return false;
}

// A missing parent is still a success when thisObject is given: *parent is then null and
// RunCallback takes thisObject as the target.
bool GenericObject::FindParent(IScriptObject* thisObject, QorPtr<IScriptObject>* parent) {
  IScriptObject* parentRaw = nullptr;
  GetParent(&parentRaw);
  *parent = QorPtr<IScriptObject>(parentRaw);
  if (parentRaw || thisObject) return true;
  ReportError(TString<unsigned short>(W(script_texts::kObjectGone)));
  return false;
}

void GenericObject::ReportBadArguments(const ScriptCallContext& context) {
  script_values::ReportError(context.method, TString<unsigned short>(W(script_texts::kInvalidParameters)));
}

bool GenericObject::Call(IScriptObject** result, IScriptEngine* engine, IScriptObject* callerThis,
                         IScriptObject* thisObject, IScriptObject* arguments) {
  QorPtr<IScriptObject> parent;
  if (!FindParent(thisObject, &parent)) return false;
  QorPtr<IScriptObject> params;
  if (arguments) arguments->GetChild(script_texts::ParamsName(), reinterpret_cast<IScriptObject**>(params.Out()), true);
  QorPtr<IScriptObject> answer(NewScriptValue());
  if (!answer || !m_callback) return false;
  ScriptCallContext context;
  context.method = Name();
  const int code =
      RunCallback(context, parent.Get(), answer.Get(), engine, callerThis, thisObject, arguments, params.Get());
  // *result must come in null or holding a reference, which is released here. The answer is handed
  // over even when the callback failed; the early returns above leave *result untouched.
  if (result) {
    if (*result) (*result)->Release();
    *result = answer.Detach();
  }
  return code == 0;
}

bool GenericObject::CallOtherwise(ScriptCallContext& context, IScriptObject* answer, IScriptEngine* engine,
                                  IScriptObject* callerThis, IScriptObject* thisObject, IScriptObject* arguments,
                                  IScriptObject* params) {
  // Keeps a looked-up parent alive until the callback has returned; thisObject needs no such hold
  // when it is the parent itself.
  QorPtr<IScriptObject> held;
  IScriptObject* parent = thisObject;
  if (!thisObject || !ParentIs(thisObject)) {
    if (!FindParent(thisObject, &held)) return false;
    parent = held.Get();
  }
  if (!answer || !m_callback) return false;
  if (!context.method.SharesBufferWith(Name())) context.method = Name();
  return RunCallback(context, parent, answer, engine, callerThis, thisObject, arguments, params) == 0;
}
