// The compiler of the compiled form (ScriptProgram.h): a reading of the
// tokens that follows the walk (ScriptWalk.cpp) function by function, and
// writes down what the walk would do instead of doing it.
//
// Live reading: where the walk acts, an instruction is emitted at the token
// the walk stands at; where what it does next depends on a value (a
// branch, a loop, an and or or), the code forks and every way is read on;
// where the reading alone makes the walk raise, a raise is emitted and that
// way ends (Ends). Ways that go on meet again at the same token: the walk
// reads the same tokens whichever way it took, as long as neither raised.
//
// Dry reading: what the walk does in a dry run is read as a list of events
// (the steps it takes, the levels it enters, the variables it finds or
// makes, the error it raises), which one instruction replays.
//
// Levels: every DepthScope of the walk is an entry here, at the level the
// walk would stand at counted from the run's start; an entry beyond the
// limit at any start raises for sure and is a raise.
#include <cassert>
#include <unordered_map>

#include "zml/script/ScriptProgram.h"
#include "zml/script/ScriptRunSupport.h"
#include "zml/script/ScriptTokenizer.h"

namespace {

using script_run::kMaxDepth;
using script_run::T;
using script_run::Text;

// The way being read ends here: what follows is never reached on it.
struct Ends {};
// A dry reading raised: its last event.
struct DryEnds {};

class Compiler {
 public:
  Compiler(const ScriptTokenList& list, ScriptProgram& program)
      : m_list(list), m_tokens(list.tokens.data()), m_program(program) {}

  void Run();

 private:
  // Where the walk's primary and its postfixes stand: what the owner of a
  // call is, whether it may be assigned to, and the instruction whose value
  // the register holds when a consumer may tell it how it is used.
  enum class Owner { kThis, kNone, kRegister };
  struct Postfix {
    Owner owner = Owner::kNone;
    bool lvalue = false;
    int32_t site = -1;
  };

  // One level of the walk's guard for the length of a scope.
  class Level {
   public:
    explicit Level(Compiler& c) : m_c(c) { c.Enter(); }
    ~Level() { --m_c.m_level; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

   private:
    Compiler& m_c;
  };

  // The registers from m_free on are a scope's own for its length.
  class Registers {
   public:
    Registers(Compiler& c, int32_t count) : m_c(c), m_saved(c.m_free) { c.m_free += count; }
    ~Registers() { m_c.m_free = m_saved; }
    Registers(const Registers&) = delete;
    Registers& operator=(const Registers&) = delete;

   private:
    Compiler& m_c;
    int32_t m_saved;
  };

  // The ways that meet after a fork: each arrives by a jump or by running
  // on, at the token where every way stands.
  class Merge {
   public:
    explicit Merge(Compiler& c) : m_c(c) {}
    void Jump() {
      Arrive();
      m_jumps.push_back(m_c.Emit(ScriptOp::kJump));
    }
    void Arrive() {
      assert(m_end < 0 || m_end == static_cast<int64_t>(m_c.m_index));
      m_end = static_cast<int64_t>(m_c.m_index);
    }
    // After the last way: the label the jumps go to; Ends when no way arrives.
    void Land() {
      if (m_end < 0) throw Ends();
      const int32_t here = m_c.Here();
      for (int32_t jump : m_jumps) m_c.Patch(jump, here);
      m_c.m_index = static_cast<size_t>(m_end);
    }

   private:
    Compiler& m_c;
    std::vector<int32_t> m_jumps;
    int64_t m_end = -1;
  };

  const ScriptToken& Cur() const { return m_tokens[m_index]; }
  T Type() const { return m_tokens[m_index].type; }
  T Next() const { return Type() == T::kEnd ? T::kEnd : m_tokens[m_index + 1].type; }
  void Advance() {
    if (Type() != T::kEnd) ++m_index;
  }
  bool EndsList() const {
    size_t at = m_index;
    while (m_tokens[at].type == T::kSemicolon) ++at;
    return m_tokens[at].type == T::kEnd || m_tokens[at].type == T::kRBrace;
  }

  // Emission.
  int32_t Emit(ScriptOp op, int32_t a = kNoRegister, int32_t b = kNoRegister, int32_t c = kNoRegister,
               int32_t arg = 0, uint8_t flag = 0);
  // A label: where a jump may go. Entries the way running on entered just
  // before are its own: they are emitted before the label.
  int32_t Here() {
    if (!m_pending.empty()) Emit(ScriptOp::kNop);
    return static_cast<int32_t>(m_program.code.size());
  }
  void Patch(int32_t jump, int32_t target) { m_program.code[static_cast<size_t>(jump)].target = target; }
  int32_t TextIndex(const Text& text) {
    m_program.texts.push_back(text);
    return static_cast<int32_t>(m_program.texts.size() - 1);
  }
  int32_t NumberIndex(double number);
  [[noreturn]] void Raise(const Text& message) {
    Emit(ScriptOp::kRaise, kNoRegister, kNoRegister, kNoRegister, TextIndex(message));
    throw Ends();
  }
  [[noreturn]] void Raise(const char16_t* message) { Raise(Text(W(message))); }
  [[noreturn]] void RaiseWith(const char16_t* format, const Text& argument) {
    Text message;
    message.Format(W(format), argument.Chars());
    Raise(message);
  }
  void Expect(T type, const char16_t* message) {
    if (Type() != type) Raise(message);
  }
  void Enter();
  // What a consumer tells the instruction that made its operand.
  void ValueOnly(int32_t site);
  void Unused(int32_t site);

