// ScriptRuntime: what the script language keeps once per library: the
// process's engine, the two base objects, the translation service and the
// log, and their start and stop.
//
// Start makes, in this order: the engine with its root, "ScriptObject base",
// "ScriptDataEntity base" with the base methods, then the built-in globals
// app, user, system (with its timer), math, console and language. Stop
// removes the globals in the order language, console, system, math, user,
// app, empties the base objects and drops the engine.
//
// Threading: Start and Stop run while no script runs (the library's first
// request and last detach, or a test's set-up and tear-down); the accessors
// may be called from any thread.
#pragma once

#include "framework/foundation/TString.h"

class IConsoleLog;
class ILanguageServices;
class IScriptObject;
class IWindowList;
class ScriptEngine;

namespace script_runtime {

// The services the runtime uses; null members are left out (no log lines, no
// translations, no key presses for the app's key scripts).
struct Services {
  IConsoleLog* log = nullptr;
  ILanguageServices* languages = nullptr;
  IWindowList* windows = nullptr;  // the toolkit's, whose keys reach the app's key scripts
};

// False when the runtime runs already or could not be made.
bool Start(const Services& services);
void Stop();
bool IsRunning();

// The process's engine, uncounted; null when stopped.
ScriptEngine* Engine();
IScriptObject* ObjectBase();
IScriptObject* DataBase();
// The translation service, uncounted; may be null.
ILanguageServices* Languages();

// "<name>: <message>\n" through the engine's log as an error.
void ReportError(const TString<unsigned short>& name, const TString<unsigned short>& message);

}  // namespace script_runtime
