// ScriptProgram: the compiled form of one script text, read once from its
// tokens when the text is first run (ScriptCompiler.h) and run by the one
// evaluator (ScriptEvaluator.cpp). It does exactly what the plain walk
// (ScriptWalk.h) does at the same tokens: the same effects in the same order,
// the same errors raised at the same tokens, the same steps of the budget
// and levels of the depth guard.
//
// Code: a flat list of instructions over the registers of a frame. An
// expression's value lands in a register, which holds a number (kept
// unboxed: an exact integer, or a number that is no exact integer and is
// written as "%g" only when its text is asked for), a literal's token, or a
// script object (borrowed from where the frame keeps it for the statement,
// or counted). Statements, branches and loops are jumps; what the walk
// raises from the reading alone (a missing parenthesis, a token no
// expression may begin with) is an instruction that raises where the walk
// would reach it, after every effect before it.
//
// Dry readings: what the walk does while it only reads (an untaken branch,
// the right side of an and or or that the left side settles, the rest of an
// if chain after the taken branch) does not depend on any value: its steps,
// the levels it enters, the variables it finds or makes and the error it
// raises, if any, are the same at every run. Each is kept as that list of
// events, with a summary that lets the evaluator pass over it at once where
// the budget, the guard and the variables allow.
//
// Depth: every instruction carries the levels the walk enters just before
// it, counted from the level the frame's run starts at. A frame whose start
// leaves room for the deepest of them runs without looking at them; one that
// does not checks them before each instruction (the evaluator's guarded
// run) and raises where the walk would.
//
// Threading: a program is made with its token list and never changed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/foundation/TString.h"

struct ScriptTokenList;

enum class ScriptOp : uint8_t {
  kNop,  // carries depth entries only

  // Statements and control.
  kStep,          // one step of the budget, at a statement or a loop's pass
  kJump,          // to target
  kJumpIfFalse,   // a: to target when a is false (ScriptTruth); a is let go
  kJumpIfTrue,    // a: to target when a is true; a is let go
  kWhileTest,     // a: to target when a is no data value, or a scalar that is false
  kRaise,         // the message texts[arg]
  kReturn,        // a (none: a new empty value): the run ends with it
  kEnd,           // a (none: a new empty value): the run's value at the end of its list
  kDry,           // the dry reading dry[arg]
  kKeep,          // a: counted from now on
  kForNumber,     // b = the number of a, else texts[arg] is raised
  kForZero,       // a: "For loop step must not be zero." when it is 0
  kForTest,       // a counter, b end, c step: to target when the loop is done
  kForSet,        // a variable, b counter: the pass's counter set
  kForNext,       // a counter += c step, to target
  kForeachCheck,  // a must be a data value and an array
  kForeachTest,   // a collection, b index: to target when b is past its elements
  kForeachSet,    // a variable = element b of collection c
  kForeachNext,   // b index + 1, to target

  // Expressions: a is the result.
  kNumber,          // a = the exact number numbers[arg]
  kLiteral,         // a = the literal of the token arg (the object its handle names, if any)
  kVariable,        // a = the variable of the token arg, found or made
  kGlobal,          // a = the global named by the token arg
  kName,            // a = the object the bare name token arg finds, b = its owner
  kThis,            // a = the run's this object
  kParent,          // a = its parent
  kArithmetic,      // a = b op c (+ - * /  %), op the token type in flag
  kConcat,          // a = b | c
  kPrefix,          // a = not (kFlagInvert) then minus (kFlagNegate) of a
  kCompare,         // a = b op c as the shared "1" or "0", op the token type in flag
  kDataTruth,       // a = the shared "1" when a is a data value that is true, else "0"
  kTruth,           // a = the truth of a, as a number 1 or 0
  kXor,             // a = "1" when c is a data value whose truth differs from the number a
  kBool,            // a = the shared "1" (arg 1) or "0"
  kArrayNew,        // a = a new value
  kArrayAdd,        // a's next element: b, named by the label token arg (-1: none)
  kIndexCheck,      // a must be an array
  kIndex,           // a = the element of a that b selects
  kIndexNumber,     // a = the element of a that the exact literal numbers[arg] selects
  kMember,          // b = a, a = b's child named by the token arg (flag kFlagCreate)
  kMemberParent,    // b = a, a = its parent
  kAssign,          // a = b (the expression's value stays a)
  kAssignBy,        // a op= b, op the token type in flag
  kPreIncrement,    // a += arg
  kPostIncrement,   // a += arg, a = the value before
  kCall,            // a = a(c ... c + arg - 1) on the owner b; b = the object called

