// The built-in globals of the script language: app (with its data child
// "interfaces"), user (a container for scripts' own use), system (with the
// script timer), math, console and language. Made in that order, each named,
// attached and registered at the root; removed in the order language,
// console, system, math, user, app.
#pragma once

class IConsoleLog;
class ILanguageServices;
class ScriptEngine;

void MakeBuiltinGlobals(ScriptEngine& engine, IConsoleLog* log, ILanguageServices* languages);
void DropBuiltinGlobals(ScriptEngine& engine);
