// Calls of number functions (ScriptProgram::numberFunction): texts that do
// nothing but compute a number from the numbers they are called with. A
// light call of such a text with numbers (Frame::CallLight) first runs it
// here on numbers alone: its number code (ScriptProgram::numberCode, its
// quick code with the steps, dry readings and markers left out) read on
// unboxed registers, each call of a script value it makes one more call of
// Enter on this stack, no frame, slot, params or value made.
//
// Such a text has no effect anything could see: it makes no variable, sets
// nothing and calls nothing but such texts, and what it reads cannot change
// while it runs (the executor is held and nothing else runs). So the run is
// speculative: wherever the light frames might take another way or raise
// (an operand that is not an exact integer, a position the arguments do not
// have, a divisor of zero, a callee that is no such text, a frame the depth
// guard or the step budget might stop, a run that ends without a return),
// it gives up, nothing was changed, and the call is made the light frames'
// way from its start, which raises where it must.
//
// Steps: a number function has no loop, so a run takes at most the steps of
// all its instructions (numberFunctionSteps); a frame whose budget allows them
// never runs out. Levels: a frame whose start leaves room for the deepest
// level of its program raises nowhere (the quick code's own condition).
#include <cmath>
#include <cstring>

#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptFrames.h"
#include "zml/script/ScriptNumbers.h"
#include "zml/script/ScriptOperators.h"

using script_run::kMaxDepth;
using script_run::T;

namespace {

// Registers a number function's quick code may use here.
constexpr uint32_t kMaxNumberRegisters = 32;

bool IsArithmeticOp(T op) {
  return op == T::kPlus || op == T::kMinus || op == T::kTimes || op == T::kDivide || op == T::kModulo;
}

bool IsCompareOp(T op) { return script_run::IsComparison(op); }

// A literal position a light call's arguments may have: a whole number
// from 0.
bool IsPosition(const ScriptToken& token) {
  return token.isNumber && token.exact && token.number >= 0 && token.number < script_eval::FrameArguments::kMax &&
         token.number == static_cast<double>(static_cast<int>(token.number));
}

// Whether op on x and y gives a number without raising: a divisor of zero
// raises, as does a modulo whose operands, cut to 32-bit integers, leave a
// divisor of zero (both kept within 32 bits here).
bool Computes(T op, double x, double y) {
  constexpr double k32 = 2147483648.0;
  if (op == T::kDivide) return y != 0;
  if (op == T::kModulo) return y != 0 && std::fabs(y) < k32 && std::fabs(x) < k32;
  return true;
}

bool Jumps(NumberInstruction::Op op) {
  using N = NumberInstruction::Op;
  return op == N::kCompareJump || op == N::kCompareNumberJump || op == N::kJump || op == N::kJumpIfFalse ||
         op == N::kJumpIfTrue;
}

}  // namespace

