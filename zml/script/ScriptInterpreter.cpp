/*
 * Runs a script's tokens in one of two ways, chosen at each call by a process-wide flag that the
 * environment seeds and a setter can switch. The compiled way runs a frame over a fresh scope,
 * then copies its value into a new data object. The caller's result is replaced only as the last
 * step.
 */
#include "zml/script/ScriptInterpreter.h"

#include <atomic>
#include <string>

#include "framework/foundation/BasicErrors.h"
#include "platform/Process.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptFrames.h"
#include "zml/script/ScriptObject.h"
#include "zml/script/ScriptRunSupport.h"
#include "zml/script/ScriptWalk.h"

namespace {

using script_run::Hold;
using script_run::Retain;
using script_run::Value;

std::atomic<bool>& WalkFlag() {
  // The initializer runs once, on first use, so later changes of the environment go unnoticed; a
  // value other than "1" leaves the walk off.
  static std::atomic<bool> walk([] {
    std::string value;
    return platform::GetEnvironment("ZB2_SCRIPT_WALK", &value) && value == "1";
  }());
  return walk;
}

// Runs the compiled form in a frame of its own, with a new scope over the
// arguments object; the value is copied into a new value for the caller.
int Evaluate(ScriptEngine& engine, const ScriptTokenList& tokens, IScriptObject** result,
                   IScriptObject* thisObject, IScriptObject* arguments, IScriptObject* callingObject) {
  Value scope = Hold(NewScriptContainer());
  if (!scope) return kErrOutOfMemory;
  if (arguments) scope->SetBase(arguments);
  const Value self = Retain(thisObject);  // held for the run, so registers may borrow it
  script_eval::Frame frame(engine, tokens, thisObject, scope.Get(), script_run::ThreadDepth().depth);
  script_eval::Reg value;
  const int rc = frame.Run(callingObject, &value);
  // A failed run leaves *result as it was, and a null result skips the copy.
  if (rc != kOk || !result) return rc;
  script_eval::Reg copy;
  frame.CallResult(value, &copy);
  ScriptDataObject* made = NewScriptData();
  if (!made) return kErrOutOfMemory;
  if (copy.IsNumber())
    made->SetNumberDirect(copy.number);
  else if (copy.kind == script_eval::Reg::kToken)
    made->SetTextAndNumber(copy.token->text, copy.token->isNumber, copy.token->number);
  else if (copy.kind == script_eval::Reg::kText) {
    made->SetTextDirect(copy.TextRef());
    // The marks go with the text: without kScriptMarkOutside, ArgumentFromOutside would take
    // outside text for the program's own.
    made->SetMarks(copy.marks);
  } else
    made->Assign(copy.object, false);
  // On entry *result must be null or a reference this call may release.
  if (*result) (*result)->Release();
  *result = made;
  return kOk;
}

}  // namespace

// Relaxed order is enough, since the flag publishes no other data.
bool ScriptRunsByWalk() { return WalkFlag().load(std::memory_order_relaxed); }
void SetScriptRunsByWalk(bool walk) { WalkFlag().store(walk, std::memory_order_relaxed); }

int RunScript(ScriptEngine& engine, const ScriptTokenList& tokens, IScriptObject** result, IScriptObject* thisObject,
              IScriptObject* arguments, IScriptObject* callingObject) {
  if (ScriptRunsByWalk()) return WalkScript(engine, tokens, result, thisObject, arguments, callingObject);
  return Evaluate(engine, tokens, result, thisObject, arguments, callingObject);
}
