// ScriptNumberFunction: a text that does nothing but compute a number from
// the numbers it is called with, read once into statements over its trees
// of nodes (ScriptCode.h), which a call of it as a script value runs on
// numbers alone: no Run, no scope, no params, no operands.
//
// A text is one when it is made only of if / else if / else chains with
// braced blocks, "return(value);" and lone ";", and every value and
// condition is a tree of exact literals, elements of $params at literal
// positions, + - * / % of them, negation, parentheses and calls of script
// values ($name(arguments), the name not $params) with such arguments, or
// a lone exact literal; a condition may also compare two such values.
//
// Such a text has no effect anything could see: it makes no variable, sets
// nothing and calls no native, and what it reads cannot change while it
// runs. So the interpreter runs a call of it speculatively and gives up
// wherever the walk might take another way or raise (an operand that is not
// an exact integer, a position the arguments do not have, a callee that is
// no such text, a frame the depth guard or the step budget might stop, a
// run that ends without a return): nothing was changed then, and the call
// is made the interpreter's own way from its start.
//
// Levels of the depth guard are counted from the level a frame is called
// at (where the walk's ExecCall sets the guard): the text's own list is
// read two levels in (the run's and its list's), a block one level in from
// the statement that holds it, and a tree at its statement's level (base)
// enters at most base + its root's levels. levels is the most that any
// reading of the text asks the guard to allow, so a frame called at d runs
// as the walk would wherever d + levels is at most the guard's limit. A
// call node n in a statement at base b calls its frame at b + n.depth + 1.
//
// Steps: a run takes at most one step per token of its text (no loops, and
// every statement and ";" is read at most once), so a frame whose text has
// no more tokens than the budget never runs out of it.
//
// Threading: made with the token list and never changed.
#pragma once

#include <cstdint>
#include <vector>

struct ScriptTokenList;

struct ScriptNumberStatement {
  enum class Kind : uint8_t { kIf, kReturn };
  Kind kind = Kind::kReturn;
  int32_t root = -1;  // the value's or condition's tree node, -1 for a lone literal
  double number = 0;  // the lone literal
  uint32_t base = 0;  // the level its expression is read at
  // kIf: the block run when the condition holds, and the statements run
  // when it does not (an else block, or the if of an else if).
  int32_t first = 0, count = 0;
  int32_t elseFirst = 0, elseCount = 0;
};

struct ScriptNumberFunction {
  bool applies = false;
  std::vector<ScriptNumberStatement> statements;
  int32_t first = 0, count = 0;  // the text's own list
  uint32_t levels = 0;
  uint64_t steps = 0;  // the most steps a run of the text can take
};

// The text's number function; applies is false for any other text.
ScriptNumberFunction BuildScriptNumberFunction(const ScriptTokenList& list);