  // Statements.
  void Statements(bool listValue);
  void Control();
  void Block();
  void If();
  void Branch(int32_t condition, Merge& merge);
  void While();
  void LoopVariable(int32_t r);
  void For();
  void Foreach();
  void Return();
  void Skip();

  // Expressions: each into the register r, with the registers above it for
  // its own; the site of its value, or -1.
  int32_t Expression(int32_t r);
  int32_t Comparison(int32_t r);
  int32_t Additive(int32_t r);
  int32_t Multiplicative(int32_t r);
  int32_t Primary(int32_t r);
  void ReadPrimary(int32_t r, Postfix* p);
  bool ReadPostfixes(int32_t r, Postfix* p);
  int32_t Increment(int32_t r, Postfix& p, int prefix);
  void Call(int32_t r, Postfix* p);
  void Index(int32_t r, Postfix* p);
  void Member(int32_t r, Postfix* p);
  void Assign(int32_t r, const Postfix& p);
  void AssignBy(int32_t r, const Postfix& p);
  void ArrayLiteral(int32_t r);

  // Dry readings: the reading read emits one kDry instruction; Ends when it
  // raises.
  template <class F>
  void DryReading(F&& read);
  void DryEvent(ScriptDryEvent::Kind kind, int32_t value = 0);
  [[noreturn]] void DryRaise(const Text& message);
  [[noreturn]] void DryRaise(const char16_t* message) { DryRaise(Text(W(message))); }
  void DryExpect(T type, const char16_t* message) {
    if (Type() != type) DryRaise(message);
  }
  void DryStatements();
  void DryBlock();
  void DryIf();
  void DryElseChain();
  void DryWhile();
  void DryLoopVariable();
  void DryFor();
  void DryForeach();
  void DryReturn();
  void DrySkip();
  void DryLogical();
  void DryComparison();
  void DryAdditive();
  void DryMultiplicative();
  void DryPrimary();

