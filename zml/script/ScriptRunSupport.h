// What every way of running a script shares: the thread's depth guard, the
// way errors are raised, and the small value helpers both the walk and the
// evaluator of the compiled form are written with.
//
// The depth guard counts the levels a thread has entered: every run, every
// statement list, expression, parenthesis, array literal and call enters one,
// and entering past kMaxDepth raises "Script recursed too deep". The count
// is the thread's, whichever way its runs are made, so a run that a native
// method starts from inside another run counts on from where that one
// stands.
//
// Threading: the depth state is per thread; the helpers keep no state.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"
#include "zml/script/IScriptObject.h"
#include "zml/script/ScriptInterpreter.h"
#include "zml/script/ScriptOperators.h"
#include "zml/script/ScriptTokenizer.h"

class ScriptEngine;

namespace script_run {

using Text = TString<unsigned short>;
using Value = QorPtr<IScriptObject>;
using T = ScriptTokenType;

// The deepest level a run may enter a level from: entering when the count
// stands above it raises.
constexpr uint32_t kMaxDepth = 300;

// The thread's count of levels entered.
struct DepthState {
  uint32_t depth = 0;
};
DepthState& ThreadDepth();

// One level for the length of a scope; past the limit the entry raises and
// nothing is counted.
class DepthScope {
 public:
  explicit DepthScope(DepthState& state);
  ~DepthScope() { --m_state.depth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  DepthState& m_state;
};

// The count set to a level for the length of a scope (the evaluator's calls
// out of the compiled form, which enter no level one by one).
class DepthAt {
 public:
  DepthAt(DepthState& state, uint32_t depth) : m_state(state), m_saved(state.depth) { state.depth = depth; }
  ~DepthAt() { m_state.depth = m_saved; }
  DepthAt(const DepthAt&) = delete;
  DepthAt& operator=(const DepthAt&) = delete;

 private:
  DepthState& m_state;
  uint32_t m_saved;
};

[[noreturn]] void Raise(const char16_t* message);
[[noreturn]] void RaiseWith(const char16_t* format, const Text& argument);
[[noreturn]] void RaiseText(const Text& message);
// The message of a failed index: the text followed by the array's (or
// value's) raw description.
[[noreturn]] void RaiseDescribing(const char16_t* message, IScriptObject* described);

inline Value Hold(IScriptObject* counted) { return Value(counted); }
inline Value Retain(IScriptObject* uncounted) {
  if (uncounted) uncounted->AddRef();
  return Value(uncounted);
}
// A new empty value; raises "Out of memory." when none could be made.
Value NewEmpty();
// A new value named "params", the arguments value of a call.
Value NewParams();
// A new value holding a literal's text, with the number it reads as.
Value NewLiteral(const ScriptToken& token);
// What a literal names: the registered object of its handle, else a new
// value holding its text.
Value LiteralValue(ScriptEngine& engine, const ScriptToken& token);

Text NameOf(IScriptObject* o);
Text TextOf(IScriptObject* v);
// The object a call is made on: what its owner dereferences to (null for none).
Value Dereferenced(IScriptObject* owner);
bool IsData(IScriptObject* v);
bool IsArray(IScriptObject* v);

// Whether an order satisfies a comparison operator.
inline bool Satisfies(T op, ScriptOrder order) {
  switch (op) {
    case T::kEqual:
      return order == ScriptOrder::kEqual;
    case T::kNotEqual:
      return order != ScriptOrder::kEqual;
    case T::kGreater:
      return order == ScriptOrder::kGreater;
    case T::kGreaterEqual:
      return order == ScriptOrder::kGreater || order == ScriptOrder::kEqual;
    case T::kLess:
      return order == ScriptOrder::kLess;
    default:
      return order == ScriptOrder::kLess || order == ScriptOrder::kEqual;
  }
}
inline ScriptArithmetic ArithmeticFor(T op) {
  switch (op) {
    case T::kPlus:
      return ScriptArithmetic::kAdd;
    case T::kMinus:
      return ScriptArithmetic::kSubtract;
    case T::kTimes:
      return ScriptArithmetic::kMultiply;
    case T::kDivide:
      return ScriptArithmetic::kDivide;
    default:
      return ScriptArithmetic::kModulo;
  }
}
// The arithmetic of an operator assignment (+= -= *= /= %=).
ScriptArithmetic ArithmeticOfAssignment(T op);
// What + - | * / % raise for an operand that is no data value.
const char16_t* NotDataMessage(T op);
// The operators of the levels.
bool IsLogical(T type);
bool IsComparison(T type);
bool IsAdditive(T type);
bool IsMultiplying(T type);
bool IsOperatorAssignment(T type);

// Whether an array literal appends an element's value itself, so that a
// variable given as an element becomes the element and takes its name: any
// value of this library but the shared "1" and "0", whose names every run
// shares. Of anything else (an object, a value of another library) the
// literal appends a copy: a global object would lose its name in the
// namespace.
bool AppendedItself(IScriptObject* v);

// "Missing } in block!" or "Some kind of bad token or something." when the
// block that opens at tokens[open] cannot be passed over by counting its
// braces, the token it raises at in *at; else the token after its "}".
struct BlockSkip {
  const char16_t* error = nullptr;
  size_t end = 0;  // the token after the "}", or the token raised at
};
BlockSkip SkipBlock(const ScriptToken* tokens, size_t open);

// The run of a text that failed: its report written, kErrInvalidParameter.
int ReportRun(ScriptEngine& engine, const ScriptTokenList& tokens, size_t at, IScriptObject* params,
              IScriptObject* callingObject, const Text& message);

}  // namespace script_run
