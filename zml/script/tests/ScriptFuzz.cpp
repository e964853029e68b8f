// Fuzz target of the interpreter: the input is a script text (UTF-8), run
// against one namespace that lives across inputs, with a small step budget
// so loops end. Built into zml_tests (driven by ScriptFuzzTest.cpp) and, with
// clang, into a libFuzzer binary (scripts/fuzz.sh script_fuzz).
#include <cstddef>
#include <cstdint>

#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptRuntime.h"

namespace {

constexpr uint64_t kFuzzStepBudget = 20000;

ScriptEngine* FuzzEngine() {
  static ScriptEngine* engine = [] {
    if (!script_runtime::IsRunning()) script_runtime::Start(script_runtime::Services());
    return script_runtime::Engine();
  }();
  return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptEngine* engine = FuzzEngine();
  if (!engine || size > (1u << 16)) return 0;
  engine->SetStepBudget(kFuzzStepBudget);
  TString<unsigned short> script;
  script.AssignA(reinterpret_cast<const char*>(data), static_cast<int>(size));
  IScriptObject* result = nullptr;
  engine->Execute(script, &result, nullptr, nullptr, nullptr);
  if (result) result->Release();
  return 0;
}
