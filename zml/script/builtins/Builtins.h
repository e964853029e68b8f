// The built-in globals of the script language: app (with its data child
// "interfaces"), user (a container for scripts' own use), system (with the
// script timer), math, console and language. Made in that order, each named,
// attached and registered at the root; removed in the order language,
// console, system, math, user, app, once the key scripts have stopped.
#pragma once

class IConsoleLog;
class ILanguageServices;
class IWindowList;
class ScriptEngine;

// windows: the toolkit's window list for the app's key scripts (may be null).
void MakeBuiltinGlobals(ScriptEngine& engine, IConsoleLog* log, ILanguageServices* languages, IWindowList* windows);
void DropBuiltinGlobals(ScriptEngine& engine);
