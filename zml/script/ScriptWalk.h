// ScriptWalk: the plain walk, the interpreter's reference. It reads the
// tokens of a script text and acts on them at the same moment, as the
// language was first defined: a recursive descent over statements, the four
// operator levels and the primary expressions, loops run by reading their
// tokens again, branches and operands that must not act read in a dry run
// (the same reading with every effect left out but the variables a dry
// reading finds or makes), loop bodies not run passed over by counting
// braces. Every error is raised as a ScriptRaise at the token the reading
// stands at and ends the run with its report.
//
// Nothing is kept between reads: every variable, global and member is looked
// up where it is read, every number is made into a value, every call builds
// its arguments value and call container. The compiled form
// (ScriptProgram.h) must do exactly what this does; ZB2_SCRIPT_WALK=1 runs
// every script this way.
//
// Threading: a walk runs on the stack of the thread that runs the script,
// under the engine's executor lock.
#pragma once

#include "framework/foundation/TString.h"
#include "zml/script/ScriptTokenizer.h"

class IScriptObject;
class ScriptEngine;

// Runs the tokens of one script text by the walk (RunScript's contract).
int WalkScript(ScriptEngine& engine, const ScriptTokenList& tokens, IScriptObject** result, IScriptObject* thisObject,
               IScriptObject* arguments, IScriptObject* callingObject);
