// The error report of a failed run: the whole script with the marker
// "<--- (!!!!)" where the error was found, the message and the trace of the
// running script and its arguments; or, for a run whose inner script has
// reported already, one "Called from " line with its trace.
//
//   Error in script: \n<excerpt>\n\t<message>\nError occured in:<trace>\n
//   Called from : <trace>\n
//
// The trace is "[parent name.]<calling object's name or "unnamed script">(
// <arguments, described raw, joined by ",">)[ -- <parent's handle text>]".
// Values marked secret are described as "(secret)".
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"

class IScriptObject;
class ScriptEngine;

// params: the running script's arguments, as its scope finds "params".
void ReportScriptError(ScriptEngine& engine, const TString<unsigned short>& script, int32_t position,
                       IScriptObject* params, IScriptObject* callingObject, const TString<unsigned short>& message);

// The script with the marker inserted before the character at position and
// its lines re-indented by brace depth (tabs dropped).
TString<unsigned short> ScriptErrorExcerpt(const TString<unsigned short>& script, int32_t position);
