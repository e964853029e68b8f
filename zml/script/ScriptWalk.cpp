/*
 * Runs a script straight from its tokens by recursive descent. Each method reads its part of the
 * grammar at m_index, carries it out at once and leaves m_index on the token after it; statements
 * call the expression levels, which go from the logical operators down to primaries. Loops repeat
 * by setting m_index back, and code that must not take effect is read with m_dryRun set or passed
 * over by its braces. An error is thrown as a ScriptRaise from any depth and reported in Run,
 * while a return travels outwards through m_returned. WalkScript makes the scope, starts the walk
 * and copies out the result.
 */
#include "zml/script/ScriptWalk.h"

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptNumbers.h"
#include "zml/script/ScriptObject.h"
#include "zml/script/ScriptOperators.h"
#include "zml/script/ScriptRunSupport.h"
#include "zml/script/ScriptTexts.h"
#include "zml/script/ScriptValueHost.h"

namespace {

using namespace script_run;

// What a primary expression and its postfixes stand at: the value reached,
// the object it was reached through (a call's this object) and whether it
// may be assigned to.
struct Primary {
  // May be null in a dry run, where a bare name is not looked up; code that uses the value has to
  // check m_dryRun first.
  Value current;
  Value owner;
  bool lvalue = false;
};

// One run of a text's tokens.
class Walk {
 public:
  // The this object and the scope are kept as plain pointers, so the caller must hold both until
  // the run is over.
  Walk(ScriptEngine& engine, const ScriptTokenList& list, IScriptObject* thisObject, IScriptObject* scope)
      : m_engine(engine),
        m_list(list),
        m_tokens(list.tokens.data()),
        m_this(thisObject),
        m_scope(scope),
        m_guard(ThreadDepth()),
        m_stepsLeft(engine.StepBudget()) {}

  // The run's statements: kOk with the run's value in *value, or the answer
  // after the report.
  int Run(IScriptObject* callingObject, Value* value);

 private:
  const ScriptToken& Cur() const { return m_tokens[m_index]; }
  T Type() const { return m_tokens[m_index].type; }
  T Next() const { return Type() == T::kEnd ? T::kEnd : m_tokens[m_index + 1].type; }
  // Stays on the end token, so m_index never leaves the list however often this is called.
  void Advance() {
    if (Type() != T::kEnd) ++m_index;
  }
  // Only checks the current token; the caller moves past it.
  void Expect(T type, const char16_t* message) const {
    if (Type() != type) Raise(message);
  }
  // Taken once per statement and once per loop pass, so a loop with an empty body also runs out of
  // budget. The test for 0 comes first because the unsigned count would wrap round.
  void Step() {
    if (m_stepsLeft == 0) Raise(u"Script exceeded its step budget.");
    --m_stepsLeft;
  }
  // A reading in a dry run, the flag set back also when it raises.
  template <class F>
  void Dry(F&& read) {
    const bool outer = m_dryRun;
    m_dryRun = true;
    try {
      read();
    } catch (...) {
      m_dryRun = outer;
      throw;
    }
    m_dryRun = outer;
  }

  // Statements.
  Value RunStatements(bool listValue);
  void RunControl();
  void RunBlock(bool execute);
  void SkipBlock();
  void RunIf();
  void RunWhile();
  Value ReadLoopVariable();
  void RunFor();
  void RunForeach();
  Value RunReturn();
  bool NumberOrDry(IScriptObject* v, double* out) const;
  void SetCounter(IScriptObject* variable, double at);

  // Expressions.
  Value EvalLogical();
  Value EvalComparison();
  Value EvalAdditive();
  Value EvalMultiplicative();
  Value Combine(T op, const Value& left, const Value& right);
  Value ApplyPrefixes(Value v, bool negate, bool invert);

  // The primary level, along its steps: the increments before it, the
  // primary itself, the postfixes after it, the increments after those.
  Value EvalPrimary();
  int ReadPrefixes();
  Primary ReadPrimary();
  bool ReadPostfixes(Primary* p);
  Value Increment(Primary& p, int prefix);

  Value EvalVariable();
  Value EvalGlobal();
  Value EvalName(Value* owner);
  Value EvalParent();
  Value EvalParenthesis();
  Value EvalArrayLiteral();
  void EvalCall(Primary* p);
  void EvalIndex(Primary* p);
  void EvalMember(Primary* p);
  void Assign(Primary& p);
  void AssignByOperator(Primary& p);