void MarkNumberFunction(const ScriptTokenList& list, ScriptProgram& program) {
  using N = NumberInstruction::Op;
  program.numberFunction = false;
  program.numberCode.clear();
  if (program.registers > kMaxNumberRegisters || list.paramsSlot < 0 || !list.paramsByElement) return;
  const std::vector<ScriptInstruction>& quick = program.quick;
  std::vector<NumberInstruction> code;
  // Where each quick instruction's run goes on in the number code: the
  // instructions left out go on at the next one kept.
  std::vector<int32_t> at(quick.size() + 1, 0);
  uint64_t steps = 0;
  bool returns = false;
  for (size_t i = 0; i < quick.size(); ++i) {
    const ScriptInstruction& ins = quick[i];
    at[i] = static_cast<int32_t>(code.size());
    NumberInstruction n;
    n.a = ins.a;
    n.b = ins.b;
    n.c = ins.c;
    n.arg = ins.arg;
    n.target = ins.target;
    n.level = ins.level;
    n.operation = ins.flag;
    switch (ins.op) {
      case ScriptOp::kNop:
        continue;
      case ScriptOp::kStep:
        steps += 1;
        continue;
      case ScriptOp::kStep2:
        steps += 2;
        continue;
      case ScriptOp::kDry: {
        const ScriptDryReading& d = program.dry[static_cast<size_t>(ins.arg)];
        if (d.raises) return;
        for (uint32_t v = d.variables; v < d.variables + d.variableCount; ++v)
          if (list.tokens[static_cast<size_t>(program.dryVariables[v])].slot != list.paramsSlot) return;
        steps += d.steps;
        continue;
      }
      case ScriptOp::kNumber:
        n.op = N::kNumber;
        n.number = program.numbers[static_cast<size_t>(ins.arg)];
        break;
      case ScriptOp::kVariableElement: {
        const ScriptToken& position = list.tokens[static_cast<size_t>(ins.c)];
        if (!(ins.flag & kFlagParams) || !(ins.flag & kFlagValueOnly) || !IsPosition(position)) return;
        n.op = N::kElement;
        n.arg = static_cast<int32_t>(position.number);
        break;
      }
      case ScriptOp::kVariable: {
        const int32_t slot = list.tokens[static_cast<size_t>(ins.arg)].slot;
        if ((ins.flag & kFlagParams) || slot < 0 || slot == list.paramsSlot) return;
        n.op = N::kCallee;
        break;
      }
      case ScriptOp::kArithmetic:
      case ScriptOp::kArithmeticNumber:
        if (!IsArithmeticOp(static_cast<T>(ins.flag))) return;
        n.op = ins.op == ScriptOp::kArithmetic ? N::kArithmetic : N::kArithmeticNumber;
        if (ins.op == ScriptOp::kArithmeticNumber) n.number = program.numbers[static_cast<size_t>(ins.arg)];
        break;
      case ScriptOp::kCompareJump:
      case ScriptOp::kCompareNumberJump:
        if (!IsCompareOp(static_cast<T>(ins.flag))) return;
        n.op = ins.op == ScriptOp::kCompareJump ? N::kCompareJump : N::kCompareNumberJump;
        if (ins.op == ScriptOp::kCompareNumberJump) n.number = program.numbers[static_cast<size_t>(ins.arg)];
        break;
      case ScriptOp::kJump:
        n.op = N::kJump;
        break;
      case ScriptOp::kJumpIfFalse:
        n.op = N::kJumpIfFalse;
        break;
      case ScriptOp::kJumpIfTrue:
        n.op = N::kJumpIfTrue;
        break;
      case ScriptOp::kCall:
        if (!(ins.flag & (kFlagOwnerThis | kFlagOwnerNone)) || ins.arg > script_eval::FrameArguments::kMax) return;
        n.op = N::kCall;
        break;
      case ScriptOp::kReturn:
        if (ins.a == kNoRegister) return;
        n.op = N::kReturn;
        returns = true;
        break;
      case ScriptOp::kEnd:
        n.op = N::kGiveUp;
        break;
      default:
        return;
    }
    if (Jumps(n.op) && ins.target <= static_cast<int32_t>(i)) return;  // forward jumps only: no loop
    code.push_back(n);
  }
  at[quick.size()] = static_cast<int32_t>(code.size());
  code.emplace_back();  // kGiveUp: past the end
  for (NumberInstruction& n : code)
    if (Jumps(n.op)) n.target = at[static_cast<size_t>(n.target)];
  if (!returns) return;
  program.numberFunction = true;
  program.numberFunctionSteps = steps;
  program.numberCode = static_cast<std::vector<NumberInstruction>&&>(code);
}

namespace script_eval {

// One speculative run of number functions from a light call.
class NumberCalls {
 public:
  explicit NumberCalls(Frame& caller) : m_caller(caller), m_budget(caller.m_engine.StepBudget()) {}
  NumberCalls(const NumberCalls&) = delete;
  NumberCalls& operator=(const NumberCalls&) = delete;

  bool Call(const ScriptTokenList& list, const double* arguments, int count, uint32_t base, double* out) {
    m_first.list = &list;
    return Enter(m_first, arguments, count, base, out);
  }

 private:
  struct Table;
  // What the name of a call finds: a script value whose text is a number
  // function.
  struct Callee {
    Value object;  // held for the calls
    ScriptDataObject* own = nullptr;
    Text text;  // the value's text when found (its buffer)
    Table* table = nullptr;
  };
  // A text called, with what its names found, by their slot.
  struct Table {
    const ScriptTokenList* list = nullptr;
    std::shared_ptr<const ScriptTokenList> kept;
    std::unique_ptr<Callee[]> callees;
  };
  enum Kind : uint8_t { kUnset, kNumber, kCallee };

