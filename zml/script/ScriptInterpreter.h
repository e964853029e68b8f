// The interpreter's entry: a script text's tokens run by the evaluator of
// their compiled form (ScriptProgram.h, ScriptEvaluator.cpp), or by the plain
// walk (ScriptWalk.h), the reference the compiled form must agree with in
// every effect, report, depth level and step counted.
//
// ZB2_SCRIPT_WALK=1 in the environment runs every script by the walk from the
// start; the differential tests switch between the two for their runs.
#pragma once

#include "framework/foundation/TString.h"
#include "zml/script/ScriptTokenizer.h"

class IScriptObject;
class ScriptEngine;

// An error of a run: raised where the reading stands, it ends the run with
// its report; an empty message stands for an inner run's error that was
// reported already.
struct ScriptRaise {
  TString<unsigned short> message;
};

// Whether scripts run by the walk instead of their compiled form.
bool ScriptRunsByWalk();
void SetScriptRunsByWalk(bool walk);

// Runs the tokens of one script text (IScriptEngine::Execute after the empty
// text and the executor lock): kOk, or kErrInvalidParameter after a report.
int RunScript(ScriptEngine& engine, const ScriptTokenList& tokens, IScriptObject** result, IScriptObject* thisObject,
              IScriptObject* arguments, IScriptObject* callingObject);
