// The quick code of the compiler (ScriptCompiler.h): the program's code
// again, with the pairs of instructions that run as one fused and the
// statements that only compute numbers read as number statements.
#include "zml/script/ScriptCompiler.h"

namespace script_compile {
namespace {

bool Jumps(ScriptOp op) {
  switch (op) {
    case ScriptOp::kJump:
    case ScriptOp::kJumpIfFalse:
    case ScriptOp::kJumpIfTrue:
    case ScriptOp::kWhileTest:
    case ScriptOp::kForTest:
    case ScriptOp::kForNext:
    case ScriptOp::kStepForNext:
    case ScriptOp::kForeachTest:
    case ScriptOp::kForeachNext:
    case ScriptOp::kForPass:
    case ScriptOp::kCompareJump:
    case ScriptOp::kCompareNumberJump:
      return true;
    default:
      return false;
  }
}

using Op = ScriptOp;

// A number, then an operation it is the right operand of.
bool FuseNumber(ScriptInstruction* p, const ScriptInstruction& q, bool temp) {
  if (!temp || (q.op != Op::kArithmetic && q.op != Op::kCompare)) return false;
  const int32_t number = p->arg;
  const Op fused = q.op == Op::kArithmetic ? Op::kArithmeticNumber : Op::kCompareNumber;
  *p = q;
  p->op = fused;
  p->arg = number;
  return true;
}

// A variable, then what reads it: arithmetic, an index check, an increment.
bool FuseVariable(ScriptInstruction* p, const ScriptInstruction& q, bool temp) {
  if (q.op == Op::kArithmeticNumber && q.b == p->a && q.a == p->a && !(p->flag & kFlagParams)) {
    const int32_t token = p->arg;
    *p = q;
    p->op = Op::kVariableArithmeticNumber;
    p->c = q.arg;
    p->arg = token;
    return true;
  }
  if (q.op == Op::kArithmetic && temp) {
    const int32_t token = p->arg;
    *p = q;
    p->op = Op::kArithmeticVariable;
    p->arg = token;
    return true;
  }
  if (q.op == Op::kIndexCheck && q.a == p->a) {
    p->op = Op::kVariableCheck;
    p->at = q.at;
    return true;
  }
  if (q.op == Op::kPostIncrement && q.a == p->a && (q.flag & kFlagValueOnly)) {
    p->op = Op::kIncrementVariable;
    p->c = q.arg;
    p->at = q.at;
    return true;
  }
  return false;
}

// Arithmetic whose result is assigned at once to a variable it is no
// operand of.
bool FuseAssignment(ScriptInstruction* p, const ScriptInstruction& q) {
  if (q.op != Op::kAssign || q.b != p->a || q.a >= p->a) return false;
  p->op = p->op == Op::kArithmetic             ? Op::kArithmeticAssign
          : p->op == Op::kArithmeticNumber     ? Op::kArithmeticNumberAssign
          : p->op == Op::kArithmeticVariable   ? Op::kArithmeticVariableAssign
                                               : Op::kVariableArithmeticNumberAssign;
  p->a = q.a;
  p->target = q.at;
  return true;
}

// The steps of statements and loops: two steps, a step and a loop's next,
// a loop's test and its step, its counter's variable and its body's step.
bool FuseSteps(ScriptInstruction* p, const ScriptInstruction& q) {
  if (p->op == Op::kStep && q.op == Op::kStep) {
    p->op = Op::kStep2;
    p->arg = q.at;
    return true;
  }
  if (p->op == Op::kStep && q.op == Op::kForNext) {
    const int32_t at = p->at;
    *p = q;
    p->op = Op::kStepForNext;
    p->at = at;
    return true;
  }
  if (p->op == Op::kForTest && q.op == Op::kStep) {
    p->op = Op::kForPass;
    p->at = q.at;
    p->arg = -1;  // until the counter's variable follows
    return true;
  }
  if (p->op != Op::kForPass) return false;
  if (q.op == Op::kForSet && p->arg < 0 && q.b == p->a) {
    p->arg = q.a;
    return true;
  }
  if (q.op == Op::kStep && p->arg >= 0 && !(p->flag & kFlagSecondStep)) {
    p->flag |= kFlagSecondStep;
    p->at2 = q.at;
    return true;
  }
  return false;
}

// q run right after p as one instruction, where the pair is one of the
// quick code's (the fused instruction in *p).
bool Fuse(ScriptInstruction* p, const ScriptInstruction& q) {
  const bool temp = q.c == p->a && q.b != p->a;  // p made q's right operand, a temporary
  switch (p->op) {
    case Op::kNumber:
      return FuseNumber(p, q, temp);
    case Op::kVariable:
      return FuseVariable(p, q, temp);
    case Op::kVariableCheck:
      if (q.op != Op::kIndexNumber || q.a != p->a) return false;
      p->op = Op::kVariableElement;
      p->b = p->at;  // where the check raises
      p->c = q.arg;
      p->flag = static_cast<uint8_t>(q.flag | (p->flag & kFlagParams));
      p->at = q.at;
      return true;
    case Op::kArithmetic:
    case Op::kArithmeticNumber:
    case Op::kArithmeticVariable:
    case Op::kVariableArithmeticNumber:
      return FuseAssignment(p, q);
    case Op::kGlobal:
    case Op::kMember:
      // A member of what the instruction found; the first of two members
      // is never made (an assignment follows the last only).
      if (q.op != Op::kMember || q.a != p->a || q.b == p->a || (p->flag & kFlagCreate)) return false;
      p->op = p->op == Op::kGlobal ? Op::kGlobalMember : Op::kMemberMember;
      p->b = q.b;
      p->c = q.arg;
      p->flag = q.flag;
      p->at2 = q.at;
      return true;
    case Op::kCompare:
    case Op::kCompareNumber:
      if ((q.op != Op::kJumpIfFalse && q.op != Op::kWhileTest) || q.a != p->a) return false;
      p->op = p->op == Op::kCompare ? Op::kCompareJump : Op::kCompareNumberJump;
      p->target = q.target;
      return true;
    case Op::kStep:
    case Op::kForTest:
    case Op::kForPass:
      return FuseSteps(p, q);
    default:
      return false;
  }
}

// The number statement that code[first ...] is, if it is one: the target's
// kVariable, then only variables, exact numbers and arithmetic on them into
// registers above it, then the kAssign of the last result to the target (at
// least one operation, no jump into it). *end is the kAssign, the steps are
// appended to the program's.
bool ReadNumberStatement(ScriptProgram& program, const std::vector<bool>& target, size_t first, size_t* end,
                         ScriptInstruction* made) {
  const std::vector<ScriptInstruction>& code = program.code;
  const ScriptInstruction& head = code[first];
  if (head.op != ScriptOp::kVariable || (head.flag & kFlagParams)) return false;
  const int32_t t = head.a;
  // The steps each register holds.
  std::vector<std::vector<NumberStep>> held;
  auto steps = [&](int32_t r) -> std::vector<NumberStep>* {
    if (r <= t) return nullptr;
    if (static_cast<size_t>(r - t) > held.size()) held.resize(static_cast<size_t>(r - t));
    return &held[static_cast<size_t>(r - t - 1)];
  };
  bool operated = false;
  for (size_t i = first + 1; i < code.size() && i < first + 4 * static_cast<size_t>(kMaxNumberSteps); ++i) {
    const ScriptInstruction& ins = code[i];
    if (target[i]) return false;
    switch (ins.op) {
      case ScriptOp::kNop:
        continue;
      case ScriptOp::kVariable:
      case ScriptOp::kNumber: {
        if (ins.op == ScriptOp::kVariable && (ins.flag & kFlagParams)) return false;
        std::vector<NumberStep>* into = steps(ins.a);
        if (!into) return false;
        NumberStep step;
        step.kind = ins.op == ScriptOp::kVariable ? NumberStep::Kind::kVariable : NumberStep::Kind::kNumber;
        step.value = ins.arg;
        if (ins.op == ScriptOp::kNumber) step.number = program.numbers[static_cast<size_t>(ins.arg)];
        *into = {step};
        continue;
      }
      case ScriptOp::kArithmetic: {
        std::vector<NumberStep>*into = steps(ins.a), *left = steps(ins.b), *right = steps(ins.c);
        if (!into || !left || !right || left->empty() || right->empty() || ins.b == ins.c) return false;
        std::vector<NumberStep> joined = *left;
        joined.insert(joined.end(), right->begin(), right->end());
        NumberStep step;
        step.kind = NumberStep::Kind::kOperation;
        step.op = ins.flag;
        joined.push_back(step);
        if (joined.size() > static_cast<size_t>(kMaxNumberSteps)) return false;
        right->clear();
        *into = std::move(joined);
        operated = true;
        continue;
      }
      case ScriptOp::kAssign: {
        std::vector<NumberStep>* value = steps(ins.b);
        if (ins.a != t || !value || value->empty() || !operated) return false;
        made->op = ScriptOp::kNumberStatement;
        made->a = head.arg;
        made->b = t;
        made->arg = static_cast<int32_t>(program.numberSteps.size());
        made->c = static_cast<int32_t>(value->size());
        made->at = head.at;
        program.numberSteps.insert(program.numberSteps.end(), value->begin(), value->end());
        *end = i;
        return true;
      }
      default:
        return false;
    }
  }
  return false;
}

// Whether an instruction only reads: it changes no value, runs no script
// and drops nothing a statement holds (values made or found by name, numbers,
// texts, comparisons and elements read).
bool OnlyReads(Op op) {
  switch (op) {
    case Op::kNumber:
    case Op::kLiteral:
    case Op::kVariable:
    case Op::kVariableCheck:
    case Op::kVariableElement:
    case Op::kArithmetic:
    case Op::kArithmeticNumber:
    case Op::kArithmeticVariable:
    case Op::kVariableArithmeticNumber:
    case Op::kConcat:
    case Op::kCompare:
    case Op::kCompareNumber:
    case Op::kIndexCheck:
    case Op::kIndex:
    case Op::kIndexNumber:
      return true;
    default:
      return false;
  }
}

bool AssignsTo(const ScriptInstruction& ins, int32_t r) {
  switch (ins.op) {
    case Op::kAssign:
    case Op::kArithmeticAssign:
    case Op::kArithmeticNumberAssign:
    case Op::kArithmeticVariableAssign:
    case Op::kVariableArithmeticNumberAssign:
      return ins.a == r && ins.b != r && ins.c != r;
    default:
      return false;
  }
}

// An element selected for an assignment ($a[$i] = ...) whose right side
// only reads, with no jump into it: the array stays as it is until the
// element is assigned to, so nothing but the array need hold the element.
void MarkBorrowedElements(std::vector<ScriptInstruction>& quick) {
  std::vector<bool> target(quick.size() + 1, false);
  for (const ScriptInstruction& ins : quick)
    if (Jumps(ins.op)) target[static_cast<size_t>(ins.target)] = true;
  for (size_t i = 0; i < quick.size(); ++i) {
    ScriptInstruction& index = quick[i];
    if (index.op != Op::kIndex || (index.flag & kFlagValueOnly)) continue;
    const int32_t r = index.a;
    for (size_t j = i + 1; j < quick.size() && !target[j]; ++j) {
      const ScriptInstruction& next = quick[j];
      if (AssignsTo(next, r)) {
        index.flag |= kFlagBorrowElement;
        break;
      }
      // What runs between neither reads nor writes the element's register.
      if (!OnlyReads(next.op) || next.a == r || next.b == r || next.c == r) break;
    }
  }
}

}  // namespace

void MakeQuickCode(ScriptProgram& program) {
  const std::vector<ScriptInstruction>& code = program.code;
  std::vector<bool> target(code.size() + 1, false);
  for (const ScriptInstruction& ins : code)
    if (Jumps(ins.op)) target[static_cast<size_t>(ins.target)] = true;
  std::vector<int32_t> moved(code.size() + 1, 0);
  std::vector<ScriptInstruction>& quick = program.quick;
  quick.reserve(code.size());
  // Number statements: the quick instruction and the code index past its statement.
  std::vector<std::pair<size_t, size_t>> statements;
  // Of each quick instruction: whether a jump may land on it.
  std::vector<bool> startsAtTarget;
  for (size_t i = 0; i < code.size(); ++i) {
    moved[i] = static_cast<int32_t>(quick.size());
    size_t end = 0;
    ScriptInstruction statement;
    if (ReadNumberStatement(program, target, i, &end, &statement)) {
      statements.emplace_back(quick.size(), end + 1);
      quick.push_back(statement);
      quick.push_back(code[i]);
      startsAtTarget.insert(startsAtTarget.end(), 2, true);  // neither fuses with what follows
      continue;
    }
    if (code[i].op == ScriptOp::kNop && !target[i]) continue;  // it carried entries only
    if (!quick.empty() && !target[i] && quick.back().op == ScriptOp::kGlobalMember && code[i].op == ScriptOp::kCall &&
        code[i].arg == 0 && !(code[i].flag & (kFlagOwnerThis | kFlagOwnerNone)) && quick.back().a == code[i].a &&
        quick.back().b == code[i].b) {
      // Before the pair, the instruction that makes the call at once where it can.
      ScriptInstruction call = code[i];
      call.op = ScriptOp::kGlobalCall;
      call.arg = quick.back().arg;
      call.c = quick.back().c;
      quick.insert(quick.end() - 1, call);
      moved[i] = static_cast<int32_t>(quick.size());
      quick.push_back(code[i]);
      startsAtTarget.back() = true;
      startsAtTarget.insert(startsAtTarget.end(), 2, true);
      continue;
    }
    if (!quick.empty() && !target[i] && Fuse(&quick.back(), code[i])) {
      moved[i] = static_cast<int32_t>(quick.size() - 1);
      // What the pair made may fuse with the one before in turn: a
      // variable, then the arithmetic its number and operator made.
      const size_t last = quick.size() - 1;
      if (last > 0 && !startsAtTarget.back() && Fuse(&quick[last - 1], quick[last])) {
        for (size_t k = i + 1; k-- > 0 && moved[k] == static_cast<int32_t>(last);) moved[k] = static_cast<int32_t>(last - 1);
        quick.pop_back();
        startsAtTarget.pop_back();
      }
      continue;
    }
    quick.push_back(code[i]);
    startsAtTarget.push_back(target[i]);
  }
  moved[code.size()] = static_cast<int32_t>(quick.size());
  for (ScriptInstruction& ins : quick) {
    ins.enterCount = 0;
    if (Jumps(ins.op)) ins.target = moved[static_cast<size_t>(ins.target)];
  }
  for (const auto& statement : statements) quick[statement.first].target = moved[statement.second];
  // An element read by position whose only use is as the left operand of
  // the arithmetic on an exact literal right after it: that reads nothing
  // of it but its number, at once, so an element holding an exact integer
  // may stand as that number (ScriptEvaluatorSteps.cpp, Index).
  for (size_t i = 0; i + 1 < quick.size(); ++i) {
    const ScriptInstruction& next = quick[i + 1];
    if (quick[i].op == ScriptOp::kIndex &&
        (next.op == ScriptOp::kArithmeticNumber || next.op == ScriptOp::kArithmeticNumberAssign) &&
        next.b == quick[i].a && next.a != quick[i].b)
      quick[i].flag |= kFlagValueOnly;
  }
  MarkBorrowedElements(quick);
}

}  // namespace script_compile
