#include "zml/script/GenericObject.h"

#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptRuntime.h"
#include "zml/script/ScriptTexts.h"

GenericObject::GenericObject() { InitBase(script_runtime::ObjectBase()); }

void* GenericObject::QueryScriptInterface(const Guid& iid) {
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

bool GenericObject::Call(IScriptObject** result, IScriptEngine* engine, IScriptObject* callerThis,
                         IScriptObject* thisObject, IScriptObject* arguments) {
  IScriptObject* parentRaw = nullptr;
  GetParent(&parentRaw);
  QorPtr<IScriptObject> parent(parentRaw);
  if (!parent && !thisObject) {
    ReportError(TString<unsigned short>(W(script_texts::kObjectGone)));
    return false;
  }
  QorPtr<IScriptObject> params;
  if (arguments) arguments->GetChild(script_texts::ParamsName(), reinterpret_cast<IScriptObject**>(params.Out()), true);
  QorPtr<IScriptObject> answer(NewScriptValue());
  if (!answer || !m_callback) return false;

  ScriptCallContext context;
  context.method = Name();
  context.target = parent ? parent.Get() : thisObject;
  context.thisObject = thisObject;
  context.selector = m_selector;
  context.context = m_context;
  context.result = answer.Get();
  context.params = params.Get();
  context.arguments = arguments;
  context.engine = engine;
  context.callerThis = callerThis;
  const int code = m_callback(&context);
  if (code == kScriptBadArguments)
    script_runtime::ReportError(context.method, TString<unsigned short>(W(script_texts::kInvalidParameters)));
  if (result) {
    if (*result) (*result)->Release();
    *result = answer.Detach();
  }
  return code == 0;
}
