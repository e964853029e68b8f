// ScriptValueHost: what the values and objects of the script library are
// handed by the runtime above them: the engine through its interface (the
// handle lookups a value's text may name, the runs of script values, the
// log every error and warning goes to), the translation service and the two
// base objects. The runtime hands them over as it starts and takes them
// back as it stops (ScriptRuntime.h); the values and objects never include
// the engine or the runtime, so the library's layers stand one on another:
// values and objects, the engine (tokens, compiled form, evaluator, walk),
// then the runtime with the built-in objects.
//
// Threading: Hand and TakeBack run while no script runs (the runtime's start
// and stop); the accessors may be called from any thread.
#pragma once

#include "framework/foundation/TString.h"

class ILanguageServices;
class IScriptEngine;
class IScriptObject;

namespace script_values {

// Uncounted: the runtime holds each while they are handed; null members
// stand for none (no log lines, no translations).
struct Host {
  IScriptEngine* engine = nullptr;
  ILanguageServices* languages = nullptr;
  IScriptObject* objectBase = nullptr;  // "ScriptObject base"
  IScriptObject* dataBase = nullptr;    // "ScriptDataEntity base"
};

void Hand(const Host& host);
// Everything handed is taken back: the accessors answer null from now on.
void TakeBack();

IScriptEngine* Engine();
ILanguageServices* Languages();
IScriptObject* ObjectBase();
IScriptObject* DataBase();

// "<name>: <message>\n" through the engine's log as an error (nothing
// without an engine).
void ReportError(const TString<unsigned short>& name, const TString<unsigned short>& message);

}  // namespace script_values
