/*
 * Keeps the script language's process-wide pointers in atomics and sets them up and tears them
 * down in order. The value and object code works from a handed-over copy of these pointers, so
 * Start and Stop call HandToValues as the pointers change. Each pointer that is set stands for one
 * reference, which Stop gives back.
 */
#include "zml/script/ScriptRuntime.h"

#include <atomic>

#include "ioworks/languages/ILanguageServices.h"
#include "zml/script/BaseObjectMethods.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptObject.h"
#include "zml/script/ScriptOperators.h"
#include "zml/script/ScriptValueHost.h"
#include "zml/script/builtins/Builtins.h"

namespace script_runtime {
namespace {

std::atomic<ScriptEngine*> g_engine{nullptr};
// Held here while handed to the values and objects (ScriptValueHost.h).
std::atomic<IScriptObject*> g_objectBase{nullptr};
std::atomic<IScriptObject*> g_dataBase{nullptr};
std::atomic<ILanguageServices*> g_languages{nullptr};

void HandToValues() {
  script_values::Host host;
  host.engine = g_engine.load();
  host.languages = g_languages.load();
  host.objectBase = g_objectBase.load();
  host.dataBase = g_dataBase.load();
  script_values::Hand(host);
}

IScriptObject* MakeBase(const char16_t* chain) {
  IScriptObject* base = NewScriptContainer();
  base->AddClassName(TString<unsigned short>(W(chain)));
  base->SetVersion(kScriptVersion1);
  return base;
}

// The exchange empties the slot first, so a repeated call finds null and does nothing. Removing
// the children before the release empties the base even if something else still holds it. The cast
// relies on MakeBase having made a container.
void DropBase(std::atomic<IScriptObject*>& slot) {
  IScriptObject* base = slot.exchange(nullptr);
  if (!base) return;
  static_cast<IScriptContainer*>(base->GetKindInterface())->RemoveAllChildren();
  base->Release();
}

}  // namespace

bool Start(const Services& services) {
  if (g_engine.load()) return false;
  // This reference lasts until Stop, so the service outlives the built-in globals that are given
  // it.
  if (services.languages) services.languages->AddRef();
  g_languages.store(services.languages);
  auto* engine = new ScriptEngine(services.log);
  engine->AddRef();
  if (services.stepBudget) engine->SetStepBudget(services.stepBudget);
  g_engine.store(engine);
  HandToValues();
  MakeScriptBools();
  // "ScriptObject base" has no base; "ScriptDataEntity base" falls back to it.
  g_objectBase.store(MakeBase(u"ScriptObject base"));
  // The second base is made only after the first has been handed over.
  HandToValues();
  g_dataBase.store(MakeBase(u"ScriptDataEntity base"));
  HandToValues();
  RegisterBaseMethods(g_objectBase.load(), g_dataBase.load());
  MakeBuiltinGlobals(*engine, services.log, services.languages, services.windows);
  return true;
}

void Stop() {
  ScriptEngine* engine = g_engine.load();
  if (!engine) return;
  DropBuiltinGlobals(*engine);
  DropBase(g_dataBase);
  HandToValues();
  DropBase(g_objectBase);
  HandToValues();
  engine->Shutdown();
  // The pointer is cleared and the change handed on before the release, so the values no longer
  // hold the engine when its reference goes.
  g_engine.store(nullptr);
  HandToValues();
  engine->Release();
  DropScriptBools();
  if (ILanguageServices* languages = g_languages.exchange(nullptr)) languages->Release();
  script_values::TakeBack();
}

bool IsRunning() { return g_engine.load() != nullptr; }
ScriptEngine* Engine() { return g_engine.load(); }

}  // namespace script_runtime
