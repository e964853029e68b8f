// The evaluator of the compiled form (ScriptProgram.h): one loop over a
// frame's instructions. Each instruction does what the walk does at its
// token: the operators of ScriptOperators.h on the values the walk would
// hold, computed on the registers' numbers and texts where the result is
// the one those operators give (a number register stands for the value
// NewScriptNumber makes of it, a literal's token for the value of its text),
// and on the values themselves everywhere else.
#include <cstring>

#include "framework/foundation/ScriptValueReaders.h"
#include "zml/script/GenericObject.h"
#include "zml/script/IScriptData.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptEvaluatorSteps.h"
#include "zml/script/ScriptFrames.h"
#include "zml/script/ScriptNumbers.h"
#include "zml/script/ScriptOperators.h"
#include "zml/script/ScriptTexts.h"
#include "zml/script/ScriptValueHost.h"

namespace script_eval {

using namespace script_run;

// The levels an instruction enters, in the guarded run.
static void CheckEntries(Frame& f, const ScriptInstruction& ins) {
  for (uint32_t i = ins.enterFirst; i < ins.enterFirst + ins.enterCount; ++i) {
    const ScriptEntry& entry = f.m_program.entries[i];
    if (f.m_base + entry.level > kMaxDepth) RaiseAt(f, entry.at, Text(W(u"Script recursed too deep")));
  }
}

// Whether the slots hold every variable a dry reading finds. A run with its
// scope from the start remembers the table's version at which all were held
// from that table: they are held still while it stays.
static bool HoldsDryVariables(Frame& f, const ScriptDryReading& d, size_t index) {
  const ScriptProgram& p = f.m_program;
  const bool memo = !f.m_caller && d.variableCount > 0;
  const uint64_t version = memo ? f.m_variables.TableVersion() + 1 : 0;
  if (memo && index < f.m_dryHeld.size() && f.m_dryHeld[index] == version) return true;
  bool own = memo;
  for (uint32_t v = d.variables; v < d.variables + d.variableCount; ++v) {
    const int32_t slot = f.m_tokens[p.dryVariables[v]].slot;
    if (!f.m_variables.Holds(slot)) return false;
    own = own && f.m_variables.HeldInOwnTable(slot);
  }
  if (own) {
    if (f.m_dryHeld.size() <= index) f.m_dryHeld.resize(p.dry.size(), 0);
    f.m_dryHeld[index] = version;
  }
  return true;
}

// A dry reading: at once where the budget, the guard and the variables
// allow, else event by event.
static void ReadDry(Frame& f, size_t index) {
  const ScriptProgram& p = f.m_program;
  const ScriptDryReading& d = p.dry[index];
  const bool quick =
      d.steps <= f.m_stepsLeft && (!d.enters || f.m_base + d.deepest <= kMaxDepth) && HoldsDryVariables(f, d, index);
  if (quick) {
    f.m_stepsLeft -= d.steps;
    if (!d.raises) return;
    const ScriptDryEvent& last = p.dryEvents[d.first + d.count - 1];
    RaiseAt(f, last.at, p.texts[static_cast<size_t>(last.value)]);
  }
  for (uint32_t i = d.first; i < d.first + d.count; ++i) {
    const ScriptDryEvent& event = p.dryEvents[i];
    switch (event.kind) {
      case ScriptDryEvent::Kind::kStep:
        if (f.m_stepsLeft == 0) RaiseAt(f, event.at, Text(W(u"Script exceeded its step budget.")));
        --f.m_stepsLeft;
        break;
      case ScriptDryEvent::Kind::kEnter:
        if (f.m_base + static_cast<uint32_t>(event.value) > kMaxDepth)
          RaiseAt(f, event.at, Text(W(u"Script recursed too deep")));
        break;
      case ScriptDryEvent::Kind::kVariable: {
        const ScriptToken& token = f.m_tokens[event.value];
        if (IScriptObject* found = f.m_variables.Find(token.text, token.slot)) found->Release();
        break;
      }
      case ScriptDryEvent::Kind::kRaise:
        RaiseAt(f, event.at, p.texts[static_cast<size_t>(event.value)]);
    }
  }
}

// a = left op the exact number y, as Arithmetic gives it: at once where
// left reads as a number the quick way, without a register made of y.
static inline void ArithmeticWithNumber(Frame& f, Reg& into, Reg& left, double y, T op) {
  if (left.kind == Reg::kExact && op != T::kDivide && op != T::kModulo) {
    const double x = left.number;
    return SetResult(into, op == T::kPlus ? x + y : op == T::kMinus ? x - y : x * y);
  }
  double x = 0;
  if (QuickNumber(left, &x)) return SetResult(into, ScriptDivideOrModulo(ArithmeticFor(op), x, y));
  Reg number;
  number.Exact(y);
  Arithmetic(f, into, left, number, op);
}

// The loop: each instruction's handler goes on to the next by a jump of
// its own through the table of handlers. A computed jump out of a block ends
// no object made in it, so a handler's own registers live in a block of
// their own that ends before the jump.
#define ZB_DISPATCH()                                                                           \
  do {                                                                                          \
    m_ip = ip;                                                                                  \
    if (kGuarded && ip->enterCount && m_base + ip->enterDeepest > kMaxDepth) CheckEntries(*this, *ip); \
    goto* kHandlers[static_cast<size_t>(ip->op)];                                              \
  } while (0)
#define ZB_NEXT() \
  do {            \
    ++ip;         \
    ZB_DISPATCH(); \
  } while (0)
#define ZB_JUMP(to)        \
  do {                     \
    ip = code + (to);      \
    ZB_DISPATCH();         \
  } while (0)

template <bool kGuarded>
void Frame::Execute(Reg* value) {
  static const void* const kHandlers[] = {
      &&op_kNop,
      &&op_kStep,
      &&op_kJump,
      &&op_kJumpIfFalse,
      &&op_kJumpIfTrue,
      &&op_kWhileTest,
      &&op_kRaise,
      &&op_kReturn,
      &&op_kEnd,
      &&op_kDry,
      &&op_kKeep,
      &&op_kForNumber,
      &&op_kForZero,
      &&op_kForTest,
      &&op_kForSet,
      &&op_kForNext,
      &&op_kForeachCheck,
      &&op_kForeachTest,
      &&op_kForeachSet,
      &&op_kForeachNext,
      &&op_kNumber,
      &&op_kLiteral,
      &&op_kVariable,
      &&op_kGlobal,
      &&op_kName,
      &&op_kThis,
      &&op_kParent,
      &&op_kArithmetic,
      &&op_kConcat,
      &&op_kPrefix,
      &&op_kCompare,
      &&op_kDataTruth,
      &&op_kTruth,
      &&op_kXor,
      &&op_kBool,
      &&op_kArrayNew,
      &&op_kArrayAdd,
      &&op_kIndexCheck,
      &&op_kIndex,
      &&op_kIndexNumber,
      &&op_kMember,
      &&op_kMemberParent,
      &&op_kAssign,
      &&op_kAssignBy,
      &&op_kPreIncrement,
      &&op_kPostIncrement,
      &&op_kCall,
      &&op_kStep2,
      &&op_kForPass,
      &&op_kArithmeticNumber,
      &&op_kArithmeticVariable,
      &&op_kCompareNumber,
      &&op_kCompareJump,
      &&op_kCompareNumberJump,
      &&op_kVariableCheck,
      &&op_kVariableElement,
      &&op_kIncrementVariable,
      &&op_kArithmeticAssign,
      &&op_kArithmeticNumberAssign,
      &&op_kArithmeticVariableAssign,
      &&op_kStepForNext,
      &&op_kGlobalMember,
      &&op_kMemberMember,
      &&op_kVariableArithmeticNumber,
      &&op_kVariableArithmeticNumberAssign,
      &&op_kNumberStatement,
      &&op_kGlobalCall};
  static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == static_cast<size_t>(ScriptOp::kOperations),
                "a handler for every operation, in their order");
  const ScriptInstruction* const code = kGuarded ? m_program.code.data() : m_program.quick.data();
  const ScriptInstruction* ip = code;
  Reg* const regs = m_regs;
  ZB_DISPATCH();

op_kNop:
  ZB_NEXT();
op_kStep:
  if (m_stepsLeft == 0) Raise(u"Script exceeded its step budget.");
  --m_stepsLeft;
  m_variables.DropRetired();
  m_answerLent = false;
  ZB_NEXT();
op_kJump:
  ZB_JUMP(ip->target);
op_kJumpIfFalse: {
  const bool truth = Truth(*this, regs[ip->a]);
  regs[ip->a].Clear();
  if (!truth) ZB_JUMP(ip->target);
  ZB_NEXT();
}
op_kJumpIfTrue: {
  const bool truth = Truth(*this, regs[ip->a]);
  regs[ip->a].Clear();
  if (truth) ZB_JUMP(ip->target);
  ZB_NEXT();
}
op_kWhileTest: {
  Reg& r = regs[ip->a];
  bool done = !IsDataReg(*this, r);
  if (!done) done = !IsArrayReg(*this, r) && !Truth(*this, r);
  r.Clear();
  if (done) ZB_JUMP(ip->target);
  ZB_NEXT();
}
op_kRaise:
  RaiseText(m_program.texts[static_cast<size_t>(ip->arg)]);
op_kReturn:
op_kEnd:
  if (ip->a != kNoRegister) value->MoveFrom(regs[ip->a]);
  return;
op_kDry:
  ReadDry(*this, static_cast<size_t>(ip->arg));
  ZB_NEXT();
op_kKeep: {
  // The value of a statement that ends the run, with at most a step between
  // that drops nothing (no variable waits to be dropped), stays borrowed:
  // the run's caller copies it while the frame still holds what it borrowed.
  const ScriptInstruction* next = ip + 1;
  if (next->op == ScriptOp::kStep) ++next;
  const bool ends = (next->op == ScriptOp::kEnd || next->op == ScriptOp::kReturn) && next->a == ip->a;
  if (!ends || regs[ip->a].kind != Reg::kBorrowed || m_variables.HasRetired()) regs[ip->a].Keep();
  ZB_NEXT();
}
op_kForNumber: {
  double x = 0;
  if (!LoopNumber(*this, regs[ip->a], &x)) RaiseText(m_program.texts[static_cast<size_t>(ip->arg)]);
  regs[ip->a].Clear();
  regs[ip->b].Raw(x);
  ZB_NEXT();
}
op_kForZero:
  if (regs[ip->a].number == 0) Raise(u"For loop step must not be zero.");
  ZB_NEXT();
op_kForTest: {
  const double at = regs[ip->a].number, end = regs[ip->b].number, step = regs[ip->c].number;
  // The loop counts in the direction of its step.
  if (!(step > 0 ? at <= end : at >= end)) ZB_JUMP(ip->target);
  ZB_NEXT();
}
op_kForSet:
  SetCounter(regs[ip->a], regs[ip->b].number);
  ZB_NEXT();
op_kForNext:
  regs[ip->a].number += regs[ip->c].number;
  ZB_JUMP(ip->target);
op_kForeachCheck: {
  IScriptData* items = AsScriptData(Object(regs[ip->a]));
  if (!items) Raise(u"Strange ForEach error - loop variable must be a data value");
  if (!items->IsArray()) Raise(u"ForEach only applies to arrays.");
  ZB_NEXT();
}
op_kForeachTest:
  if (regs[ip->b].number >= AsScriptData(regs[ip->a].object)->GetCount()) ZB_JUMP(ip->target);
  ZB_NEXT();
op_kForeachSet: {
  IScriptData* items = AsScriptData(regs[ip->b].object);
  IScriptObject* element = items->GetElementAt(static_cast<int>(regs[ip->c].number), false);
  IScriptObject* variable = regs[ip->a].IsObject() ? regs[ip->a].object : nullptr;
  if (element && variable) variable->Assign(element, false);
  ZB_NEXT();
}
op_kForeachNext:
  regs[ip->b].number += 1;
  ZB_JUMP(ip->target);

op_kNumber:
  regs[ip->a].Exact(m_program.numbers[static_cast<size_t>(ip->arg)]);
  ZB_NEXT();
op_kLiteral: {
  const ScriptToken& token = m_tokens[ip->arg];
  IScriptObject* named = token.handle ? m_engine.LookupNumber(token.handle) : nullptr;
  if (named)
    regs[ip->a].Hold(named);
  else
    regs[ip->a].Token(&token);
  ZB_NEXT();
}
op_kVariable: {
  Reg::Owned own = Reg::kOwnUnknown;
  IScriptObject* held = ip->flag & kFlagParams ? nullptr : m_variables.PeekFound(m_tokens[ip->arg].slot, &own);
  if (held)
    regs[ip->a].Borrow(held, own);  // the slot holds it for the statement
  else
    Variable(*this, m_tokens[ip->arg], ip->flag, regs[ip->a]);
  ZB_NEXT();
}
op_kGlobal:
  Global(*this, m_tokens[ip->arg], regs[ip->a]);
  ZB_NEXT();
op_kName:
  Name(*this, *ip);
  ZB_NEXT();
op_kThis:
  if (!m_this) Raise(u"Cannot get this without a object context.");
  if (m_thisOwn == Reg::kOwnUnknown) m_thisOwn = ClassOf(m_this);
  regs[ip->a].Borrow(m_this, m_thisOwn);  // held for the run
  ZB_NEXT();
op_kParent:
  Parent(*this, *ip);
  ZB_NEXT();
op_kArithmetic:
  Arithmetic(*this, regs[ip->a], regs[ip->b], regs[ip->c], static_cast<T>(ip->flag));
  ZB_NEXT();
op_kConcat:
  Concat(*this, *ip);
  ZB_NEXT();
op_kPrefix:
  Prefix(*this, *ip);
  ZB_NEXT();
op_kCompare: {
  const bool holds = Satisfies(static_cast<T>(ip->flag), Compare(*this, regs[ip->b], regs[ip->c]));
  regs[ip->a].Borrow(SharedScriptBool(holds));
  ZB_NEXT();
}
op_kDataTruth: {
  Reg& r = regs[ip->a];
  const bool truth = IsDataReg(*this, r) && Truth(*this, r);
  r.Borrow(SharedScriptBool(truth));
  ZB_NEXT();
}
op_kTruth: {
  Reg& r = regs[ip->a];
  const bool truth = Truth(*this, r);
  r.Raw(truth ? 1 : 0);
  ZB_NEXT();
}
op_kXor: {
  Reg& right = regs[ip->c];
  const bool isData = IsDataReg(*this, right);
  const bool b = isData && Truth(*this, right);
  regs[ip->a].Borrow(SharedScriptBool(isData && (regs[ip->a].number != 0) != b));
  ZB_NEXT();
}
op_kBool:
  regs[ip->a].Borrow(SharedScriptBool(ip->arg != 0));
  ZB_NEXT();
op_kArrayNew:
  regs[ip->a].Hold(NewEmpty().Detach(), Reg::kOwnYes);
  ZB_NEXT();
op_kArrayAdd:
  ArrayAdd(*this, *ip);
  ZB_NEXT();
op_kIndexCheck:
  IndexCheck(*this, regs[ip->a]);
  ZB_NEXT();
op_kIndex:
  if (!IndexByPosition(*this, *ip)) Index(*this, *ip);
  ZB_NEXT();
op_kIndexNumber:
  IndexNumber(*this, regs[ip->a], m_tokens[ip->arg], ip->flag);
  ZB_NEXT();
op_kMember:
  if (!HeldMember(*this, ip->a, ip->b, m_tokens[ip->arg])) Member(*this, *ip);
  ZB_NEXT();
op_kMemberParent:
  MemberParent(*this, *ip);
  ZB_NEXT();
op_kAssign:
  if (!AssignReg(*this, regs[ip->a], regs[ip->b])) Raise(u"Error in assignment.");
  ZB_NEXT();
op_kAssignBy:
  AssignBy(*this, *ip);
  ZB_NEXT();
op_kPreIncrement:
  PreIncrement(*this, *ip);
  ZB_NEXT();
op_kPostIncrement:
  PostIncrement(*this, regs[ip->a], ip->arg, !(ip->flag & kFlagValueOnly));
  ZB_NEXT();
op_kCall:
  if (regs[ip->a].own == Reg::kOwnFunction && regs[ip->a].IsObject()) {
    auto* function = static_cast<GenericObject*>(regs[ip->a].object);
    IScriptObject* self = nullptr;
    ScriptDataObject* answer = ip->arg == 0 && BareOwner(*ip, &self) ? CallNativeBare(function, self, *ip) : nullptr;
    if (answer) {
      regs[ip->b].MoveFrom(regs[ip->a]);
      regs[ip->a].Borrow(answer);
    } else {
      CallNative(function, *ip);
    }
  } else
    Call(*ip);
  ZB_NEXT();

op_kStep2:
  if (m_stepsLeft < 2) {
    if (m_stepsLeft == 0) Raise(u"Script exceeded its step budget.");
    m_stepsLeft = 0;
    RaiseAt(*this, ip->arg, Text(W(u"Script exceeded its step budget.")));
  }
  m_stepsLeft -= 2;
  m_variables.DropRetired();
  m_answerLent = false;
  ZB_NEXT();
op_kForPass: {
  const double at = regs[ip->a].number, end = regs[ip->b].number, step = regs[ip->c].number;
  if (!(step > 0 ? at <= end : at >= end)) ZB_JUMP(ip->target);
  if (m_stepsLeft == 0) Raise(u"Script exceeded its step budget.");
  --m_stepsLeft;
  m_variables.DropRetired();
  m_answerLent = false;
  if (ip->arg >= 0) SetCounter(regs[ip->arg], at);
  if (ip->flag & kFlagSecondStep) {
    if (m_stepsLeft == 0) RaiseAt(*this, ip->at2, Text(W(u"Script exceeded its step budget.")));
    --m_stepsLeft;
  }
  ZB_NEXT();
}
op_kArithmeticNumber:
  ArithmeticWithNumber(*this, regs[ip->a], regs[ip->b], m_program.numbers[static_cast<size_t>(ip->arg)],
                       static_cast<T>(ip->flag));
  ZB_NEXT();
op_kArithmeticVariable: {
  Reg variable;
  LookUp(*this, m_tokens[ip->arg], variable);
  Arithmetic(*this, regs[ip->a], regs[ip->b], variable, static_cast<T>(ip->flag));
}
  ZB_NEXT();
op_kCompareNumber: {
  Reg number;
  number.Exact(m_program.numbers[static_cast<size_t>(ip->arg)]);
  const bool holds = Satisfies(static_cast<T>(ip->flag), Compare(*this, regs[ip->b], number));
  regs[ip->a].Borrow(SharedScriptBool(holds));
}
  ZB_NEXT();
op_kCompareJump: {
  const bool holds = Satisfies(static_cast<T>(ip->flag), Compare(*this, regs[ip->b], regs[ip->c]));
  regs[ip->a].Clear();
  if (!holds) ZB_JUMP(ip->target);
  ZB_NEXT();
}
op_kCompareNumberJump: {
  bool holds;
  if (regs[ip->b].kind == Reg::kExact) {
    // Compare's order of two numbers, at once.
    const double x = regs[ip->b].number, y = m_program.numbers[static_cast<size_t>(ip->arg)];
    holds = Satisfies(static_cast<T>(ip->flag),
                      x < y ? ScriptOrder::kLess : x > y ? ScriptOrder::kGreater : ScriptOrder::kEqual);
  } else {
    Reg number;
    number.Exact(m_program.numbers[static_cast<size_t>(ip->arg)]);
    holds = Satisfies(static_cast<T>(ip->flag), Compare(*this, regs[ip->b], number));
  }
  regs[ip->a].Clear();
  if (!holds) ZB_JUMP(ip->target);
  ZB_NEXT();
}
op_kVariableCheck:
  Variable(*this, m_tokens[ip->arg], ip->flag, regs[ip->a]);
  IndexCheck(*this, regs[ip->a]);
  ZB_NEXT();
op_kVariableElement:
  if ((ip->flag & kFlagParams) && (ip->flag & kFlagValueOnly) && m_frameArguments && !m_frameParams &&
      m_tokens[ip->c].number < m_frameArguments->count) {
    // The value of an element of a light frame's arguments held as
    // registers: Variable, IndexCheck and IndexNumber's, at once.
    const Reg& item = m_frameArguments->Item(static_cast<int>(m_tokens[ip->c].number));
    Reg& into = regs[ip->a];
    switch (item.kind) {
      case Reg::kExact:
        into.Exact(item.number);
        ZB_NEXT();
      case Reg::kGeneral:
        into.General(item.number);
        ZB_NEXT();
      case Reg::kToken:
        into.Token(item.token);
        ZB_NEXT();
      case Reg::kBorrowed:
      case Reg::kHeld:
        into.Borrow(item.object, item.own);  // the arguments hold it for the frame
        ZB_NEXT();
      default:
        break;
    }
  }
  Variable(*this, m_tokens[ip->arg], ip->flag, regs[ip->a]);
  m_raiseAt = ip->b;
  IndexCheck(*this, regs[ip->a]);
  m_raiseAt = -1;
  IndexNumber(*this, regs[ip->a], m_tokens[ip->c], ip->flag);
  ZB_NEXT();
op_kIncrementVariable: {
  Reg variable;
  LookUp(*this, m_tokens[ip->arg], variable);
  PostIncrement(*this, variable, ip->c, false);
}
  ZB_NEXT();
op_kArithmeticAssign: {
  Reg result;
  double x = 0, y = 0;
  if (QuickNumber(regs[ip->b], &x) && QuickNumber(regs[ip->c], &y))
    SetResult(result, ScriptCompute(ArithmeticFor(static_cast<T>(ip->flag)), x, y));  // Arithmetic's quick way
  else
    Arithmetic(*this, result, regs[ip->b], regs[ip->c], static_cast<T>(ip->flag));
  AssignResult(*this, regs[ip->a], result, ip->target);
}
  ZB_NEXT();
op_kArithmeticNumberAssign: {
  Reg result;
  ArithmeticWithNumber(*this, result, regs[ip->b], m_program.numbers[static_cast<size_t>(ip->arg)],
                       static_cast<T>(ip->flag));
  AssignResult(*this, regs[ip->a], result, ip->target);
}
  ZB_NEXT();
op_kArithmeticVariableAssign: {
  Reg variable, result;
  LookUp(*this, m_tokens[ip->arg], variable);
  Arithmetic(*this, result, regs[ip->b], variable, static_cast<T>(ip->flag));
  AssignResult(*this, regs[ip->a], result, ip->target);
}
  ZB_NEXT();
op_kStepForNext:
  if (m_stepsLeft == 0) Raise(u"Script exceeded its step budget.");
  --m_stepsLeft;
  m_variables.DropRetired();
  m_answerLent = false;
  regs[ip->a].number += regs[ip->c].number;
  ZB_JUMP(ip->target);
op_kGlobalMember: {
  // Both held by their slots: borrowed from them, as Global and Member would.
  const MemberSlot* global = m_variables.HeldMember(m_engine.Root(), m_tokens[ip->arg].slot, false);
  const MemberSlot* member =
      global ? m_variables.HeldMember(global->found, m_tokens[ip->c].slot, global->own == Reg::kOwnYes) : nullptr;
  if (member) {
    regs[ip->b].Borrow(global->found, global->own);
    regs[ip->a].Borrow(member->found, member->own);
    ZB_NEXT();
  }
  Global(*this, m_tokens[ip->arg], regs[ip->a]);
  SecondMember(*this, *ip);
}
  ZB_NEXT();
op_kMemberMember:
  Member(*this, ip->a, ip->b, m_tokens[ip->arg], false);
  SecondMember(*this, *ip);
  ZB_NEXT();
op_kVariableArithmeticNumber: {
  // A variable its slot holds as a scalar of this library that reads as a
  // number: Arithmetic's result of that number, at once.
  double x = 0;
  if (ScriptDataObject* own = m_variables.PeekOwn(m_tokens[ip->arg].slot))
    if (!own->IsArray() && own->NumberDirect(&x)) {
      SetResult(regs[ip->a],
                ScriptDivideOrModulo(ArithmeticFor(static_cast<T>(ip->flag)), x,
                                     m_program.numbers[static_cast<size_t>(ip->c)]));
      ZB_NEXT();
    }
  Reg variable;
  LookUp(*this, m_tokens[ip->arg], variable);
  ArithmeticWithNumber(*this, regs[ip->a], variable, m_program.numbers[static_cast<size_t>(ip->c)],
                       static_cast<T>(ip->flag));
}
  ZB_NEXT();
op_kGlobalCall: {
  // The global and its function held by their slots, and the call made the
  // bare way: the registers as the two after this leave them, which are
  // passed over; anything else runs them.
  const MemberSlot* global = m_variables.HeldMember(m_engine.Root(), m_tokens[ip->arg].slot, false);
  const MemberSlot* member =
      global ? m_variables.HeldMember(global->found, m_tokens[ip->c].slot, global->own == Reg::kOwnYes) : nullptr;
  if (member && member->own == Reg::kOwnFunction &&
      (global->own == Reg::kOwnCore || global->own == Reg::kOwnFunction)) {
    auto* function = static_cast<GenericObject*>(member->found);
    // What the registers held goes before the call, as the kGlobalMember's writing lets it go.
    regs[ip->b].Clear();
    regs[ip->a].Clear();
    if (ScriptDataObject* answer = CallNativeBare(function, global->found, *ip)) {
      regs[ip->b].Borrow(function, Reg::kOwnFunction);
      regs[ip->a].Borrow(answer);
      ip += 2;
    }
  }
  ZB_NEXT();
}
op_kNumberStatement:
  if (ip->c == 3 && m_variables.HasOwnScope() ? NumberStatementOfTwo(*this, *ip) : NumberStatement(*this, *ip))
    ZB_JUMP(ip->target);
  ZB_NEXT();
op_kVariableArithmeticNumberAssign: {
  Reg variable, number, result;
  LookUp(*this, m_tokens[ip->arg], variable);
  number.Exact(m_program.numbers[static_cast<size_t>(ip->c)]);
  Arithmetic(*this, result, variable, number, static_cast<T>(ip->flag));
  AssignResult(*this, regs[ip->a], result, ip->target);
}
  ZB_NEXT();
}

#undef ZB_JUMP
#undef ZB_NEXT
#undef ZB_DISPATCH

template void Frame::Execute<false>(Reg* value);
template void Frame::Execute<true>(Reg* value);

}  // namespace script_eval
