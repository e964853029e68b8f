// Fuzz target of the interpreter: the input is a script text (UTF-8), run
// once by its compiled form and once by the plain walk, each in a runtime of
// its own started for it (so neither sees what the other left in the
// globals), with a small step budget so loops end. The result code, the
// value and every console line of the two runs must agree; on a difference
// the target prints both and aborts. Built into zml_tests (driven by
// ScriptFuzzTest.cpp) and, with clang, into a libFuzzer binary
// (scripts/fuzz.sh script_fuzz).
//
// An input that names a timer is run both ways but not compared: a timer's
// script runs on the timer's thread when it falls due, not in the input's
// order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/zml/ScriptTestDoubles.h"
#include "testsupport/zml/ScriptValueText.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptInterpreter.h"
#include "zml/script/ScriptRuntime.h"

namespace {

constexpr uint64_t kFuzzStepBudget = 20000;

// One run of the input in a runtime of its own: the result code, the value
// and the console's lines.
std::string Outcome(const TString<unsigned short>& script, bool walk) {
  auto* log = new testsupport::RecordingConsoleLog;
  log->AddRef();
  script_runtime::Services services;
  services.log = log;
  if (script_runtime::IsRunning()) script_runtime::Stop();
  if (!script_runtime::Start(services)) std::abort();
  ScriptEngine* engine = script_runtime::Engine();
  engine->SetStepBudget(kFuzzStepBudget);
  SetScriptRunsByWalk(walk);
  IScriptObject* result = nullptr;
  const int rc = engine->Execute(script, &result, nullptr, nullptr, nullptr);
  std::string outcome = std::to_string(rc) + " " + (result ? testsupport::ScriptValueText(result) : "(none)") + "\n";
  if (result) result->Release();
  script_runtime::Stop();
  SetScriptRunsByWalk(false);
  outcome += log->All();
  log->Release();
  return outcome;
}

bool NamesTimer(const std::string& input) {
  std::string lower(input);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find("timer") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  TString<unsigned short> script;
  script.AssignA(input.c_str(), static_cast<int>(size));
  const std::string compiled = Outcome(script, false);
  const std::string walk = Outcome(script, true);
  if (compiled != walk && !NamesTimer(input)) {
    std::fprintf(stderr, "the compiled form and the walk differ on:\n%s\n--- compiled:\n%s\n--- walk:\n%s\n",
                 input.c_str(), compiled.c_str(), walk.c_str());
    std::abort();
  }
  return 0;
}
