// The steps of the evaluator (ScriptEvaluator.cpp): what its handlers do
// at the tokens the walk would act at, on registers (ScriptFrames.h). The
// small ones are here, the others in ScriptEvaluatorSteps.cpp.
#pragma once

#include <cmath>

#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptFrames.h"
#include "zml/script/ScriptNumbers.h"
#include "zml/script/ScriptOperators.h"

namespace script_eval {

using script_run::T;

// Raises message at the token at instead of the instruction's.
[[noreturn]] void RaiseAt(Frame& f, int32_t at, const Text& message);

// Operators: result = left op right; the prefixes of a product; the text of
// two scalars joined; the order of two values.
void Arithmetic(Frame& f, Reg& result, Reg& left, Reg& right, T op);
void Prefix(Frame& f, const ScriptInstruction& ins);
void Concat(Frame& f, const ScriptInstruction& ins);
ScriptOrder Compare(Frame& f, Reg& a, Reg& b);

// Indexes, names, members and globals, each into its register.
void IndexCheckAny(Frame& f, Reg& r);
// r must be an array: at once for a value of this library.
inline void IndexCheck(Frame& f, Reg& r) {
  if (r.IsObject())
    if (ScriptDataObject* own = r.Own()) {
      if (!own->IsArray()) script_run::RaiseDescribing(u"Unable to index non-array. Contents are:\n", r.object);
      return;
    }
  IndexCheckAny(f, r);
}
void IndexNumber(Frame& f, Reg& r, const ScriptToken& key, uint8_t flag);
void Index(Frame& f, const ScriptInstruction& ins);
// Index's way for an array of this library and an exact number that selects
// one of its elements by position, as the number's digits would; false,
// with nothing done, anywhere else.
inline bool IndexByPosition(Frame& f, const ScriptInstruction& ins) {
  Reg& r = f.m_regs[ins.a];
  const Reg& key = f.m_regs[ins.b];
  if (!r.IsObject() || key.kind != Reg::kExact || !(key.number >= 0 && key.number <= 0x7FFFFFFF)) return false;
  ScriptDataObject* own = r.Own();
  IScriptObject* element = own ? own->ElementDirect(static_cast<int>(key.number)) : nullptr;
  if (!element) return false;
  // Only its number is read, right after (kFlagValueOnly): one that is an
  // exact integer is that number, without a count of the element.
  if (ins.flag & kFlagValueOnly) {
    ScriptDataObject* value = AsOwnData(element);
    double x = 0;
    if (value && !value->IsArray() && value->NumberDirect(&x) && IsExactScriptInteger(x)) {
      r.Exact(x);
      return true;
    }
  }
  // The array borrowed for the statement holds the element until it is
  // assigned to (kFlagBorrowElement), or the register counts it.
  if ((ins.flag & kFlagBorrowElement) && r.kind == Reg::kBorrowed) {
    r.Borrow(element);
    return true;
  }
  element->AddRef();
  r.Hold(element);
  return true;
}
void Name(Frame& f, const ScriptInstruction& ins);
void Parent(Frame& f, const ScriptInstruction& ins);
void Member(Frame& f, int32_t a, int32_t b, const ScriptToken& token, bool create);
// Member's way where a member slot holds the child of the object in a: b =
// a, a = the child, borrowed from the slot; false, with nothing done,
// where the slot does not hold it.
inline bool HeldMember(Frame& f, int32_t a, int32_t b, const ScriptToken& token) {
  Reg& r = f.m_regs[a];
  if (!r.IsObject()) return false;
  const MemberSlot* slot = f.m_variables.HeldMember(r.object, token.slot, r.Own() != nullptr);
  if (!slot) return false;
  f.m_regs[b].MoveFrom(r);
  r.Borrow(slot->found, slot->own);
  return true;
}
void Member(Frame& f, const ScriptInstruction& ins);
void SecondMember(Frame& f, const ScriptInstruction& ins);
void Global(Frame& f, const ScriptToken& token, Reg& into);
void MemberParent(Frame& f, const ScriptInstruction& ins);

// Assignments, increments and array literals.
bool AssignReg(Frame& f, Reg& to, Reg& v);
void AssignBy(Frame& f, const ScriptInstruction& ins);
void PreIncrement(Frame& f, const ScriptInstruction& ins);
void PostIncrement(Frame& f, Reg& r, int n, bool used);
void ArrayAdd(Frame& f, const ScriptInstruction& ins);

// Loops and number statements.
bool LoopNumber(Frame& f, Reg& v, double* out);
// A for loop's counter variable set to at: a writable value of this library
// keeps the number, any other data value takes its writing.
void SetCounterText(Reg& variable, double at);
inline void SetCounter(Reg& variable, double at) {
  if (!variable.IsObject()) return;
  ScriptDataObject* own = variable.Own();
  if (own && !own->IsReadOnly())
    own->SetNumberDirect(at);
  else
    SetCounterText(variable, at);
}
bool NumberStatement(Frame& f, const ScriptInstruction& ins);

// x % y, or false where y cuts to 0 and Arithmetic would raise: a call of
// its own, which keeps the number loops' registers free.
[[gnu::noinline]] bool NumberModulo(double x, double y, double* r);
// x op y as Arithmetic computes it; false where Arithmetic would raise.
inline bool NumberOperation(T op, double x, double y, double* r) {
  switch (op) {
    case T::kPlus:
      *r = x + y;
      return true;
    case T::kMinus:
      *r = x - y;
      return true;
    case T::kTimes:
      *r = x * y;
      return true;
    case T::kDivide:
      if (y == 0) return false;
      *r = x / y;
      return true;
    default:
      return NumberModulo(x, y, r);
  }
}
// The result of a number statement written into its target variable, the
// statement's value; false where it is no finite number. The program ends
// with an operation: its result is exact or, as it stands, finite.
inline bool SetNumberResult(Frame& f, const ScriptInstruction& ins, ScriptDataObject* target, double result) {
  const bool exact = IsExactScriptInteger(result);
  if (!exact && !std::isfinite(result)) return false;
  target->SetComputedNumber(result, exact);
  target->SetMarks(kScriptMarkNone);
  f.m_regs[ins.b].Borrow(target, Reg::kOwnYes);  // the slot holds it for the statement
  return true;
}
// A number statement of one operation on two operands (ins.c == 3), the
// most common form, in a frame with its scope (HasOwnScope: its table
// stands still for the statement): inline in the loop, whose body it often
// is all of.
[[gnu::always_inline]] inline bool NumberStatementOfTwo(Frame& f, const ScriptInstruction& ins) {
  const VariableSlots& slots = f.m_variables;
  const uint64_t version = slots.TableVersion();
  ScriptDataObject* target = slots.PeekOwnAt(f.m_tokens[ins.a].slot, version);
  if (!target || target->IsReadOnly()) return false;
  const NumberStep* step = &f.m_program.numberSteps[static_cast<size_t>(ins.arg)];
  double xy[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    if (step[i].kind == NumberStep::Kind::kNumber) {
      xy[i] = step[i].number;
      continue;
    }
    ScriptDataObject* own = slots.PeekOwnAt(step[i].slot, version);
    if (!own || own->IsArray() || !own->NumberDirect(&xy[i])) return false;
  }
  double result = 0;
  return NumberOperation(static_cast<T>(step[2].op), xy[0], xy[1], &result) && SetNumberResult(f, ins, target, result);
}

// The number a register reads as where the quick way applies: a number, a
// literal that is one, or a scalar of this library whose text is one;
// false for anything else, which takes the operators' own way.
inline bool QuickNumber(Reg& r, double* out) {
  switch (r.kind) {
    case Reg::kExact:
      *out = r.number;
      return true;
    case Reg::kGeneral:
      *out = ScriptGeneralReading(r.number);
      return true;
    case Reg::kToken:
      *out = r.token->number;
      return r.token->isNumber;
    case Reg::kText:
      return ScriptNumberInFull(r.TextRef(), out);
    case Reg::kBorrowed:
    case Reg::kHeld: {
      ScriptDataObject* own = r.Own();
      return own && !own->IsArray() && own->NumberDirect(out);
    }
    default:
      return false;
  }
}

// A result of the operators' arithmetic: the register of the number where
// the value would hold one, else (NaN and the infinities, written as texts)
// the value.
[[gnu::always_inline]] inline void SetResult(Reg& r, double x) {
  if (IsExactScriptInteger(x))
    r.Exact(x);
  else if (std::isfinite(x))
    r.General(x);
  else
    r.Hold(NewScriptNumber(x));
}

// ScriptTruth of the value a register stands for.
inline bool Truth(Frame& f, Reg& r) {
  switch (r.kind) {
    case Reg::kExact:
    case Reg::kGeneral:
    case Reg::kRaw:
      return r.number != 0;
    case Reg::kToken:
      return ScriptTextTruth(r.token->text);
    case Reg::kText:
      return ScriptTextTruth(r.TextRef());
    case Reg::kNone:
      return false;
    default: {
      IScriptObject* o = f.Object(r);
      if (o == SharedScriptBool(true)) return true;  // the texts "1" and "0", read without their texts
      if (o == SharedScriptBool(false)) return false;
      return ScriptTruth(o);
    }
  }
}

inline bool IsDataReg(Frame& f, Reg& r) {
  if (r.kind == Reg::kNone) return false;
  if (!r.IsObject() && r.kind != Reg::kParams) return true;
  if (r.IsObject() && r.Own()) return true;
  return AsScriptData(f.Object(r)) != nullptr;
}

// Whether a register is a data value that is an array.
inline bool IsArrayReg(Frame& f, Reg& r) {
  if (!r.IsObject() && r.kind != Reg::kParams) return false;
  if (r.IsObject())
    if (ScriptDataObject* own = r.Own()) return own->IsArray();
  IScriptData* d = AsScriptData(f.Object(r));
  return d && d->IsArray();
}

// The variable of a token, borrowed from its slot or counted.
inline void LookUp(Frame& f, const ScriptToken& token, Reg& into) {
  bool borrowed = false;
  Reg::Owned own = Reg::kOwnUnknown;
  IScriptObject* found = f.m_variables.Borrow(token.text, token.slot, &borrowed, &own);
  if (borrowed)
    into.Borrow(found, own);
  else
    into.Hold(found, own);
}

// The same, where a light frame's params not made yet stand as they are.
inline void Variable(Frame& f, const ScriptToken& token, uint8_t flag, Reg& into) {
  if ((flag & kFlagParams) && f.m_frameArguments && !f.m_frameParams) {
    into.Params();
    return;
  }
  LookUp(f, token, into);
}

// Whether a register stands for a scalar of this library: a number, a
// literal, a text, or such a value itself.
inline bool IsScalarReg(Reg& r) {
  if (r.kind >= Reg::kExact && r.kind <= Reg::kText) return r.kind != Reg::kRaw;
  if (!r.IsObject()) return false;
  ScriptDataObject* own = r.Own();
  return own && !own->IsArray();
}

// An operation's result assigned to a variable, which raises at the token at.
inline void AssignResult(Frame& f, Reg& target, Reg& result, int32_t at) {
  if (!AssignReg(f, target, result)) RaiseAt(f, at, Text(W(u"Error in assignment.")));
}

// A writable scalar of this library that holds a number: *x is it.
inline ScriptDataObject* NumberVariable(Reg& r, double* x) {
  ScriptDataObject* own = r.Own();
  return own && !own->IsArray() && !own->IsReadOnly() && own->NumberDirect(x) ? own : nullptr;
}

}  // namespace script_eval
