// GenericObject: a native script function, bound to a callback, a selector
// and a context value. Calling it fills a ScriptCallContext and runs the
// callback (IScriptFunctionBinding.h tells the answers).
//
// Threading: the function's lock is held only while its parent is read.
#pragma once

#include "framework/foundation/QorObject.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/ScriptObjectCore.h"

class GenericObject final : public QorObject<GenericObject, ScriptObjectCore, IScriptFunctionBinding> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IScriptObject>(IID_ScriptObject),
                                    Face::Of<IScriptFunctionBinding>(IID_ScriptFunctionBinding)};

  GenericObject();

  int GetKind() override { return kScriptFunction; }
  bool Call(IScriptObject** result, IScriptEngine* engine, IScriptObject* callerThis, IScriptObject* thisObject,
            IScriptObject* arguments) override;
  bool Assign(IScriptObject* source, bool share) override;
  void* GetKindInterface() override { return static_cast<IScriptFunctionBinding*>(this); }
  void* QueryScriptInterface(const Guid& iid) override;

  bool Bind(ScriptMethodCallback callback, int32_t selector, intptr_t context) override;

 private:
  friend QorObject;
  ~GenericObject() = default;

  ScriptMethodCallback m_callback = nullptr;
  int32_t m_selector = 0;
  intptr_t m_context = 0;
};
