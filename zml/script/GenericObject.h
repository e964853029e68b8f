// GenericObject: a native script function, bound to a callback, a selector
// and a context value. Calling it fills a ScriptCallContext and runs the
// callback (IScriptFunctionBinding.h tells the answers).
//
// Threading: the function's lock is held only while its parent is read.
//
// A run of the interpreter calls a function of this library through
// CallPrepared where it made the arguments object itself: it hands over the
// arguments' own "params" and the answer value instead of having them looked
// up and made, and its own record, whose method name is copied only when it
// is not that name already. The callback sees exactly what Call would give.
#pragma once

#include "framework/foundation/QorObject.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/ScriptObjectCore.h"

// Answers the function class itself from QueryScriptInterface; never crosses the library.
// {8D41F0B6-2C7A-4E93-B05D-6A1E9C3F7D24}
inline constexpr Guid IID_OwnScriptFunction = {
    0x8D41F0B6, 0x2C7A, 0x4E93, {0xB0, 0x5D, 0x6A, 0x1E, 0x9C, 0x3F, 0x7D, 0x24}};

// An argument of a call as the calling run holds it: an exact integer, or
// (general) a number an operation made, which reads as its "%g" writing.
struct ScriptMadeNumber {
  double number;
  bool general;
};
// The number form of a native method whose callback only reads its
// arguments as numbers and answers a number: the answer the callback would
// write for these arguments, or false where the callback must run instead
// (nothing is done then).
using ScriptNumberMethod = bool (*)(int32_t selector, const ScriptMadeNumber* arguments, int count, double* answer);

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
  // The number form of the bound callback (null: none).
  void BindNumbers(ScriptNumberMethod numbers) { m_numbers = numbers; }
  bool HasNumbers() const { return m_numbers != nullptr; }
  // The answer of a call on thisObject with arguments that are numbers, by
  // the number form, where the call reaches the callback on its own parent
  // as CallPrepared's does; false where the call must be made.
  bool CallNumbers(IScriptObject* thisObject, const ScriptMadeNumber* arguments, int count, double* answer) {
    return m_numbers && m_callback && thisObject && ParentIs(thisObject) &&
           m_numbers(m_selector, arguments, count, answer);
  }

  // Call, where params is the arguments object's own "params" (the caller
  // made both) and answer a new empty value (null: none could be made);
  // context is the caller's record, filled here. The answer stays the
  // caller's.
  bool CallPrepared(ScriptCallContext& context, IScriptObject* answer, IScriptEngine* engine, IScriptObject* callerThis,
                    IScriptObject* thisObject, IScriptObject* arguments, IScriptObject* params) {
    // A method is called on its own container as a rule, which the caller
    // holds for the call: that parent needs no count of its own.
    if (!thisObject || !ParentIs(thisObject) || !answer || !m_callback)
      return CallOtherwise(context, answer, engine, callerThis, thisObject, arguments, params);
    // Names are set while a function is built: the record keeps the buffer.
    if (!context.method.SharesBufferWith(Name())) context.method = Name();
    return RunCallback(context, thisObject, answer, engine, callerThis, thisObject, arguments, params) == 0;
  }

 private:
  friend QorObject;
  ~GenericObject() = default;

  // CallPrepared where the parent must be looked up, or nothing is called.
  bool CallOtherwise(ScriptCallContext& context, IScriptObject* answer, IScriptEngine* engine,
                     IScriptObject* callerThis, IScriptObject* thisObject, IScriptObject* arguments,
                     IScriptObject* params);
  // The function's parent, counted, in *parent; false after the report when
  // the function has neither a parent nor an object it is called on.
  bool FindParent(IScriptObject* thisObject, QorPtr<IScriptObject>* parent);
  // Fills the record but its method name, runs the callback and reports
  // bad arguments; the callback's answer.
  int RunCallback(ScriptCallContext& context, IScriptObject* parent, IScriptObject* answer, IScriptEngine* engine,
                  IScriptObject* callerThis, IScriptObject* thisObject, IScriptObject* arguments,
                  IScriptObject* params) {
    context.target = parent ? parent : thisObject;
    context.thisObject = thisObject;
    context.selector = m_selector;
    context.context = m_context;
    context.result = answer;
    context.params = params;
    context.arguments = arguments;
    context.engine = engine;
    context.callerThis = callerThis;
    const int code = m_callback(&context);
    if (code == kScriptBadArguments) ReportBadArguments(context);
    return code;
  }
  void ReportBadArguments(const ScriptCallContext& context);

  ScriptMethodCallback m_callback = nullptr;
  ScriptNumberMethod m_numbers = nullptr;
  int32_t m_selector = 0;
  intptr_t m_context = 0;
};
