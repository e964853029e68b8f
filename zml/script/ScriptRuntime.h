// ScriptRuntime: what the script language keeps once per library: the
// process's engine, the two base objects, the translation service and the
// log, and their start and stop. The values and objects below the engine
// are handed the engine, the bases and the translation service as it starts
// (ScriptValueHost.h), and reach them there.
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

#include <cstdint>

#include "framework/foundation/TString.h"

class IConsoleLog;
class ILanguageServices;
class IWindowList;
class ScriptEngine;

namespace script_runtime {

// The services the runtime uses; null members are left out (no log lines, no
// translations, no key presses for the app's key scripts), and a step budget
// of 0 leaves the engine's default.
struct Services {
  IConsoleLog* log = nullptr;
  ILanguageServices* languages = nullptr;
  IWindowList* windows = nullptr;  // the toolkit's, whose keys reach the app's key scripts
  uint64_t stepBudget = 0;
};

// False when the runtime runs already or could not be made.
bool Start(const Services& services);
void Stop();
bool IsRunning();

// The process's engine, uncounted; null when stopped.
ScriptEngine* Engine();

}  // namespace script_runtime