  const ScriptTokenList& m_list;
  const ScriptToken* m_tokens;
  ScriptProgram& m_program;
  size_t m_index = 0;
  uint32_t m_level = 0;
  int32_t m_free = 0;
  std::vector<ScriptEntry> m_pending;
  bool m_dry = false;
  std::unordered_map<uint64_t, int32_t> m_numbers;
};

int32_t Compiler::Emit(ScriptOp op, int32_t a, int32_t b, int32_t c, int32_t arg, uint8_t flag) {
  ScriptInstruction ins;
  ins.op = op;
  ins.flag = flag;
  ins.a = a;
  ins.b = b;
  ins.c = c;
  ins.arg = arg;
  ins.at = static_cast<int32_t>(m_index);
  ins.level = m_level;
  if (!m_pending.empty()) {
    ins.enterFirst = static_cast<uint32_t>(m_program.entries.size());
    ins.enterCount = static_cast<uint16_t>(m_pending.size());
    for (const ScriptEntry& entry : m_pending) {
      if (entry.level > ins.enterDeepest) ins.enterDeepest = entry.level;
      m_program.entries.push_back(entry);
    }
    if (ins.enterDeepest > m_program.deepest) m_program.deepest = ins.enterDeepest;
    m_program.enters = true;
    m_pending.clear();
  }
  int32_t top = a;
  if (b > top) top = b;
  if (c > top) top = op == ScriptOp::kCall ? c + arg - 1 : c;
  if (top >= 0 && static_cast<uint32_t>(top) >= m_program.registers) m_program.registers = static_cast<uint32_t>(top) + 1;
  m_program.code.push_back(ins);
  return static_cast<int32_t>(m_program.code.size() - 1);
}

int32_t Compiler::NumberIndex(double number) {
  uint64_t bits = 0;
  static_assert(sizeof(bits) == sizeof(number), "a double is 64 bits");
  __builtin_memcpy(&bits, &number, sizeof(bits));
  auto found = m_numbers.find(bits);
  if (found != m_numbers.end()) return found->second;
  m_program.numbers.push_back(number);
  const int32_t at = static_cast<int32_t>(m_program.numbers.size() - 1);
  m_numbers.emplace(bits, at);
  return at;
}

// DepthScope: an entry at the current level, which raises for sure beyond
// the limit (every run starts at a level of 0 or more).
void Compiler::Enter() {
  if (m_level > kMaxDepth) {
    if (m_dry) DryRaise(u"Script recursed too deep");
    Raise(u"Script recursed too deep");
  }
  if (m_dry) {
    DryEvent(ScriptDryEvent::Kind::kEnter, static_cast<int32_t>(m_level));
  } else {
    m_pending.push_back({m_level, static_cast<int32_t>(m_index)});
    if (m_pending.size() == 0xFFFF) Emit(ScriptOp::kNop);
  }
  ++m_level;
}

void Compiler::ValueOnly(int32_t site) {
  if (site >= 0 && m_program.code[static_cast<size_t>(site)].op == ScriptOp::kIndexNumber)
    m_program.code[static_cast<size_t>(site)].flag |= kFlagValueOnly;
}

void Compiler::Unused(int32_t site) {
  if (site < 0) return;
  ScriptInstruction& ins = m_program.code[static_cast<size_t>(site)];
  if (ins.op == ScriptOp::kIndexNumber || ins.op == ScriptOp::kPostIncrement) ins.flag |= kFlagValueOnly;
}

// Statements ---------------------------------------------------------------

// Walk::Run: the run's own level, then its statements.
void Compiler::Run() {
  try {
    Level run(*this);
    Statements(true);
  } catch (const Ends&) {
  }
  assert(m_pending.empty());
}

void Compiler::Statements(bool listValue) {
  Level list(*this);
  bool semicolonDue = false;
  int32_t result = kNoRegister;
  while (Type() != T::kEnd && Type() != T::kRBrace) {
    Emit(ScriptOp::kStep);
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
      case T::kReturn:
        Control();
        result = kNoRegister;
        break;
      default: {
        const int32_t r = m_free;
        const int32_t site = Expression(r);
        if (listValue && EndsList()) {
          // The run's value: counted, as only semicolons follow.
          ValueOnly(site);
          Emit(ScriptOp::kKeep, r);
          result = r;
        } else {
          Unused(site);
        }
        semicolonDue = true;
        break;
      }
    }
  }
  if (!listValue) return;
  Emit(ScriptOp::kEnd, result);
  throw Ends();
}

void Compiler::Control() {
  switch (Type()) {
    case T::kIf:
      return If();
    case T::kWhile:
      return While();
    case T::kFor:
      return For();
    case T::kForeach:
      return Foreach();
    default:
      return Return();
  }
}

// Walk::RunBlock(true), live.
void Compiler::Block() {
  Advance();  // the "{"
  Statements(false);
  Expect(T::kRBrace, u"Missing } in block!");
  Advance();
}

void Compiler::If() {
  Advance();
  Expect(T::kLParen, u"Missing parenthesis after if.");
  Advance();
  Registers held(*this, 1);
  const int32_t r = m_free - 1;
  Merge merge(*this);
  try {
    ValueOnly(Expression(r));
    Expect(T::kRParen, u"Unmatched parenthesis in if statement.");
    Advance();
    Expect(T::kLBrace, u"If blocks require curly braces.");
    Branch(r, merge);
    // No branch taken yet: the chain goes on live.
    while (Type() == T::kElse) {
      Advance();
      if (Type() == T::kIf) {
        Advance();
        Expect(T::kLParen, u"Missing parenthesis after else if.");
        Advance();
        ValueOnly(Expression(r));
        Expect(T::kRParen, u"Unmatched parenthesis in else if statement.");
        Advance();
        Expect(T::kLBrace, u"Else-if blocks require curly braces.");
        Branch(r, merge);
        continue;
      }
      Expect(T::kLBrace, u"Else blocks require curly braces.");
      Block();
      break;
    }
    merge.Arrive();
  } catch (const Ends&) {
  }
  merge.Land();
}

// A branch of an if chain at its "{", taken when the condition is true: its
// block runs and the rest of the chain is read dry; else the block is read
// dry and the chain goes on.
void Compiler::Branch(int32_t condition, Merge& merge) {
  const size_t open = m_index;
  const int32_t skip = Emit(ScriptOp::kJumpIfFalse, condition);
  try {
    Block();
    DryReading([this] { DryElseChain(); });
    merge.Jump();
  } catch (const Ends&) {
  }
  Patch(skip, Here());
  m_index = open;
  DryReading([this] { DryBlock(); });
}

void Compiler::While() {
  Advance();
  Expect(T::kLParen, u"Missing parenthesis in While statement.");
  Advance();
  Registers held(*this, 1);
  const int32_t r = m_free - 1;
  // Every pass reads the condition again, from its first token.
  const int32_t test = Here();
  ValueOnly(Expression(r));
  Expect(T::kRParen, u"Mismatched parentheses in While statement.");
  Advance();
  Expect(T::kLBrace, u"While blocks require curly braces.");
  const size_t open = m_index;
  const int32_t exit = Emit(ScriptOp::kWhileTest, r);
  Emit(ScriptOp::kStep);
  try {
    Block();
    const int32_t back = Emit(ScriptOp::kJump);
    Patch(back, test);
  } catch (const Ends&) {
  }
  Patch(exit, Here());
  m_index = open;
  Skip();
}

// "for (" or "foreach (", the loop's variable and "in": the variable, found
// or made, counted in r for the loop.
void Compiler::LoopVariable(int32_t r) {
  Advance();
  Expect(T::kLParen, u"Missing parenthesis in foreach statement.");
  Advance();
  Expect(T::kVariable, u"Missing local variable in foreach statement.");
  Emit(ScriptOp::kVariable, r, kNoRegister, kNoRegister, static_cast<int32_t>(m_index));
  Emit(ScriptOp::kKeep, r);
  Advance();
  Expect(T::kIn, u"Missing keyworkd 'in' in foreach statement.");
  Advance();
}

void Compiler::For() {
  Registers held(*this, 5);
  const int32_t variable = m_free - 5, counter = variable + 1, end = variable + 2, step = variable + 3,
                temp = variable + 4;
  LoopVariable(variable);
  ValueOnly(Expression(temp));
  Emit(ScriptOp::kForNumber, temp, counter, kNoRegister,
       TextIndex(Text(W(u"For loop start must evaluate to a numeric result."))));
  Expect(T::kTo, u"Missing 'to' keyword in for loop.");
  Advance();
  ValueOnly(Expression(temp));
  Emit(ScriptOp::kForNumber, temp, end, kNoRegister,
       TextIndex(Text(W(u"For loop end must evaluate to a numeric result."))));
  if (Type() == T::kStep) {
    Advance();
    ValueOnly(Expression(temp));
    Emit(ScriptOp::kForNumber, temp, step, kNoRegister,
         TextIndex(Text(W(u"For loop step must evaluate to a numeric result."))));
    Emit(ScriptOp::kForZero, step);
  } else {
    Emit(ScriptOp::kNumber, step, kNoRegister, kNoRegister, NumberIndex(1));
  }
  Expect(T::kRParen, u"Mismatched parentheses in for statement.");
  Advance();
  Expect(T::kLBrace, u"For blocks require curly braces.");
  const size_t open = m_index;
  const int32_t test = Here();
  const int32_t exit = Emit(ScriptOp::kForTest, counter, end, step);
  Emit(ScriptOp::kStep);
  Emit(ScriptOp::kForSet, variable, counter);
  try {
    Block();
    const int32_t next = Emit(ScriptOp::kForNext, counter, kNoRegister, step);
    Patch(next, test);
  } catch (const Ends&) {
  }
  Patch(exit, Here());
  m_index = open;
  Skip();
}

void Compiler::Foreach() {
  Registers held(*this, 3);
  const int32_t variable = m_free - 3, collection = variable + 1, index = variable + 2;
  LoopVariable(variable);
  Expression(collection);
  Emit(ScriptOp::kKeep, collection);
  Emit(ScriptOp::kForeachCheck, collection);
  Expect(T::kRParen, u"Mismatched parentheses in foreach statement.");
  Advance();
  Expect(T::kLBrace, u"ForEach blocks require curly braces.");
  const size_t open = m_index;
  Emit(ScriptOp::kNumber, index, kNoRegister, kNoRegister, NumberIndex(0));
  const int32_t test = Here();
  const int32_t exit = Emit(ScriptOp::kForeachTest, collection, index);
  Emit(ScriptOp::kStep);
  Emit(ScriptOp::kForeachSet, variable, collection, index);
  try {
    Block();
    const int32_t next = Emit(ScriptOp::kForeachNext, kNoRegister, index);
    Patch(next, test);
  } catch (const Ends&) {
  }
  Patch(exit, Here());
  m_index = open;
  Skip();
}

void Compiler::Return() {
  Advance();
  int32_t r = kNoRegister;
  if (Type() == T::kLParen) {
    Advance();
    r = m_free;
    ValueOnly(Expression(r));  // the run's value is a copy
    Expect(T::kRParen, u"Missing close parenthesis in return statement.");
    Advance();
  }
  Expect(T::kSemicolon, u"Missing semicolon after return statement.");
  Emit(ScriptOp::kReturn, r);
  throw Ends();
}

// Walk::SkipBlock: a block passed over by counting its braces.
void Compiler::Skip() {
  const script_run::BlockSkip skip = script_run::SkipBlock(m_tokens, m_index);
  m_index = skip.end;
  if (skip.error) Raise(skip.error);
}

// Expressions --------------------------------------------------------------

int32_t Compiler::Expression(int32_t r) {
  Level level(*this);
  int32_t site = Comparison(r);
  for (;;) {
    const T op = Type();
    if (!script_run::IsLogical(op)) return site;
    Advance();
    ValueOnly(site);
    site = -1;
    if (op == T::kXor) {
      Emit(ScriptOp::kTruth, r);  // the left side's truth, before the right side runs
      ValueOnly(Comparison(r + 1));
      Emit(ScriptOp::kXor, r, kNoRegister, r + 1);
      continue;
    }
    // The left side settles an and that is false and an or that is true:
    // the right side is read dry.
    const size_t right = m_index;
    Merge merge(*this);
    const int32_t settled = Emit(op == T::kAnd ? ScriptOp::kJumpIfFalse : ScriptOp::kJumpIfTrue, r);
    try {
      ValueOnly(Comparison(r));
      Emit(ScriptOp::kDataTruth, r);
      merge.Jump();
    } catch (const Ends&) {
    }
    Patch(settled, Here());
    m_index = right;
    try {
      DryReading([this] { DryComparison(); });
      Emit(ScriptOp::kBool, r, kNoRegister, kNoRegister, op == T::kOr ? 1 : 0);
      merge.Arrive();
    } catch (const Ends&) {
    }
    merge.Land();
  }
}

int32_t Compiler::Comparison(int32_t r) {
  int32_t site = Additive(r);
  for (;;) {
    const T op = Type();
    if (!script_run::IsComparison(op)) return site;
    Advance();
    ValueOnly(site);
    ValueOnly(Additive(r + 1));
    Emit(ScriptOp::kCompare, r, r, r + 1, 0, static_cast<uint8_t>(op));
    site = -1;
  }
}

int32_t Compiler::Additive(int32_t r) {
  int32_t site = Multiplicative(r);
  for (;;) {
    const T op = Type();
    if (!script_run::IsAdditive(op)) return site;
    Advance();
    ValueOnly(site);
    ValueOnly(Multiplicative(r + 1));
    if (op == T::kConcat)
      Emit(ScriptOp::kConcat, r, r, r + 1);
    else
      Emit(ScriptOp::kArithmetic, r, r, r + 1, 0, static_cast<uint8_t>(op));
    site = -1;
  }
}

int32_t Compiler::Multiplicative(int32_t r) {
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
  int32_t site = Primary(r);
  for (;;) {
    const T op = Type();
    if (!script_run::IsMultiplying(op)) break;
    Advance();
    ValueOnly(site);
    ValueOnly(Primary(r + 1));
    Emit(ScriptOp::kArithmetic, r, r, r + 1, 0, static_cast<uint8_t>(op));
    site = -1;
  }
  if (!negate && !invert) return site;
  ValueOnly(site);
  Emit(ScriptOp::kPrefix, r, kNoRegister, kNoRegister, 0,
       static_cast<uint8_t>((invert ? kFlagInvert : 0) | (negate ? kFlagNegate : 0)));
  return -1;
}

// The primary level, along its steps: the increments before it, the
// primary itself, the postfixes after it, the increments after those.
int32_t Compiler::Primary(int32_t r) {
  int prefix = 0;
  while (Type() == T::kIncrement || Type() == T::kDecrement) {
    prefix += Type() == T::kIncrement ? 1 : -1;
    Advance();
  }
  Postfix p;
  ReadPrimary(r, &p);
  if (ReadPostfixes(r, &p)) return -1;  // an assignment ends the expression
  return Increment(r, p, prefix);
}

void Compiler::ReadPrimary(int32_t r, Postfix* p) {
  switch (Type()) {
    case T::kLiteral: {
      const ScriptToken& token = Cur();
      if (token.exact && !token.handle)
        Emit(ScriptOp::kNumber, r, kNoRegister, kNoRegister, NumberIndex(token.number));
      else
        Emit(ScriptOp::kLiteral, r, kNoRegister, kNoRegister, static_cast<int32_t>(m_index));
      p->owner = Owner::kThis;
      Advance();
      return;
    }
    case T::kVariable:
      Emit(ScriptOp::kVariable, r, kNoRegister, kNoRegister, static_cast<int32_t>(m_index),
           Cur().slot == m_list.paramsSlot ? kFlagParams : 0);
      Advance();
      p->owner = Owner::kThis;
      p->lvalue = true;
      return;
    case T::kGlobal:
    case T::kColon:
      Advance();
      Expect(T::kName, u"The :: symbol may only be followed by a valid object name.");
      Emit(ScriptOp::kGlobal, r, kNoRegister, kNoRegister, static_cast<int32_t>(m_index));
      Advance();
      return;
    case T::kName:
      p->lvalue = true;
      Emit(ScriptOp::kName, r, r + 1, kNoRegister, static_cast<int32_t>(m_index),
           Next() == T::kAssign ? kFlagCreate : 0);
      Advance();
      p->owner = Owner::kRegister;
      return;
    case T::kThis:
      p->lvalue = true;
      Emit(ScriptOp::kThis, r);
      Advance();
      return;
    case T::kParent:
      p->lvalue = true;
      Emit(ScriptOp::kParent, r);
      Advance();
      return;
    case T::kLParen: {
      Level level(*this);
      Advance();
      p->site = Expression(r);
      Expect(T::kRParen, u"Mismatched parenthesis.");
      Advance();
      p->owner = Owner::kThis;
      return;
    }
    case T::kLBrace:
      ArrayLiteral(r);
      return;
    default:
      RaiseWith(u"I don't know what to do with this token! - %s", Cur().text);
  }
}

// Calls, indexes and members; true when an assignment ended the primary.
bool Compiler::ReadPostfixes(int32_t r, Postfix* p) {
  for (;;) {
    switch (Type()) {
      case T::kLParen:
        Call(r, p);
        p->lvalue = false;
        p->site = -1;
        continue;
      case T::kLBracket:
        Index(r, p);
        continue;
      case T::kDot:
        Member(r, p);
        p->lvalue = true;
        p->site = -1;
        continue;
      case T::kAssign:
        Assign(r, *p);
        return true;
      default:
        if (!script_run::IsOperatorAssignment(Type())) return false;
        AssignBy(r, *p);
        return true;
    }
  }
}

int32_t Compiler::Increment(int32_t r, Postfix& p, int prefix) {
  if (prefix != 0) {
    if (!p.lvalue) Raise(u"Unable to preincrement non lValue");
    Emit(ScriptOp::kPreIncrement, r, kNoRegister, kNoRegister, prefix);
    p.site = -1;
  }
  int n = 0;
  while (Type() == T::kIncrement || Type() == T::kDecrement) {
    n += Type() == T::kIncrement ? 1 : -1;
    Advance();
  }
  if (n == 0) return p.site;
  if (!p.lvalue) Raise(u"Unable to postincrement non lValue");
  return Emit(ScriptOp::kPostIncrement, r, kNoRegister, kNoRegister, n);
}

// The arguments land in the registers from r + 2 on (r + 1 is the owner).
void Compiler::Call(int32_t r, Postfix* p) {
  Level level(*this);
  Advance();  // the "("
  const int32_t first = r + 2;
  int32_t count = 0;
  if (Type() != T::kRParen) {
    for (;;) {
      Expression(first + count);  // the value itself is handed over
      ++count;
      if (Type() != T::kComma) break;
      Advance();
    }
  }
  Expect(T::kRParen, u"Mismatched parentheses, or missing comma between parameters.");
  Advance();
  const uint8_t owner = p->owner == Owner::kThis   ? kFlagOwnerThis
                        : p->owner == Owner::kNone ? kFlagOwnerNone
                                                   : 0;
  Emit(ScriptOp::kCall, r, r + 1, first, count, owner);
  p->owner = Owner::kRegister;
}

// The key lands in r + 2: the owner in r + 1 stays for a call after it.
void Compiler::Index(int32_t r, Postfix* p) {
  Advance();  // the "["
  Emit(ScriptOp::kIndexCheck, r);
  p->site = -1;
  const ScriptToken& key = Cur();
  if (key.type == T::kLiteral && key.exact && !key.handle && Next() == T::kRBracket) {
    // The key's expression: one level, one literal.
    {
      Level level(*this);
      Advance();
    }
    Advance();  // the "]"
    p->site = Emit(ScriptOp::kIndexNumber, r, kNoRegister, kNoRegister, static_cast<int32_t>(m_index - 2));
    return;
  }
  const int32_t k = r + 2;
  ValueOnly(Expression(k));
  Expect(T::kRBracket, u"Unmatched open bracket in array index.");
  Advance();
  Emit(ScriptOp::kIndex, r, k);
}

void Compiler::Member(int32_t r, Postfix* p) {
  Advance();  // the "."
  switch (Type()) {
    case T::kName: {
      const int32_t name = static_cast<int32_t>(m_index);
      Advance();
      Emit(ScriptOp::kMember, r, r + 1, kNoRegister, name, Type() == T::kAssign ? kFlagCreate : 0);
      p->owner = Owner::kRegister;
      return;
    }
    case T::kThis:
      Advance();
      return;
    case T::kParent:
      Emit(ScriptOp::kMemberParent, r, r + 1);
      Advance();
      p->owner = Owner::kRegister;
      return;
    default:
      Raise(u"Child names must be valid identifiers.");
  }
}

// The right side lands in r + 1: the owner is not needed any more.
void Compiler::Assign(int32_t r, const Postfix& p) {
  Advance();
  if (!p.lvalue) Raise(u"lValue required for assignment.");
  ValueOnly(Expression(r + 1));
  Emit(ScriptOp::kAssign, r, r + 1);
}

void Compiler::AssignBy(int32_t r, const Postfix& p) {
  const T op = Type();
  Advance();
  if (!p.lvalue) Raise(u"lValue required for += operation");
  ValueOnly(Expression(r + 1));
  Emit(ScriptOp::kAssignBy, r, r + 1, kNoRegister, 0, static_cast<uint8_t>(op));
}

void Compiler::ArrayLiteral(int32_t r) {
  Level level(*this);
  Emit(ScriptOp::kArrayNew, r);
  do {
    Advance();  // the "{" or ","
    int32_t label = -1;
    if (Type() == T::kLabel) {
      label = static_cast<int32_t>(m_index);
      Advance();
    }
    Expression(r + 1);  // the value itself is appended
    Emit(ScriptOp::kArrayAdd, r, r + 1, kNoRegister, label);
  } while (Type() == T::kComma);
  Expect(T::kRBrace, u"Arrays elements must be separated with commas and end with curly braces.");
  Advance();
}

// Dry readings ---------------------------------------------------------------

template <class F>
void Compiler::DryReading(F&& read) {
  ScriptDryReading reading;
  reading.first = static_cast<uint32_t>(m_program.dryEvents.size());
  m_dry = true;
  try {
    read();
  } catch (const DryEnds&) {
    reading.raises = true;
  }
  m_dry = false;
  reading.count = static_cast<uint32_t>(m_program.dryEvents.size()) - reading.first;
  reading.end = static_cast<int32_t>(m_index);
  reading.variables = static_cast<uint32_t>(m_program.dryVariables.size());
  for (uint32_t i = reading.first; i < reading.first + reading.count; ++i) {
    const ScriptDryEvent& event = m_program.dryEvents[i];
    if (event.kind == ScriptDryEvent::Kind::kStep) ++reading.steps;
    if (event.kind == ScriptDryEvent::Kind::kEnter) {
      if (!reading.enters || static_cast<uint32_t>(event.value) > reading.deepest)
        reading.deepest = static_cast<uint32_t>(event.value);
      reading.enters = true;
    }
    if (event.kind != ScriptDryEvent::Kind::kVariable) continue;
    const int32_t slot = m_tokens[event.value].slot;
    bool known = false;
    for (uint32_t v = reading.variables; v < m_program.dryVariables.size() && !known; ++v)
      known = m_tokens[m_program.dryVariables[v]].slot == slot;
    if (!known) m_program.dryVariables.push_back(event.value);
  }
  reading.variableCount = static_cast<uint32_t>(m_program.dryVariables.size()) - reading.variables;
  if (reading.count == 0) return;  // nothing to do at all
  if (reading.enters) {
    if (reading.deepest > m_program.deepest) m_program.deepest = reading.deepest;
    m_program.enters = true;
  }
  m_program.dry.push_back(reading);
  Emit(ScriptOp::kDry, kNoRegister, kNoRegister, kNoRegister, static_cast<int32_t>(m_program.dry.size() - 1));
  if (reading.raises) throw Ends();
}

void Compiler::DryEvent(ScriptDryEvent::Kind kind, int32_t value) {
  ScriptDryEvent event;
  event.kind = kind;
  event.value = value;
  event.at = static_cast<int32_t>(m_index);
  m_program.dryEvents.push_back(event);
}

void Compiler::DryRaise(const Text& message) {
  DryEvent(ScriptDryEvent::Kind::kRaise, TextIndex(message));
  throw DryEnds();
}

void Compiler::DryStatements() {
  Level list(*this);
  bool semicolonDue = false;
  while (Type() != T::kEnd && Type() != T::kRBrace) {
    DryEvent(ScriptDryEvent::Kind::kStep);
    if (Type() == T::kSemicolon)
      semicolonDue = false;
    else if (semicolonDue)
      DryRaise(u"Semicolons must seperate statements.");
    switch (Type()) {
      case T::kSemicolon:
        Advance();
        break;
      case T::kIf:
        DryIf();
        break;
      case T::kWhile:
        DryWhile();
        break;
      case T::kFor:
        DryFor();
        break;
      case T::kForeach:
        DryForeach();
        break;
      case T::kReturn:
        DryReturn();
        break;
      default:
        DryLogical();
        semicolonDue = true;
        break;
    }
  }
}

void Compiler::DryBlock() {
  Advance();  // the "{"
  DryStatements();
  DryExpect(T::kRBrace, u"Missing } in block!");
  Advance();
}

void Compiler::DryIf() {
  Advance();
  DryExpect(T::kLParen, u"Missing parenthesis after if.");
  Advance();
  DryLogical();
  DryExpect(T::kRParen, u"Unmatched parenthesis in if statement.");
  Advance();
  DryExpect(T::kLBrace, u"If blocks require curly braces.");
  DryBlock();
  DryElseChain();
}

void Compiler::DryElseChain() {
  while (Type() == T::kElse) {
    Advance();
    if (Type() == T::kIf) {
      Advance();
      DryExpect(T::kLParen, u"Missing parenthesis after else if.");
      Advance();
      DryLogical();
      DryExpect(T::kRParen, u"Unmatched parenthesis in else if statement.");
      Advance();
      DryExpect(T::kLBrace, u"Else-if blocks require curly braces.");
      DryBlock();
      continue;
    }
    DryExpect(T::kLBrace, u"Else blocks require curly braces.");
    DryBlock();
    break;
  }
}

void Compiler::DryWhile() {
  Advance();
  DryExpect(T::kLParen, u"Missing parenthesis in While statement.");
  Advance();
  DryLogical();
  DryExpect(T::kRParen, u"Mismatched parentheses in While statement.");
  Advance();
  DryExpect(T::kLBrace, u"While blocks require curly braces.");
  DrySkip();
}

void Compiler::DryLoopVariable() {
  Advance();
  DryExpect(T::kLParen, u"Missing parenthesis in foreach statement.");
  Advance();
  DryExpect(T::kVariable, u"Missing local variable in foreach statement.");
  DryEvent(ScriptDryEvent::Kind::kVariable, static_cast<int32_t>(m_index));
  Advance();
  DryExpect(T::kIn, u"Missing keyworkd 'in' in foreach statement.");
  Advance();
}

void Compiler::DryFor() {
  DryLoopVariable();
  DryLogical();
  DryExpect(T::kTo, u"Missing 'to' keyword in for loop.");
  Advance();
  DryLogical();
  if (Type() == T::kStep) {
    Advance();
    DryLogical();
  }
  DryExpect(T::kRParen, u"Mismatched parentheses in for statement.");
  Advance();
  DryExpect(T::kLBrace, u"For blocks require curly braces.");
  DrySkip();
}

void Compiler::DryForeach() {
  DryLoopVariable();
  DryLogical();
  DryExpect(T::kRParen, u"Mismatched parentheses in foreach statement.");
  Advance();
  DryExpect(T::kLBrace, u"ForEach blocks require curly braces.");
  DrySkip();
}

void Compiler::DryReturn() {
  Advance();
  if (Type() == T::kLParen) {
    Advance();
    DryLogical();
    DryExpect(T::kRParen, u"Missing close parenthesis in return statement.");
    Advance();
  }
  DryExpect(T::kSemicolon, u"Missing semicolon after return statement.");
}

void Compiler::DrySkip() {
  const script_run::BlockSkip skip = script_run::SkipBlock(m_tokens, m_index);
  m_index = skip.end;
  if (skip.error) DryRaise(skip.error);
}

void Compiler::DryLogical() {
  Level level(*this);
  DryComparison();
  while (script_run::IsLogical(Type())) {
    Advance();
    DryComparison();
  }
}

void Compiler::DryComparison() {
  DryAdditive();
  while (script_run::IsComparison(Type())) {
    Advance();
    DryAdditive();
  }
}

void Compiler::DryAdditive() {
  DryMultiplicative();
  while (script_run::IsAdditive(Type())) {
    Advance();
    DryMultiplicative();
  }
}

void Compiler::DryMultiplicative() {
  while (Type() == T::kMinus || Type() == T::kNot) Advance();
  DryPrimary();
  while (script_run::IsMultiplying(Type())) {
    Advance();
    DryPrimary();
  }
}

void Compiler::DryPrimary() {
  int prefix = 0;
  while (Type() == T::kIncrement || Type() == T::kDecrement) {
    prefix += Type() == T::kIncrement ? 1 : -1;
    Advance();
  }
  bool lvalue = false;
  switch (Type()) {
    case T::kLiteral:
      Advance();
      break;
    case T::kVariable:
      DryEvent(ScriptDryEvent::Kind::kVariable, static_cast<int32_t>(m_index));
      Advance();
      lvalue = true;
      break;
    case T::kGlobal:
    case T::kColon:
      Advance();
      DryExpect(T::kName, u"The :: symbol may only be followed by a valid object name.");
      Advance();
      break;
    case T::kName:
    case T::kThis:
    case T::kParent:
      lvalue = true;
      Advance();
      break;
    case T::kLParen: {
      Level level(*this);
      Advance();
      DryLogical();
      DryExpect(T::kRParen, u"Mismatched parenthesis.");
      Advance();
      break;
    }
    case T::kLBrace: {
      Level level(*this);
      do {
        Advance();
        if (Type() == T::kLabel) Advance();
        DryLogical();
      } while (Type() == T::kComma);
      DryExpect(T::kRBrace, u"Arrays elements must be separated with commas and end with curly braces.");
      Advance();
      break;
    }
    default: {
      Text message;
      message.Format(W(u"I don't know what to do with this token! - %s"), Cur().text.Chars());
      DryRaise(message);
    }
  }
  for (;;) {
    switch (Type()) {
      case T::kLParen: {
        Level level(*this);
        Advance();
        if (Type() != T::kRParen) {
          for (;;) {
            DryLogical();
            if (Type() != T::kComma) break;
            Advance();
          }
        }
        DryExpect(T::kRParen, u"Mismatched parentheses, or missing comma between parameters.");
        Advance();
        lvalue = false;
        continue;
      }
      case T::kLBracket:
        Advance();
        DryLogical();
        DryExpect(T::kRBracket, u"Unmatched open bracket in array index.");
        Advance();
        continue;
      case T::kDot:
        Advance();
        Advance();
        lvalue = true;
        continue;
      case T::kAssign:
        Advance();
        if (!lvalue) DryRaise(u"lValue required for assignment.");
        DryLogical();
        return;
      default:
        if (!script_run::IsOperatorAssignment(Type())) break;
        Advance();
        if (!lvalue) DryRaise(u"lValue required for += operation");
        DryLogical();
        return;
    }
    break;
  }
  if (prefix != 0 && !lvalue) DryRaise(u"Unable to preincrement non lValue");
  int n = 0;
  while (Type() == T::kIncrement || Type() == T::kDecrement) {
    n += Type() == T::kIncrement ? 1 : -1;
    Advance();
  }
  if (n != 0 && !lvalue) DryRaise(u"Unable to postincrement non lValue");
}

// The quick code ---------------------------------------------------------------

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

// q run right after p as one instruction, where the pair is one of the
// quick code's (the fused instruction in *p).
bool Fuse(ScriptInstruction* p, const ScriptInstruction& q) {
  using Op = ScriptOp;
  const bool temp = q.c == p->a && q.b != p->a;  // p made q's right operand, a temporary
  switch (p->op) {
    case Op::kNumber:
      if (q.op == Op::kArithmetic && temp) {
        const int32_t number = p->arg;
        *p = q;
        p->op = Op::kArithmeticNumber;
        p->arg = number;
        return true;
      }
      if (q.op == Op::kCompare && temp) {
        const int32_t number = p->arg;
        *p = q;
        p->op = Op::kCompareNumber;
        p->arg = number;
        return true;
      }
      return false;
    case Op::kVariable:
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
    case Op::kVariableCheck:
      if (q.op == Op::kIndexNumber && q.a == p->a) {
        p->op = Op::kVariableElement;
        p->b = p->at;  // where the check raises
        p->c = q.arg;
        p->flag = static_cast<uint8_t>(q.flag | (p->flag & kFlagParams));
        p->at = q.at;
        return true;
      }
      return false;
    case Op::kArithmetic:
    case Op::kArithmeticNumber:
    case Op::kArithmeticVariable:
    case Op::kVariableArithmeticNumber:
      // The result assigned at once to a variable it is no operand of.
      if (q.op == Op::kAssign && q.b == p->a && q.a < p->a) {
        p->op = p->op == Op::kArithmetic             ? Op::kArithmeticAssign
                : p->op == Op::kArithmeticNumber     ? Op::kArithmeticNumberAssign
                : p->op == Op::kArithmeticVariable   ? Op::kArithmeticVariableAssign
                                                     : Op::kVariableArithmeticNumberAssign;
        p->a = q.a;
        p->target = q.at;
        return true;
      }
      return false;
    case Op::kGlobal:
    case Op::kMember:
      // A member of what the instruction found; the first of two members
      // is never made (an assignment follows the last only).
      if (q.op == Op::kMember && q.a == p->a && q.b != p->a && !(p->flag & kFlagCreate)) {
        p->op = p->op == Op::kGlobal ? Op::kGlobalMember : Op::kMemberMember;
        p->b = q.b;
        p->c = q.arg;
        p->flag = q.flag;
        p->at2 = q.at;
        return true;
      }
      return false;
    case Op::kCompare:
    case Op::kCompareNumber:
      if ((q.op == Op::kJumpIfFalse || q.op == Op::kWhileTest) && q.a == p->a) {
        p->op = p->op == Op::kCompare ? Op::kCompareJump : Op::kCompareNumberJump;
        p->target = q.target;
        return true;
      }
      return false;
    case Op::kStep:
      if (q.op == Op::kStep) {
        p->op = Op::kStep2;
        p->arg = q.at;
        return true;
      }
      if (q.op == Op::kForNext) {
        const int32_t at = p->at;
        *p = q;
        p->op = Op::kStepForNext;
        p->at = at;
        return true;
      }
      return false;
    case Op::kForTest:
      if (q.op == Op::kStep) {
        p->op = Op::kForPass;
        p->at = q.at;
        p->arg = -1;  // until the counter's variable follows
        return true;
      }
      return false;
    case Op::kForPass:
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
  for (size_t i = 0; i < code.size(); ++i) {
    moved[i] = static_cast<int32_t>(quick.size());
    size_t end = 0;
    ScriptInstruction statement;
    if (ReadNumberStatement(program, target, i, &end, &statement)) {
      statements.emplace_back(quick.size(), end + 1);
      quick.push_back(statement);
      quick.push_back(code[i]);
      continue;
    }
    if (code[i].op == ScriptOp::kNop && !target[i]) continue;  // it carried entries only
    if (!quick.empty() && !target[i] && Fuse(&quick.back(), code[i])) {
      moved[i] = static_cast<int32_t>(quick.size() - 1);
      continue;
    }
    quick.push_back(code[i]);
  }
  moved[code.size()] = static_cast<int32_t>(quick.size());
  for (ScriptInstruction& ins : quick) {
    ins.enterCount = 0;
    if (Jumps(ins.op)) ins.target = moved[static_cast<size_t>(ins.target)];
  }
  for (const auto& statement : statements) quick[statement.first].target = moved[statement.second];
}

}  // namespace

std::unique_ptr<const ScriptProgram> CompileScript(const ScriptTokenList& list) {
  std::unique_ptr<ScriptProgram> program(new ScriptProgram);
  Compiler(list, *program).Run();
  MakeQuickCode(*program);
  return program;
}