  // The quick code's pairs and triples of the above (ScriptProgram::quick).
  kStep2,                 // kStep at the token at, kStep at the token arg
  kForPass,               // kForTest a b c to target, kStep, kForSet of the variable in register arg
  kArithmeticNumber,      // a = b op numbers[arg]
  kArithmeticVariable,    // a = b op the variable of the token arg
  kCompareNumber,         // a = b op numbers[arg]
  kCompareJump,           // to target unless b op c; a let go
  kCompareNumberJump,     // to target unless b op numbers[arg]; a let go
  kVariableCheck,         // kVariable a of the token arg, kIndexCheck a
  kVariableElement,       // kVariableCheck, kIndexNumber a of the token c; the check raises at b
  kIncrementVariable,     // the variable of the token arg += c; its value not used
  kArithmeticAssign,          // kArithmetic into the variable in a (assigned at the token target)
  kArithmeticNumberAssign,    // kArithmeticNumber likewise
  kArithmeticVariableAssign,  // kArithmeticVariable likewise
  kStepForNext,                // kStep, then kForNext a c to target
  kGlobalMember,               // kGlobal a of the token arg, then kMember a b of the token c (raising at at2)
  kMemberMember,               // kMember a b of the token arg, then kMember a b of the token c (raising at at2)
  kVariableArithmeticNumber,   // a = the variable of the token arg op numbers[c]
  kVariableArithmeticNumberAssign,  // the same into the variable in a (assigned at the token target)
  // A statement assigning arithmetic on variables and exact numbers to a
  // variable: the steps numberSteps[arg ...] (c of them) into the variable
  // of the token a, then on to target; where a variable is not held by its
  // slot as a scalar number of this library, or a result is no finite
  // number, nothing is done and the statement's own code after this runs.
  // The variable is the statement's value, in b.
  kNumberStatement,
  // A call without arguments of the function the token c names in the
  // global the token arg names, on that global: made at once where both are
  // held by their slots (a and b as the kGlobalMember and kCall after it
  // leave them, which are passed over), else those two run.
  kGlobalCall,

  kOperations  // the number of operations
};

// Flags of instructions.
enum : uint8_t {
  // kIndexNumber: only its value is read; kIndex: only its number, by the next
  // instruction; kPostIncrement: its value is not used
  kFlagValueOnly = 1,
  kFlagCreate = 2,     // kMember: an assignment follows; kName: likewise
  // kIndex (the same bit): the element selected is assigned to with nothing
  // but reads between, so the array, borrowed for the statement, holds it
  // through the assignment and the register may borrow it too.
  kFlagBorrowElement = 2,
  kFlagInvert = 4,
  kFlagNegate = 8,
  kFlagOwnerThis = 16,  // kCall: the owner is the run's this object, not b
  kFlagOwnerNone = 32,  // kCall: there is no owner
  kFlagParams = 64,     // kVariable: the variable is $params
  kFlagSecondStep = 128,  // kForPass: a kStep at the token at2 follows the counter's setting
};

constexpr int32_t kNoRegister = -1;

// A level the walk enters: raised when the guard stands above the limit.
struct ScriptEntry {
  uint32_t level = 0;  // counted from the frame's start
  int32_t at = 0;      // the token the walk stands at
};

struct ScriptInstruction {
  ScriptOp op = ScriptOp::kNop;
  uint8_t flag = 0;
  uint16_t enterCount = 0;  // entries[enterFirst ...], entered just before
  int32_t a = kNoRegister, b = kNoRegister, c = kNoRegister;
  int32_t arg = 0;
  int32_t target = 0;  // jumps
  int32_t at = 0;      // the token the walk stands at when this raises
  uint32_t enterFirst = 0;
  uint32_t enterDeepest = 0;  // the deepest of the entries (with enterCount)
  uint32_t level = 0;         // kCall: the level the call is made at
  int32_t at2 = 0;            // a fused instruction's second token that raises
};