  ScriptEngine& m_engine;
  const ScriptTokenList& m_list;
  const ScriptToken* m_tokens;
  // Also marks the place of an error: ReportRun gets it as it stood when the raise happened, which
  // is why several methods advance only after their checks.
  size_t m_index = 0;
  IScriptObject* m_this;
  IScriptObject* m_scope;
  DepthState& m_guard;
  // While set, expressions are read for their form only: no calls, no assignments, no arithmetic,
  // and values may be null.
  bool m_dryRun = false;
  // Set by a return that is carried out. Every method that runs a block must test it afterwards
  // and leave at once, as m_index then stands inside the block.
  bool m_returned = false;
  Value m_returnValue;
  uint64_t m_stepsLeft;
};

// Statements ---------------------------------------------------------------

int Walk::Run(IScriptObject* callingObject, Value* value) {
  Value params;
  try {
    // $params, found in the arguments or made in the scope, before the run's own level.
    m_scope->GetChild(script_texts::ParamsName(), reinterpret_cast<IScriptObject**>(params.Out()), true);
    DepthScope depth(m_guard);
    Value last = RunStatements(true);
    *value = m_returned ? m_returnValue : last;
    return kOk;
  } catch (const ScriptRaise& raised) {
    // Looked up afresh and without making it, since the raise may have come before $params
    // existed.
    Value reported;
    m_scope->GetChild(script_texts::ParamsName(), reinterpret_cast<IScriptObject**>(reported.Out()), false);
    return ReportRun(m_engine, m_list, m_index, reported.Get(), callingObject, raised.message);
  }
}

// The statements up to the list's end; with listValue the value of the
// list (the run's, when no return ends it), else null.
Value Walk::RunStatements(bool listValue) {
  // An expression must be followed by ";" before another statement, but not before "}" or the end:
  // "a = 1 b = 2" raises at b, while "{ a = 1 }" is fine. Control statements leave no semicolon
  // due, because blocks end with "}" and RunReturn reads its own.
  DepthScope depth(m_guard);
  Value last;
  bool semicolonDue = false;
  while (Type() != T::kEnd && Type() != T::kRBrace) {
    Step();
    if (Type() == T::kSemicolon)
      semicolonDue = false;
    else if (semicolonDue)
      Raise(u"Semicolons must seperate statements.");
    switch (Type()) {
      case T::kSemicolon:
        Advance();
        break;
      case T::kIf:
      case T::kWhile:
      case T::kFor:
      case T::kForeach:
      case T::kReturn: {
        // Noted now because RunControl moves on to other tokens.
        const bool isReturn = Type() == T::kReturn;
        RunControl();
        if (m_returned) return Value();
        // An if or a loop clears the value gathered so far, so a run that ends with one gives an
        // empty value and not that of an earlier expression.
        if (!isReturn) last = Value();
        break;
      }
      default: {
        Value v = EvalLogical();
        last = listValue ? v : Value();
        semicolonDue = true;
        break;
      }
    }
  }
  if (!listValue) return Value();
  return last ? last : NewEmpty();
}

// The control statement at the current token; a return (outside dry runs)
// ends the whole run, from any depth of blocks and loops.
void Walk::RunControl() {
  switch (Type()) {
    case T::kIf:
      return RunIf();
    case T::kWhile:
      return RunWhile();
    case T::kFor:
      return RunFor();
    case T::kForeach:
      return RunForeach();
    default: {
      Value v = RunReturn();
      // In a branch that is only read, the return has been checked up to its semicolon and takes
      // no effect.
      if (m_dryRun) return;
      m_returned = true;
      m_returnValue = v;
    }
  }
}

void Walk::RunBlock(bool execute) {
  if (!execute) return SkipBlock();
  Advance();  // the "{"
  RunStatements(false);
  // No "}" is looked for after a return, as the rest of the block is left unread.
  if (m_returned) return;
  Expect(T::kRBrace, u"Missing } in block!");
  Advance();
}

// A block passed over by counting its braces.
void Walk::SkipBlock() {
  const BlockSkip skip = script_run::SkipBlock(m_tokens, m_index);
  // Moved before the raise so that the report marks where the skip stopped.
  m_index = skip.end;
  if (skip.error) Raise(skip.error);
}

// Branches not taken are still walked in a dry run, so errors of form in them are raised. With a
// false first condition and a true second one, the first block is dry, the second runs and sets
// taken, and a closing else is dry again. The flag found on entry is kept in outer and put back at
// the end, so an if inside a dry branch stays dry throughout.
void Walk::RunIf() {
  Advance();
  Expect(T::kLParen, u"Missing parenthesis after if.");
  Advance();
  const bool outer = m_dryRun;
  const Value condition = EvalLogical();
  Expect(T::kRParen, u"Unmatched parenthesis in if statement.");
  Advance();
  Expect(T::kLBrace, u"If blocks require curly braces.");
  bool taken = !outer && ScriptTruth(condition.Get());
  m_dryRun = outer || !taken;
  RunBlock(true);
  if (m_returned) {
    m_dryRun = outer;
    return;
  }
  while (Type() == T::kElse) {
    Advance();
    if (Type() == T::kIf) {
      Advance();
      Expect(T::kLParen, u"Missing parenthesis after else if.");
      Advance();
      // Once a branch was taken, later conditions are only read, so calls in them do not happen.
      m_dryRun = outer || taken;
      const Value c = EvalLogical();
      Expect(T::kRParen, u"Unmatched parenthesis in else if statement.");
      Advance();
      Expect(T::kLBrace, u"Else-if blocks require curly braces.");
      const bool thisOne = !outer && !taken && ScriptTruth(c.Get());
      m_dryRun = outer || !thisOne;
      taken = taken || thisOne;
      RunBlock(true);
      if (m_returned) break;
      continue;
    }
    Expect(T::kLBrace, u"Else blocks require curly braces.");
    m_dryRun = outer || taken;
    RunBlock(true);
    break;
  }
  m_dryRun = outer;
}

void Walk::RunWhile() {
  Advance();
  Expect(T::kLParen, u"Missing parenthesis in While statement.");
  // The first token of the condition, just behind the "(", where each new pass starts reading
  // again.
  const size_t start = m_index + 1;
  Advance();
  Value condition = EvalLogical();
  Expect(T::kRParen, u"Mismatched parentheses in While statement.");
  Advance();
  Expect(T::kLBrace, u"While blocks require curly braces.");
  // A dry run, or a condition that is not data, goes straight to SkipBlock: the body is passed
  // over by its braces and not read.
  if (!m_dryRun && IsData(condition.Get())) {
    for (;;) {
      IScriptData* d = AsScriptData(condition.Get());
      // Only a false scalar ends the loop here; an array as the condition keeps it going.
      if (d->IsScalar() && !ScriptTruth(condition.Get())) break;
      Step();
      RunBlock(true);
      if (m_returned) return;
      // The condition is evaluated anew from its tokens, so it sees what the body changed. Reading
      // it leaves m_index at the "{" again.
      m_index = start;
      condition = EvalLogical();
      Expect(T::kRParen, u"Mismatched parentheses in While statement.");
      Advance();
      if (!IsData(condition.Get())) break;
    }
  }
  // Each way here leaves m_index on the body's "{", which SkipBlock needs to find the matching
  // "}".
  SkipBlock();
}

// In a dry run the answer is true and *out keeps its value, so the loop's checks pass without a
// number. Otherwise the whole text must read as a number.
bool Walk::NumberOrDry(IScriptObject* v, double* out) const {
  if (m_dryRun) return true;
  if (ScriptDataObject* own = AsOwnData(v)) return own->NumberDirect(out);
  return IsData(v) && ScriptNumberInFull(TextOf(v), out);
}

// A pass's counter, as the loop sets it.
void Walk::SetCounter(IScriptObject* variable, double at) {
  // The library's own writable data takes the number directly; other data gets it as formatted
  // text.
  ScriptDataObject* own = AsOwnData(variable);
  if (own && !own->IsReadOnly())
    own->SetNumberDirect(at);
  else if (IScriptData* counter = AsScriptData(variable))
    counter->SetText(FormatScriptNumber(at));
}

// "for (" or "foreach (", the loop's variable and "in", which both loops
// read alike: the variable, found or made.
Value Walk::ReadLoopVariable() {
  Advance();
  Expect(T::kLParen, u"Missing parenthesis in foreach statement.");
  Advance();
  Expect(T::kVariable, u"Missing local variable in foreach statement.");
  Value variable = EvalVariable();
  Expect(T::kIn, u"Missing keyworkd 'in' in foreach statement.");
  Advance();
  return variable;
}

// Start, end and step are evaluated once, before the first pass, and the step is 1 when none is
// given. The body may change the variable without changing the number of passes, since the count
// is kept in a local and written to the variable at the start of each one.
void Walk::RunFor() {
  const Value variable = ReadLoopVariable();
  double start = 0, end = 0, step = 1.0;
  Value v = EvalLogical();
  if (!NumberOrDry(v.Get(), &start)) Raise(u"For loop start must evaluate to a numeric result.");
  Expect(T::kTo, u"Missing 'to' keyword in for loop.");
  Advance();
  v = EvalLogical();
  if (!NumberOrDry(v.Get(), &end)) Raise(u"For loop end must evaluate to a numeric result.");
  if (Type() == T::kStep) {
    Advance();
    v = EvalLogical();
    if (!NumberOrDry(v.Get(), &step)) Raise(u"For loop step must evaluate to a numeric result.");
    if (!m_dryRun && step == 0) Raise(u"For loop step must not be zero.");
  }
  Expect(T::kRParen, u"Mismatched parentheses in for statement.");
  // The index of the "{" behind the ")", to which each pass returns.
  const size_t body = m_index + 1;
  Advance();
  Expect(T::kLBrace, u"For blocks require curly braces.");
  if (!m_dryRun) {
    // The loop counts in the direction of its step.
    for (double at = start; step > 0 ? at <= end : at >= end; at += step) {
      Step();
      SetCounter(variable.Get(), at);
      RunBlock(true);
      if (m_returned) return;
      m_index = body;
    }
  }
  // After the last pass, or with none, m_index is at the body's "{", so the skip leads to the
  // statement after the loop.
  SkipBlock();
}

void Walk::RunForeach() {
  const Value variable = ReadLoopVariable();
  // Held for the whole loop, because items points into it without a count of its own.
  const Value collection = EvalLogical();
  IScriptData* items = AsScriptData(collection.Get());
  if (!m_dryRun) {
    if (!items) Raise(u"Strange ForEach error - loop variable must be a data value");
    if (!items->IsArray()) Raise(u"ForEach only applies to arrays.");
  }
  Expect(T::kRParen, u"Mismatched parentheses in foreach statement.");
  const size_t body = m_index + 1;
  Advance();
  Expect(T::kLBrace, u"ForEach blocks require curly braces.");
  if (!m_dryRun) {
    // The count is asked for on each pass, so elements the body appends to this array are visited
    // too.
    for (int i = 0; i < items->GetCount(); ++i) {
      Step();
      IScriptObject* element = items->GetElementAt(i, false);
      // When there is no element at this position the variable keeps its earlier value and the
      // body still runs.
      if (element && variable) variable->Assign(element, false);
      RunBlock(true);
      if (m_returned) return;
      m_index = body;
    }
  }
  SkipBlock();
}

// Accepts "return;" and "return (value);". The parentheses are required around a value and the
// semicolon in both forms; without a value the result is empty.
Value Walk::RunReturn() {
  Advance();
  Value v;
  if (Type() == T::kLParen) {
    Advance();
    v = EvalLogical();
    Expect(T::kRParen, u"Missing close parenthesis in return statement.");
    Advance();
  }
  Expect(T::kSemicolon, u"Missing semicolon after return statement.");
  return v ? v : NewEmpty();
}

// Expressions --------------------------------------------------------------

Value Walk::EvalLogical() {
  DepthScope depth(m_guard);
  Value left = EvalComparison();
  for (;;) {
    const T op = Type();
    if (!IsLogical(op)) return left;
    Advance();
    if (m_dryRun) {
      EvalComparison();
      continue;
    }
    const bool a = ScriptTruth(left.Get());
    if ((op == T::kAnd && !a) || (op == T::kOr && a)) {
      // The left side settles it: the right side is read, not run.
      Dry([this] { EvalComparison(); });
      left = ScriptBool(op == T::kOr);
      continue;
    }
    const Value right = EvalComparison();
    const bool isData = IsData(right.Get());
    const bool b = isData && ScriptTruth(right.Get());
    // At this point the left side has settled nothing, so for and and or the answer is the right
    // side's truth. A right side that is not data counts as false, and makes an xor false whatever
    // the left side is.
    left = ScriptBool(op == T::kXor ? isData && a != b : b);
  }
}

// Chains go from left to right: "a < b < c" compares the truth value of "a < b" with c.
Value Walk::EvalComparison() {
  Value left = EvalAdditive();
  for (;;) {
    const T op = Type();
    if (!IsComparison(op)) return left;
    Advance();
    const Value right = EvalAdditive();
    if (m_dryRun) continue;
    left = ScriptBool(Satisfies(op, ScriptCompare(left.Get(), right.Get())));
  }
}

// Works from left to right, so "10 - 4 - 3" is 3.
Value Walk::EvalAdditive() {
  Value left = EvalMultiplicative();
  for (;;) {
    const T op = Type();
    if (!IsAdditive(op)) return left;
    Advance();
    const Value right = EvalMultiplicative();
    if (m_dryRun) continue;
    left = Combine(op, left, right);
  }
}

// Minus and not are collected before the first factor and applied to the finished product: "-a *
// b" negates a times b. Pairs cancel, so "!!a" gives a as it is and not a truth value. A sign
// before a later factor, as in "a * -b", is not read here and raises in ReadPrimary.
Value Walk::EvalMultiplicative() {
  bool negate = false, invert = false;
  for (;;) {
    if (Type() == T::kMinus)
      negate = !negate;
    else if (Type() == T::kNot)
      invert = !invert;
    else
      break;
    Advance();
  }
  Value left = EvalPrimary();
  for (;;) {
    const T op = Type();
    if (!IsMultiplying(op)) break;
    Advance();
    const Value right = EvalPrimary();
    if (m_dryRun) continue;
    left = Combine(op, left, right);
  }
  if (m_dryRun) return left;
  return ApplyPrefixes(left, negate, invert);
}

// Two operands joined by + - | * / %.
Value Walk::Combine(T op, const Value& left, const Value& right) {
  // Checked only outside dry runs, as the callers skip this method there.
  if (!IsData(left.Get()) || !IsData(right.Get())) Raise(NotDataMessage(op));
  if (op == T::kConcat) return ScriptConcat(left.Get(), right.Get());
  return ScriptArithmeticOf(ArithmeticFor(op), left.Get(), right.Get());
}

// A chain of not and minus before a product: not first, then minus.
Value Walk::ApplyPrefixes(Value v, bool negate, bool invert) {
  if (invert) v = ScriptNot(v.Get());
  if (negate) v = ScriptNegate(v.Get());
  return v;
}

// The primary level -----------------------------------------------------------

Value Walk::EvalPrimary() {
  // The count before the primary is read first but applied last, in Increment, so "++$a[0]"
  // changes the element and not $a.
  const int prefix = ReadPrefixes();
  Primary p = ReadPrimary();
  if (ReadPostfixes(&p)) return p.current;  // an assignment ends the expression
  return Increment(p, prefix);
}

// The net count of "++" (+1) and "--" (-1) before a primary.
int Walk::ReadPrefixes() {
  int prefix = 0;
  while (Type() == T::kIncrement || Type() == T::kDecrement) {
    prefix += Type() == T::kIncrement ? 1 : -1;
    Advance();
  }
  return prefix;
}

// Sets the value, the object a following call would run on, and whether an assignment may follow.
// Literals, variables and parentheses take this run's own this object as owner, so a script kept
// in a variable runs on it.
Primary Walk::ReadPrimary() {
  Primary p;
  switch (Type()) {
    case T::kLiteral:
      p.current = LiteralValue(m_engine, Cur());
      p.owner = Retain(m_this);
      Advance();
      break;
    case T::kVariable:
      p.current = EvalVariable();
      p.owner = Retain(m_this);
      p.lvalue = true;
      break;
    case T::kGlobal:
    case T::kColon:
      p.current = EvalGlobal();
      // Not an lvalue, so "::name = 1" raises, while "::name.child = 1" is allowed because the dot
      // makes the result assignable.
      break;
    case T::kName:
      p.lvalue = true;
      // The lookup is left out because EvalName raises for a name it can't find, and an object may
      // rightly be absent when its branch is not taken.
      if (m_dryRun) {
        Advance();
        break;
      }
      p.current = EvalName(&p.owner);
      break;
    case T::kThis:
      p.lvalue = true;
      if (!m_dryRun && !m_this) Raise(u"Cannot get this without a object context.");
      p.current = Retain(m_this);
      Advance();
      break;
    case T::kParent:
      p.lvalue = true;
      if (m_dryRun) {
        Advance();
        break;
      }
      p.current = EvalParent();
      break;
    case T::kLParen:
      p.current = EvalParenthesis();
      p.owner = Retain(m_this);
      break;
    case T::kLBrace:
      p.current = EvalArrayLiteral();
      break;
    default:
      RaiseWith(u"I don't know what to do with this token! - %s", Cur().text);
  }
  return p;
}

// Calls, indexes and members; true when an assignment ended the primary.
bool Walk::ReadPostfixes(Primary* p) {
  for (;;) {
    switch (Type()) {
      case T::kLParen:
        EvalCall(p);
        p->lvalue = false;
        continue;
      case T::kLBracket:
        EvalIndex(p);
        continue;
      case T::kDot:
        EvalMember(p);
        p->lvalue = true;
        continue;
      case T::kAssign:
        Assign(*p);
        return true;
      default:
        if (!IsOperatorAssignment(Type())) return false;
        AssignByOperator(*p);
        return true;
    }
  }
}

// The prefix count and the "++" and "--" after the postfixes.
Value Walk::Increment(Primary& p, int prefix) {
  if (prefix != 0) {
    if (!p.lvalue) Raise(u"Unable to preincrement non lValue");
    if (!m_dryRun) {
      const Value sum = ScriptArithmeticOf(ScriptArithmetic::kAdd, p.current.Get(), NewScriptNumber(prefix).Get());
      p.current->Assign(sum.Get(), true);
    }
  }
  int n = 0;
  while (Type() == T::kIncrement || Type() == T::kDecrement) {
    n += Type() == T::kIncrement ? 1 : -1;
    Advance();
  }
  if (n == 0) return p.current;
  if (!p.lvalue) Raise(u"Unable to postincrement non lValue");
  if (m_dryRun) return p.current;
  // Copied before the assignment below, which changes the object that p.current stands for.
  const Value old = NewEmpty();
  old->Assign(p.current.Get(), false);
  const Value sum = ScriptArithmeticOf(ScriptArithmetic::kAdd, old.Get(), NewScriptNumber(n).Get());
  p.current->Assign(sum.Get(), false);
  return old;
}

Value Walk::EvalVariable() {
  const ScriptToken& token = Cur();
  Advance();
  IScriptObject* found = nullptr;
  // Makes the variable when it does not exist, also in a dry run, so a first use needs no
  // declaration.
  m_scope->GetChild(token.text, &found, true);
  return Hold(found);
}

Value Walk::EvalGlobal() {
  Advance();
  if (Type() != T::kName) Raise(u"The :: symbol may only be followed by a valid object name.");
  const ScriptToken& token = Cur();
  IScriptObject* found = nullptr;
  m_engine.Root()->GetChild(token.text, &found, false);
  // A dry run accepts a missing object and goes on with null. Advance comes after the check so
  // that the report marks the name.
  if (!found && !m_dryRun) RaiseWith(u"No global object named <%s> exists.", token.text);
  Advance();
  return Hold(found);
}

// A bare name: a child of the this object, or up its parents an object of
// that name or one holding a child of it; made in the this object when an
// assignment follows.
Value Walk::EvalName(Value* owner) {
  if (!m_this) Raise(u"Child referenced without context.");
  const Text& name = Cur().text;
  Advance();
  IScriptObject* found = nullptr;
  // The order matters: own children first, then the object's own name, then each parent's children
  // and the parent's name. The nearest match wins, and owner is set to the object it was found
  // through, or to the object itself when its own name matched.
  if (m_this->GetChild(name, &found, false)) {
    *owner = Retain(m_this);
    return Hold(found);
  }
  Value at = Retain(m_this);
  for (;;) {
    if (NameOf(at.Get()) == name) {
      *owner = at;
      return at;
    }
    IScriptObject* up = nullptr;
    if (!at->GetParent(&up)) break;
    Value parent = Hold(up);
    if (parent->GetChild(name, &found, false)) {
      *owner = parent;
      return Hold(found);
    }
    at = parent;
  }
  // Reached only when the whole climb found nothing, so "size = 1" sets a parent's child named
  // size if there is one and makes a new child otherwise. Only a plain "=" makes one; "+=" on an
  // unknown name raises.
  if (Type() == T::kAssign && m_this->GetChild(name, &found, true)) {
    *owner = Retain(m_this);
    return Hold(found);
  }
  RaiseWith(u"No object named <%s> was found, and we can't create one.", name);
}

Value Walk::EvalParent() {
  if (!m_this) Raise(u"Parent of what?");
  IScriptObject* up = nullptr;
  if (!m_this->GetParent(&up)) RaiseWith(u"Item <%s> does not have a parent!", NameOf(m_this));
  Advance();
  return Hold(up);
}

Value Walk::EvalParenthesis() {
  DepthScope depth(m_guard);
  Advance();
  Value inner = EvalLogical();
  Expect(T::kRParen, u"Mismatched parenthesis.");
  Advance();
  return inner;
}

Value Walk::EvalArrayLiteral() {
  DepthScope depth(m_guard);
  const Value array = NewEmpty();
  IScriptData* items = AsScriptData(array.Get());
  // The first pass steps over the "{", later ones over a ",". An element is expected after each,
  // so "{}" and a trailing comma raise in ReadPrimary.
  do {
    Advance();  // the "{" or ","
    Text name;
    if (Type() == T::kLabel) {
      name = Cur().text;
      Advance();
    }
    Value element = EvalLogical();
    // In a do loop this continue goes to the test for ",", so the remaining elements are still
    // read.
    if (m_dryRun || !element) continue;
    // Other values are copied first, because the element is given a name and appended; without the
    // copy, naming it would rename the script's own variable.
    if (!AppendedItself(element.Get())) {
      const Value copy = NewEmpty();
      copy->Assign(element.Get(), false);
      element = copy;
    }
    element->SetName(name);
    items->AppendElement(element.Get());
  } while (Type() == T::kComma);
  Expect(T::kRBrace, u"Arrays elements must be separated with commas and end with curly braces.");
  Advance();
  return array;
}

// Arguments are evaluated from left to right in the caller's run and collected in a params array.
// That array becomes a child of a new container whose base is this run's scope, and the container
// is what the callee receives. A dry run reads the arguments and leaves the primary unchanged.
void Walk::EvalCall(Primary* p) {
  DepthScope depth(m_guard);
  Advance();  // the "("
  const Value params = NewParams();
  IScriptData* args = AsScriptData(params.Get());
  if (Type() != T::kRParen) {
    for (;;) {
      const Value v = EvalLogical();
      // A null value adds no argument, so those after it move up one place.
      if (!m_dryRun && v) args->AppendElement(v.Get());
      if (Type() != T::kComma) break;
      Advance();
    }
  }
  Expect(T::kRParen, u"Mismatched parentheses, or missing comma between parameters.");
  Advance();
  if (m_dryRun) return;
  // Objects reach the callee as their handle texts.
  params->Assign(nullptr, false);
  const Value container = Hold(NewScriptContainer());
  if (!container) Raise(u"Out of memory.");
  AsScriptContainer(container.Get())->AddChild(params.Get());
  container->SetBase(m_scope);
  const Value self = Dereferenced(p->owner.Get());
  IScriptObject* answer = nullptr;
  const bool ok = p->current->Call(&answer, &m_engine, m_this, self.Get(), container.Get());
  // Held before ok is tested, so an answer that comes with a failure is released too.
  Value result = Hold(answer);
  if (!ok) {
    // The empty message still ends this run, but without describing the failure a second time.
    if (IsData(p->current.Get())) throw ScriptRaise{Text()};  // the script reported its own error
    RaiseWith(u"Function call %s failed", NameOf(p->current.Get()));
  }
  // The function just called becomes the owner, so in "f()()" the second call has f as its object.
  p->owner = p->current;
  p->current = result ? result : NewEmpty();
}

void Walk::EvalIndex(Primary* p) {
  Advance();  // the "["
  // A plain pointer, valid while p->current holds the array; p->current is therefore replaced only
  // at the end.
  IScriptData* items = m_dryRun ? nullptr : AsScriptData(p->current.Get());
  if (!m_dryRun && (!items || !items->IsArray()))
    RaiseDescribing(u"Unable to index non-array. Contents are:\n", p->current.Get());
  const Value key = EvalLogical();
  Expect(T::kRBracket, u"Unmatched open bracket in array index.");
  Advance();
  if (m_dryRun) return;
  IScriptData* keyData = AsScriptData(key.Get());
  if (keyData && keyData->IsArray()) Raise(u"Unable to use array to index array.");
  // A secret index is not named by the line about a missing member.
  const bool secret = keyData && (keyData->GetMarks() & kScriptMarkSecret);
  // The key is always passed as text, so positions and names go through the same lookup.
  const Text keyText = TextOf(key.Get());
  // The last argument is false for a secret key, and the line about the missing member is then
  // written below with a placeholder in place of the key.
  IScriptObject* element = items->GetMemberByName(keyText, false, !secret);
  uint32_t position = 0;
  if (!element && secret && ReadTextUnsigned(keyText, &position) == 0) {
    Text message;
    message.Format(W(script_texts::kNoArrayValue), script_texts::kSecretShown);
    script_values::ReportError(NameOf(p->current.Get()), message);
  }
  if (!element) RaiseDescribing(u"Invalid index. Array is:\n", p->current.Get());
  // The owner stays as it was, so a call on the element, as in "a.list[0]()", still runs on a.
  p->current = Retain(element);
}

void Walk::EvalMember(Primary* p) {
  Advance();  // the "."
  if (m_dryRun) {
    // Passes over one token, whatever it is, because nothing can be looked up.
    Advance();
    return;
  }
  switch (Type()) {
    case T::kName: {
      const ScriptToken& token = Cur();
      Advance();
      // Kept as the object a following call runs on: in "a.b()" b is called with a.
      p->owner = p->current;
      // The token after the name decides: "a.b = 1" may make b, while "a.b" and "a.b += 1" need it
      // to exist.
      const bool create = Type() == T::kAssign;
      IScriptObject* child = nullptr;
      if (!p->owner->GetChild(token.text, &child, create))
        RaiseWith(
            create ? u"No child object found named <%s> or object is read-only" : u"No child object found named <%s>",
            token.text);
      p->current = Hold(child);
      return;
    }
    // Leaves value and owner unchanged, so "a.this" is a.
    case T::kThis:
      Advance();
      return;
    case T::kParent: {
      p->owner = p->current;
      IScriptObject* up = nullptr;
      if (!p->current->GetParent(&up)) RaiseWith(u"Item <%s> does not have a parent!", NameOf(p->current.Get()));
      p->current = Hold(up);
      Advance();
      return;
    }
    default:
      Raise(u"Child names must be valid identifiers.");
  }
}

void Walk::Assign(Primary& p) {
  Advance();
  if (!p.lvalue) Raise(u"lValue required for assignment.");
  // The right side is a full expression and may itself assign: "a = b = 3" first sets b, then
  // gives a the value of b.
  const Value right = EvalLogical();
  if (!m_dryRun && !p.current->Assign(right.Get(), false)) Raise(u"Error in assignment.");
}

// ⟨target op= right⟩ for += -= *= /= %= and |=.
void Walk::AssignByOperator(Primary& p) {
  const T op = Type();
  Advance();
  if (!p.lvalue) Raise(u"lValue required for += operation");
  const Value right = EvalLogical();
  if (m_dryRun) return;
  IScriptObject* to = p.current.Get();
  // The target is read after the right side has run. With $a at 5, "$a += $a++" first makes $a 6
  // and gives 5, and the sum stored is 11.
  const Value combined = op == T::kConcatAssign ? ScriptConcat(to, right.Get())
                                                : ScriptArithmeticOf(ArithmeticOfAssignment(op), to, right.Get());
  if (!to->Assign(combined.Get(), true)) Raise(u"Error in assignment.");
}

}  // namespace

// On entry *result must be null or a counted reference, which is released when the new value takes
// its place. On an error it is left untouched. A null result pointer runs the script for its
// effects only.
int WalkScript(ScriptEngine& engine, const ScriptTokenList& tokens, IScriptObject** result, IScriptObject* thisObject,
               IScriptObject* arguments, IScriptObject* callingObject) {
  // Each run gets a scope of its own, so variables made in one do not stay for the next; the
  // arguments are reached as its base.
  const Value scope = Hold(NewScriptContainer());
  if (!scope) return kErrOutOfMemory;
  if (arguments) scope->SetBase(arguments);
  const Value self = Retain(thisObject);  // held for the run
  Walk walk(engine, tokens, thisObject, scope.Get());
  Value value;
  const int rc = walk.Run(callingObject, &value);
  if (rc != kOk || !result) return rc;
  ScriptDataObject* copy = NewScriptData();
  if (!copy) return kErrOutOfMemory;
  if (*result) (*result)->Release();
  *result = copy;
  // The caller gets a new data object filled from the value, not the object the script worked
  // with.
  copy->Assign(value.Get(), false);
  return kOk;
}
