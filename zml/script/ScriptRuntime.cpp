#include "zml/script/ScriptRuntime.h"

#include <atomic>

#include "ioworks/languages/ILanguageServices.h"
#include "zml/script/BaseObjectMethods.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptObject.h"
#include "zml/script/ScriptOperators.h"
#include "zml/script/builtins/Builtins.h"

namespace script_runtime {
namespace {

std::atomic<ScriptEngine*> g_engine{nullptr};
std::atomic<IScriptObject*> g_objectBase{nullptr};
std::atomic<IScriptObject*> g_dataBase{nullptr};
std::atomic<ILanguageServices*> g_languages{nullptr};

IScriptObject* MakeBase(const char16_t* chain) {
  IScriptObject* base = NewScriptContainer();
  base->AddClassName(TString<unsigned short>(W(chain)));
  base->SetVersion(kScriptVersion1);
  return base;
}

void DropBase(std::atomic<IScriptObject*>& slot) {
  IScriptObject* base = slot.exchange(nullptr);
  if (!base) return;
  static_cast<IScriptContainer*>(base->GetKindInterface())->RemoveAllChildren();
  base->Release();
}

}  // namespace

bool Start(const Services& services) {
  if (g_engine.load()) return false;
  if (services.languages) services.languages->AddRef();
  g_languages.store(services.languages);
  auto* engine = new ScriptEngine(services.log);
  engine->AddRef();
  g_engine.store(engine);
  MakeScriptBools();
  // "ScriptObject base" has no base; "ScriptDataEntity base" falls back to it.
  g_objectBase.store(MakeBase(u"ScriptObject base"));
  g_dataBase.store(MakeBase(u"ScriptDataEntity base"));
  RegisterBaseMethods(g_objectBase.load(), g_dataBase.load());
  MakeBuiltinGlobals(*engine, services.log, services.languages, services.windows);
  return true;
}

void Stop() {
  ScriptEngine* engine = g_engine.load();
  if (!engine) return;
  DropBuiltinGlobals(*engine);
  DropBase(g_dataBase);
  DropBase(g_objectBase);
  engine->Shutdown();
  g_engine.store(nullptr);
  engine->Release();
  DropScriptBools();
  if (ILanguageServices* languages = g_languages.exchange(nullptr)) languages->Release();
}

bool IsRunning() { return g_engine.load() != nullptr; }
ScriptEngine* Engine() { return g_engine.load(); }
IScriptObject* ObjectBase() { return g_objectBase.load(); }
IScriptObject* DataBase() { return g_dataBase.load(); }
ILanguageServices* Languages() { return g_languages.load(); }

void ReportError(const TString<unsigned short>& name, const TString<unsigned short>& message) {
  ScriptEngine* engine = g_engine.load();
  if (!engine) return;
  TString<unsigned short> line;
  line.Format(W(u"%s: %s\n"), name.Chars(), message.Chars());
  engine->Log(kScriptLogError, line);
}

}  // namespace script_runtime
