/*
 * Keeps the engine, the translation service and the two base objects in process-wide atomics,
 * which Hand sets, the accessors read and TakeBack clears. Each pointer is stored on its own, so
 * the four do not change as one step.
 */
#include "zml/script/ScriptValueHost.h"

#include <atomic>

#include "zml/script/IScriptEngine.h"

namespace script_values {
namespace {

std::atomic<IScriptEngine*> g_engine{nullptr};
std::atomic<ILanguageServices*> g_languages{nullptr};
std::atomic<IScriptObject*> g_objectBase{nullptr};
std::atomic<IScriptObject*> g_dataBase{nullptr};

}  // namespace

void Hand(const Host& host) {
  g_engine.store(host.engine);
  g_languages.store(host.languages);
  g_objectBase.store(host.objectBase);
  g_dataBase.store(host.dataBase);
}

void TakeBack() { Hand(Host()); }

IScriptEngine* Engine() { return g_engine.load(); }
ILanguageServices* Languages() { return g_languages.load(); }
IScriptObject* ObjectBase() { return g_objectBase.load(); }
IScriptObject* DataBase() { return g_dataBase.load(); }

void ReportError(const TString<unsigned short>& name, const TString<unsigned short>& message) {
  // Loaded once, so the check and the call below use the same pointer.
  IScriptEngine* engine = g_engine.load();
  if (!engine) return;
  TString<unsigned short> line;
  line.Format(W(u"%s: %s\n"), name.Chars(), message.Chars());
  engine->Log(kScriptLogError, line);
}

}  // namespace script_values