// One event of a dry reading.
struct ScriptDryEvent {
  enum class Kind : uint8_t { kStep, kEnter, kVariable, kRaise };
  Kind kind = Kind::kStep;
  int32_t value = 0;  // kEnter: the level; kVariable: the token; kRaise: the message in texts
  int32_t at = 0;     // the token
};

struct ScriptDryReading {
  uint32_t first = 0, count = 0;  // its events
  uint64_t steps = 0;             // the steps it takes
  uint32_t deepest = 0;           // the deepest level it enters (with enters)
  bool enters = false;
  uint32_t variables = 0, variableCount = 0;  // the tokens of its distinct variables in dryVariables
  bool raises = false;                        // its last event raises
  int32_t end = 0;                            // the token after it, when it does not raise
};

// One step of a number statement's program, in postfix order; a program
// has at most kMaxNumberSteps.
constexpr int32_t kMaxNumberSteps = 16;
struct NumberStep {
  enum class Kind : uint8_t { kNumber, kVariable, kOperation };
  Kind kind = Kind::kNumber;
  uint8_t op = 0;     // kOperation: the token type of + - * / %
  int32_t value = 0;  // kNumber: the exact number numbers[value]; kVariable: the token
  // Copies the run reads without going through the program's tables:
  // kNumber: numbers[value]; kVariable: the token's variable slot.
  int32_t slot = -1;
  double number = 0;
};

// One instruction of a number function's own code (ScriptNumberCalls.cpp):
// the quick code's instructions that compute, with the steps, dry readings
// and markers left out, as a number function's run does nothing at them.
struct NumberInstruction {
  enum class Op : uint8_t {
    kNumber,             // a = number
    kElement,            // a = the argument at position
    kCallee,             // a = the script value the variable token arg names
    kArithmetic,         // a = b op c
    kArithmeticNumber,   // a = b op number
    kCompareJump,        // to target unless b op c
    kCompareNumberJump,  // to target unless b op number
    kJump,               // to target
    kJumpIfFalse,        // a: to target when a is 0
    kJumpIfTrue,         // a: to target when a is not 0
    kCall,               // a = a(c ... c + arg - 1), called at level
    kReturn,             // the run's number is a
    kGiveUp,             // the run ends without a return
  };
  Op op = Op::kGiveUp;
  uint8_t operation = 0;  // the token type of the arithmetic or comparison
  int32_t a = 0, b = 0, c = 0;
  int32_t arg = 0;
  int32_t target = 0;
  uint32_t level = 0;
  double number = 0;
};

struct ScriptProgram {
  std::vector<ScriptInstruction> code;
  // The same code with the pairs and triples that run most fused into one
  // instruction each, and no depth entries: what a frame runs whose start
  // leaves room for the deepest level of the program.
  std::vector<ScriptInstruction> quick;
  std::vector<double> numbers;
  std::vector<NumberStep> numberSteps;
  std::vector<ScriptEntry> entries;
  std::vector<ScriptDryEvent> dryEvents;
  std::vector<ScriptDryReading> dry;
  std::vector<int32_t> dryVariables;
  std::vector<TString<unsigned short>> texts;
  uint32_t registers = 1;
  uint32_t deepest = 0;  // the deepest level any instruction or reading enters
  bool enters = false;
  // A number function (ScriptNumberCalls.cpp): a text without loops that
  // computes a number from the elements of its arguments, calling nothing
  // but script values; the most steps a run of it takes.
  bool numberFunction = false;
  uint64_t numberFunctionSteps = 0;
  std::vector<NumberInstruction> numberCode;
};

// The compiled form of a token list.
std::unique_ptr<const ScriptProgram> CompileScript(const ScriptTokenList& list);
// Sets numberFunction and numberFunctionSteps of the list's program from its quick code.
void MarkNumberFunction(const ScriptTokenList& list, ScriptProgram& program);