  bool Enter(Table& table, const double* arguments, int count, uint32_t base, double* out) {
    using N = NumberInstruction::Op;
    const ScriptTokenList& list = *table.list;
    const ScriptProgram& p = *list.program;
    if (p.numberFunctionSteps > m_budget || (p.enters && base + p.deepest > kMaxDepth)) return false;
    // Registers: a number, or a callee, by their kinds.
    double numbers[kMaxNumberRegisters];
    Callee* callees[kMaxNumberRegisters];
    Kind kinds[kMaxNumberRegisters];
    std::memset(kinds, kUnset, p.registers);
    // The numbers b and c (or the instruction's own number) stand for.
    const auto operands = [&](const NumberInstruction& ins, bool registers, double* x, double* y) {
      if (kinds[ins.b] != kNumber || (registers && kinds[ins.c] != kNumber)) return false;
      *x = numbers[ins.b];
      *y = registers ? numbers[ins.c] : ins.number;
      return true;
    };
    const NumberInstruction* const code = p.numberCode.data();
    for (const NumberInstruction* ip = code;; ++ip) {
      switch (ip->op) {
        case N::kNumber:
          numbers[ip->a] = ip->number;
          kinds[ip->a] = kNumber;
          break;
        case N::kElement:
          if (ip->arg >= count) return false;
          numbers[ip->a] = arguments[ip->arg];
          kinds[ip->a] = kNumber;
          break;
        case N::kCallee: {
          Callee* callee = CalleeOf(table, list.tokens[static_cast<size_t>(ip->arg)]);
          if (!callee) return false;
          callees[ip->a] = callee;
          kinds[ip->a] = kCallee;
          break;
        }
        case N::kArithmetic:
        case N::kArithmeticNumber: {
          double x = 0, y = 0;
          if (!operands(*ip, ip->op == N::kArithmetic, &x, &y)) return false;
          const T op = static_cast<T>(ip->operation);
          if (!Computes(op, x, y)) return false;
          const double result = ScriptCompute(script_run::ArithmeticFor(op), x, y);
          if (!IsExactScriptInteger(result)) return false;
          numbers[ip->a] = result + 0.0;
          kinds[ip->a] = kNumber;
          break;
        }
        case N::kCompareJump:
        case N::kCompareNumberJump: {
          double x = 0, y = 0;
          if (!operands(*ip, ip->op == N::kCompareJump, &x, &y)) return false;
          const bool holds = script_run::Satisfies(static_cast<T>(ip->operation), x < y   ? ScriptOrder::kLess
                                                                                 : x > y ? ScriptOrder::kGreater
                                                                                         : ScriptOrder::kEqual);
          if (!holds) ip = code + ip->target - 1;
          break;
        }
        case N::kJump:
          ip = code + ip->target - 1;
          break;
        case N::kJumpIfFalse:
        case N::kJumpIfTrue:
          if (kinds[ip->a] != kNumber) return false;
          if ((numbers[ip->a] != 0) == (ip->op == N::kJumpIfTrue)) ip = code + ip->target - 1;
          break;
        case N::kCall: {
          if (kinds[ip->a] != kCallee) return false;
          Callee* callee = callees[ip->a];
          // The value's text may have been set since it was found.
          if (!callee->own->Text().SharesBufferWith(callee->text) || (callee->own->GetMarks() & kScriptMarkOutside))
            return false;
          for (int32_t i = 0; i < ip->arg; ++i)
            if (kinds[ip->c + i] != kNumber) return false;
          double x = 0;
          if (!Enter(*callee->table, numbers + ip->c, ip->arg, base + ip->level, &x)) return false;
          numbers[ip->a] = x;
          kinds[ip->a] = kNumber;
          break;
        }
        case N::kReturn:
          if (kinds[ip->a] != kNumber) return false;
          *out = numbers[ip->a];
          return true;
        case N::kGiveUp:
          return false;
      }
    }
  }

  // What a name of the text finds, as a light frame finds it: up past the
  // frames without a scope to the first that has one.
  Callee* CalleeOf(Table& table, const ScriptToken& token) {
    if (!table.callees) table.callees.reset(new Callee[static_cast<size_t>(table.list->variableNames)]);
    Callee& callee = table.callees[static_cast<size_t>(token.slot)];
    if (callee.table) return &callee;
    Frame* at = &m_caller;
    while (!at->m_scope) at = at->m_caller;
    IScriptObject* found = nullptr;
    ScriptObjectCore::Keeping keeping = ScriptObjectCore::Keeping::kNot;
    if (!ScriptObjectCore::CoreOf(at->m_scope)
             ->FindKeeping(token.text, ScriptObjectCore::NameHash(token.text), &found, &keeping))
      return nullptr;  // the light frame would make it
    callee.object = script_run::Hold(found);
    ScriptDataObject* own = AsOwnData(found);
    if (!own || own->IsArray() || own->Text().IsEmpty() || (own->GetMarks() & kScriptMarkOutside)) return nullptr;
    Table* called = TableOf(own->Text());
    if (!called->list->program->numberFunction) return nullptr;
    callee.own = own;
    callee.text = own->Text();
    callee.table = called;
    return &callee;
  }

  Table* TableOf(const Text& text) {
    std::shared_ptr<const ScriptTokenList> kept;
    MemberSlots* members = nullptr;
    const ScriptTokenList* list = m_caller.m_store->Tokens(m_caller.m_engine, text, &kept, &members);
    if (list == m_first.list) return &m_first;
    for (const std::unique_ptr<Table>& table : m_more)
      if (table->list == list) return table.get();
    m_more.emplace_back(new Table);
    m_more.back()->list = list;
    m_more.back()->kept = static_cast<std::shared_ptr<const ScriptTokenList>&&>(kept);
    return m_more.back().get();
  }

  Frame& m_caller;
  const uint64_t m_budget;
  Table m_first;
  std::vector<std::unique_ptr<Table>> m_more;
};

bool Frame::CallNumbers(const ScriptTokenList& parsed, const ScriptInstruction& ins) {
  if (!parsed.program->numberFunction || m_store->numberGiveUps >= FrameStore::kNumberGiveUps) return false;
  double given[FrameArguments::kMax];
  for (int32_t i = 0; i < ins.arg; ++i) {
    const Reg& argument = m_regs[ins.c + i];
    if (argument.kind != Reg::kExact) return false;
    given[i] = argument.number;
  }
  double x = 0;
  NumberCalls calls(*this);
  if (!calls.Call(parsed, given, ins.arg, m_base + ins.level, &x)) {
    ++m_store->numberGiveUps;
    return false;
  }
  m_regs[ins.b].MoveFrom(m_regs[ins.a]);
  m_regs[ins.a].Exact(x);
  return true;
}

}  // namespace script_eval
