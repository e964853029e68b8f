// The operators of the script language on values: arithmetic on numbers and
// arrays, concatenation, not, negation and ordering. Each answers a new
// value (counted) or raises its message as a ScriptRaise.
#pragma once

#include "framework/IQorObject.h"
#include "zml/script/ScriptNumbers.h"

class IScriptObject;

using ScriptValuePtr = QorPtr<IScriptObject>;

enum class ScriptArithmetic { kAdd, kSubtract, kMultiply, kDivide, kModulo };
enum class ScriptOrder { kNone = 0, kLess = 1, kGreater = 2, kEqual = 4 };

// kHeldByCaller: the caller holds each operand in a counted reference of
// its own, so an operand whose count is one is an intermediate result only
// the caller holds, and may take the result in its place (no new value).
enum class ScriptOperands { kKept, kHeldByCaller };

ScriptValuePtr ScriptArithmeticOf(ScriptArithmetic op, IScriptObject* a, IScriptObject* b,
                                  ScriptOperands operands = ScriptOperands::kKept);
ScriptValuePtr ScriptConcat(IScriptObject* a, IScriptObject* b);
ScriptValuePtr ScriptNot(IScriptObject* v);
ScriptValuePtr ScriptNegate(IScriptObject* v, ScriptOperands operands = ScriptOperands::kKept);
ScriptOrder ScriptCompare(IScriptObject* a, IScriptObject* b);
// The order ScriptCompare gives two scalar texts that differ and do not
// both read as numbers: by 16-bit code units.
ScriptOrder ScriptTextOrder(const TString<unsigned short>& a, const TString<unsigned short>& b);
// Raises "Divide by zero." (kDivide) or "Mod by zero.".
[[noreturn]] void ScriptRaiseByZero(ScriptArithmetic op);
// op on two numbers (raising "Divide by zero." and "Mod by zero."): the
// number ScriptArithmeticOf writes into its result. Inline: computed
// indexes ($i % 10) run it at every pass.
inline double ScriptDivideOrModulo(ScriptArithmetic op, double x, double y) {
  if (op == ScriptArithmetic::kDivide) {
    if (y == 0) ScriptRaiseByZero(op);
    return x / y;
  }
  if (op == ScriptArithmetic::kAdd) return x + y;
  if (op == ScriptArithmetic::kSubtract) return x - y;
  if (op == ScriptArithmetic::kMultiply) return x * y;
  // Both cut to 32-bit integers toward zero; the remainder has the sign
  // of x. A divisor of -1 always leaves 0 (the smallest integer by -1
  // would not fit).
  const int32_t ix = TruncateToInt32(x);
  const int32_t iy = TruncateToInt32(y);
  if (iy == 0) ScriptRaiseByZero(op);
  return iy == -1 ? 0 : ix % iy;  // an integer, written as "%d" writes it
}
// The same out of line, for the loops that keep their registers for the
// other operations (ScriptCompute's division and modulo).
double ScriptQuotient(ScriptArithmetic op, double x, double y);
inline double ScriptCompute(ScriptArithmetic op, double x, double y) {
  switch (op) {
    case ScriptArithmetic::kAdd:
      return x + y;
    case ScriptArithmetic::kSubtract:
      return x - y;
    case ScriptArithmetic::kMultiply:
      return x * y;
    default:
      return ScriptQuotient(op, x, y);
  }
}
// The number a value's text reads as in full, as the operators read it.
bool ScriptNumberOf(IScriptObject* v, double* x);

// A new value holding text, counted.
ScriptValuePtr NewScriptText(const TString<unsigned short>& text);
// A new value holding FormatScriptNumber(value), counted.
ScriptValuePtr NewScriptNumber(double value);
// The shared "1" and "0" of comparisons and logical operators, counted.
ScriptValuePtr ScriptBool(bool value);
// The same, not counted: valid while the runtime runs.
IScriptObject* SharedScriptBool(bool value);
// Makes and drops the shared "1" and "0" (the runtime's start and stop).
void MakeScriptBools();
void DropScriptBools();
bool IsScriptBool(IScriptObject* value);
