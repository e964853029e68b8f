// The interpreter: statements, the operator levels, primary and postfix
// expressions and the error report, run over the tokens of a script text.
//
// A run keeps its context on the stack of RunScript: the tokens and the
// current one, the this object, the scope that holds the run's variables,
// the dry-run flag (set while a branch or operand that must not act is read:
// its syntax is checked, nothing is done), the return state and what is left
// of the step budget. Every error is raised as a ScriptRaise and ends the run
// with the report; an empty message stands for an inner run's error that was
// reported already.
//
// What a run keeps between reads answers exactly what a fresh lookup would:
// variables, globals and members by the slot of their token while the table
// that held them stays as it was (up the scope's bases also while no table
// entered or dropped the name), the arguments object of a finished call for
// the next one while nothing else holds it; integral results travel as bare
// numbers until something needs them as values.
// An expression its token list read into a form (ScriptForms.h) is evaluated
// as the form wherever the form's quick way applies, and walked otherwise.
//
// The fast paths over the walk (ScriptFastPaths), each doing exactly what
// the walk does where it applies and leaving the rest to it:
//   - a native function of this library is called with what the call site
//     holds: its arguments object, the run's answer value, the record the
//     outermost run shares with its frames;
//   - statement lists read into entries (ScriptStatementForms.h) run
//     without the walk's dispatch, number assignments as flat programs;
//   - a script value of this library called from a run runs in a light
//     frame: a Run of its own on this stack, whose arguments object and
//     scope are made only when it must make a variable or call anything
//     but a light frame, or never; a run and its frames share the parsed
//     forms of the texts they call and the values they may use again;
//   - an untaken block read in a dry run is passed over as read before
//     while the variables it names are all found;
//   - expressions read into trees of nodes (ScriptCode.h) run by a switch
//     where the walk's EvalLogical would read them, walking only the
//     primaries a tree does not cover; a tree's call of a script value runs
//     in a light frame that holds its arguments as operands (the params made
//     when anything but an element's number is asked for), and its method
//     call on a global object calls what its site found while the tables
//     that held it stay as they were; the numbers its literals and bare
//     arguments give, and + - * of them, are read as numbers without
//     operands where a comparison, an operation, a call's argument, an
//     if's condition or a returned value takes them.
#pragma once

#include "framework/foundation/TString.h"
#include "zml/script/ScriptTokenizer.h"

class IScriptObject;
class ScriptEngine;

struct ScriptRaise {
  TString<unsigned short> message;
};

// The fast paths over the walk: native functions of this library called
// with what the call site holds already. The walk with its forms is their
// reference and gives exactly the same effects and reports; ZB2_SCRIPT_WALK=1
// in the environment turns the fast paths off from the start, and the
// differential tests switch them for their runs.
bool ScriptFastPaths();
void SetScriptFastPaths(bool on);

// Runs the tokens of one script text (IScriptEngine::Execute after the empty
// text and the executor lock): kOk, or kErrInvalidParameter after a report.
int RunScript(ScriptEngine& engine, const ScriptTokenList& tokens, IScriptObject** result, IScriptObject* thisObject,
              IScriptObject* arguments, IScriptObject* callingObject);
