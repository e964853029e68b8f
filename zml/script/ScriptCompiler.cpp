// The live reading of the compiler (ScriptCompiler.h): emission, the
// statements and the expressions, each following the walk's function of the
// same name.
#include "zml/script/ScriptCompiler.h"

namespace script_compile {

// Appends one instruction and returns its index, which callers keep to Patch a jump or to mark the
// value later through ValueOnly or Unused.
int32_t Compiler::Emit(ScriptOp op, int32_t a, int32_t b, int32_t c, int32_t arg, uint8_t flag) {
  ScriptInstruction ins;
  ins.op = op;
  ins.flag = flag;
  ins.a = a;
  ins.b = b;
  ins.c = c;
  ins.arg = arg;
  // The token the reading stands at now, so whether a caller emits before or after Advance decides
  // the position the instruction carries.
  ins.at = static_cast<int32_t>(m_index);
  ins.level = m_level;
  // Levels entered since the last instruction ride on this one. They are copied to the shared
  // entries table, and the instruction keeps only the range and the deepest level in it.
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
  // The highest register named sets the size of the register file. A call's arguments fill a run
  // from c: with c = 6 and three arguments the top is 6 + 3 - 1 = 8, so 9 registers are needed.
  int32_t top = a;
  if (b > top) top = b;
  if (c > top) top = op == ScriptOp::kCall ? c + arg - 1 : c;
  if (top >= 0 && static_cast<uint32_t>(top) >= m_program.registers) m_program.registers = static_cast<uint32_t>(top) + 1;
  m_program.code.push_back(ins);
  return static_cast<int32_t>(m_program.code.size() - 1);
}

// Numbers are pooled by bit pattern, not by value: 0.0 and -0.0 compare equal but keep separate
// entries, and a NaN finds its own entry again.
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
  // A dry reading notes the level as an event of its own; a live one leaves it pending for the
  // next Emit.
  if (m_dry) {
    DryEvent(ScriptDryEvent::Kind::kEnter, static_cast<int32_t>(m_level));
  } else {
    m_pending.push_back({m_level, static_cast<int32_t>(m_index)});
    // An instruction counts its entries in 16 bits, so a full batch is flushed onto a kNop before
    // the count could wrap.
    if (m_pending.size() == 0xFFFF) Emit(ScriptOp::kNop);
  }
  // Raised last, so the entry above carries the level outside the scope.
  ++m_level;
}

// Marks the instruction that made a value when its user reads only the number. A site of -1 means
// there is nothing to mark, and an instruction other than kIndexNumber is left as it is.
void Compiler::ValueOnly(int32_t site) {
  if (site >= 0 && m_program.code[static_cast<size_t>(site)].op == ScriptOp::kIndexNumber)
    m_program.code[static_cast<size_t>(site)].flag |= kFlagValueOnly;
}

// For a statement whose value is dropped. A post increment is marked here but not in ValueOnly,
// whose callers still read the value it yields.
void Compiler::Unused(int32_t site) {
  if (site < 0) return;
  ScriptInstruction& ins = m_program.code[static_cast<size_t>(site)];
  if (ins.op == ScriptOp::kIndexNumber || ins.op == ScriptOp::kPostIncrement) ins.flag |= kFlagValueOnly;
}

// Statements ---------------------------------------------------------------

// Walk::Run: the run's own level, then its statements.
void Compiler::Run() {
  // Statements(true) does not return normally: it leaves by Ends once kEnd is emitted, or earlier
  // when a return ends the list.
  try {
    Level run(*this);
    Statements(true);
  } catch (const Ends&) {
  }
  assert(m_pending.empty());
}

// Reads the run's own list (listValue) or a block's. A block's list returns to Block at the
// closing brace; the run's list emits kEnd with the register of its value, if it has one.
void Compiler::Statements(bool listValue) {
  Level list(*this);
  bool semicolonDue = false;
  int32_t result = kNoRegister;
  while (Type() != T::kEnd && Type() != T::kRBrace) {
    Emit(ScriptOp::kStep);
    // Only an expression statement makes a semicolon due: "$a = 1 $b = 2" raises at $b, while a
    // statement may follow the closing brace of an if directly.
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
        // The expression works from the first free register upwards without reserving it;
        // registers held by enclosing loops and ifs lie below.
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
  // A return inside the block leaves by Ends before the closing brace is reached, so callers save
  // the index of the "{" and set the reading back themselves.
  Advance();  // the "{"
  Statements(false);
  Expect(T::kRBrace, u"Missing } in block!");
  Advance();
}

void Compiler::If() {
  Advance();
  Expect(T::kLParen, u"Missing parenthesis after if.");
  Advance();
  // One register holds the condition for the whole chain; the blocks use the registers above it.
  Registers held(*this, 1);
  const int32_t r = m_free - 1;
  // Gathers the ways out of the chain: each branch that completes jumps to the merge, and the path
  // with no branch taken arrives by falling through.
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
  // Runs even after Ends, which closed only the path with no branch taken: an earlier branch may
  // already have jumped here.
  merge.Land();
}

// A branch of an if chain at its "{", taken when the condition is true: its
// block runs and the rest of the chain is read dry; else the block is read
// dry and the chain goes on.
void Compiler::Branch(int32_t condition, Merge& merge) {
  // The block is read twice from this brace. For "if (a) {X} else {Y}" the code is: a, jump if
  // false to L, X, the else read dry, jump to the merge; at L, X read dry, then Y live.
  const size_t open = m_index;
  const int32_t skip = Emit(ScriptOp::kJumpIfFalse, condition);
  try {
    Block();
    DryReading([this] { DryElseChain(); });
    merge.Jump();
  } catch (const Ends&) {
  }
  // Needed also when the block ended in Ends: the false path still has to land behind everything
  // the true path emitted.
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
  // Kept because the body may end anywhere, and the path that leaves the loop must pass over the
  // block from its brace.
  const size_t open = m_index;
  const int32_t exit = Emit(ScriptOp::kWhileTest, r);
  // One step for each pass, besides the one Statements emits for the whole loop.
  Emit(ScriptOp::kStep);
  // A body that ends in Ends has no way back, so no jump to the test is emitted; the exit below is
  // patched either way.
  try {
    Block();
    const int32_t back = Emit(ScriptOp::kJump);
    Patch(back, test);
  } catch (const Ends&) {
  }
  Patch(exit, Here());
  // The exit path passes the block by counting braces, unlike an untaken if block, which is read
  // dry.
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
  // Emitted before Advance, as the argument is the index of the variable's own token.
  Emit(ScriptOp::kVariable, r, kNoRegister, kNoRegister, static_cast<int32_t>(m_index));
  Emit(ScriptOp::kKeep, r);
  Advance();
  Expect(T::kIn, u"Missing keyworkd 'in' in foreach statement.");
  Advance();
}

void Compiler::For() {
  // Five neighbouring registers last for the loop. If 2 was the first free one, the variable is 2,
  // counter 3, end 4, step 5 and temp 6, and the body works from 7 on.
  Registers held(*this, 5);
  const int32_t variable = m_free - 5, counter = variable + 1, end = variable + 2, step = variable + 3,
                temp = variable + 4;
  LoopVariable(variable);
  // Start, end and step are each worked out once in temp, ahead of the test, so the body cannot
  // change the bounds.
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
    // Only a written step goes through this check; the default below is the constant 1.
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
  // The variable is set from the counter at the start of every pass. kForNext works on the counter
  // and step alone, so an assignment to the variable in the body does not change the count.
  Emit(ScriptOp::kForSet, variable, counter);
  try {
    Block();
    // The advance carries the jump back itself, where a while loop needs a separate kJump.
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
  // Not marked with ValueOnly: the loop needs the collection itself, and kKeep holds it while the
  // body runs.
  Expression(collection);
  Emit(ScriptOp::kKeep, collection);
  // Stands before the check for ")", so a value that cannot be looped over is reported ahead of a
  // missing parenthesis.
  Emit(ScriptOp::kForeachCheck, collection);
  Expect(T::kRParen, u"Mismatched parentheses in foreach statement.");
  Advance();
  Expect(T::kLBrace, u"ForEach blocks require curly braces.");
  const size_t open = m_index;
  // Set ahead of the test's address, so the jump back does not start the index again.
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
  // A bare "return;" keeps this and gives the run no value.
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
  // Nothing after a return is read live on this path; the nearest branch, loop or Run catches the
  // Ends.
  throw Ends();
}

// Walk::SkipBlock: a block passed over by counting its braces.
void Compiler::Skip() {
  const script_run::BlockSkip skip = script_run::SkipBlock(m_tokens, m_index);
  // The reading moves to where the count stopped before any error is raised.
  m_index = skip.end;
  if (skip.error) Raise(skip.error);
}

// Expressions --------------------------------------------------------------

int32_t Compiler::Expression(int32_t r) {
  // The value ends in r, with registers above r as scratch. The result is the index of the
  // instruction that made the value, for ValueOnly or Unused, or -1 when an operator or assignment
  // has replaced it. The other expression functions follow the same rule.
  Level level(*this);
  // All logical operators share one level and join left to right: "$a or $b and $c" is "($a or $b)
  // and $c", so a true $a still leaves $c to be evaluated.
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
    // For "$a and $b" with $a false, the jump leads to the dry reading of $b and then kBool with
    // 0; with $a true, $b overwrites r and kDataTruth reduces it to its truth.
    const int32_t settled = Emit(op == T::kAnd ? ScriptOp::kJumpIfFalse : ScriptOp::kJumpIfTrue, r);
    try {
      ValueOnly(Comparison(r));
      Emit(ScriptOp::kDataTruth, r);
      merge.Jump();
    } catch (const Ends&) {
    }
    Patch(settled, Here());
    // The right side is read a second time from its first token, now for the path that does not
    // evaluate it.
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

// Comparisons chain to the left: "1 < 2 < 3" compares the result of "1 < 2" with 3.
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

// Each right operand goes one register up. "1 + 2 * 3" at r = 0 puts 1 in 0, 2 in 1 and 3 in 2;
// the product lands in 1 and the sum in 0.
int32_t Compiler::Additive(int32_t r) {
  int32_t site = Multiplicative(r);
  for (;;) {
    const T op = Type();
    if (!script_run::IsAdditive(op)) return site;
    Advance();
    ValueOnly(site);
    ValueOnly(Multiplicative(r + 1));
    // Concatenation has the rank of plus and minus, so "1 + 2 | 3" joins the sum with 3.
    if (op == T::kConcat)
      Emit(ScriptOp::kConcat, r, r, r + 1);
    else
      Emit(ScriptOp::kArithmetic, r, r, r + 1, 0, static_cast<uint8_t>(op));
    site = -1;
  }
}

int32_t Compiler::Multiplicative(int32_t r) {
  // The signs are gathered first and applied once to the finished product: "-$a * $b" negates the
  // product. They are read only here, so a minus token straight after "*" reaches ReadPrimary,
  // which raises.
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
  // Pairs cancel: "not not $a[1]" emits no kPrefix and keeps its site.
  if (!negate && !invert) return site;
  ValueOnly(site);
  Emit(ScriptOp::kPrefix, r, kNoRegister, kNoRegister, 0,
       static_cast<uint8_t>((invert ? kFlagInvert : 0) | (negate ? kFlagNegate : 0)));
  return -1;
}

// The primary level, along its steps: the increments before it, the
// primary itself, the postfixes after it, the increments after those.
int32_t Compiler::Primary(int32_t r) {
  // Increments and decrements are summed, so one of each gives 0 and emits nothing.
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
      // An exact number that is no handle comes from the number pool; other literals are fetched
      // through their token.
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
      // Fills r with the value and r + 1 with its owner. Create is asked for only when a plain "="
      // follows, so "name += 1" does not ask for it.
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
      // The parenthesis has a level besides the one its Expression enters, so "(1)" as an
      // expression enters three.
      Level level(*this);
      Advance();
      // The site passes through, so the element in "($a[1]) + 2" can still be marked as value
      // only.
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
  // Postfixes apply left to right to the value in r. An index leaves lvalue as it was: "$a[1] = 2"
  // is accepted, while "$f()[1] = 2" raises because the call cleared it.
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
  // The site is returned so that a statement such as "$i++;" can have its unused result marked.
  return Emit(ScriptOp::kPostIncrement, r, kNoRegister, kNoRegister, n);
}

// The arguments land in the registers from r + 2 on (r + 1 is the owner).
void Compiler::Call(int32_t r, Postfix* p) {
  Level level(*this);
  Advance();  // the "("
  // Each argument uses only registers from its own upwards, so the owner and the arguments already
  // placed stay intact.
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
  // Comes before the key, so a value that fails the check does so before the key's expression
  // runs.
  Emit(ScriptOp::kIndexCheck, r);
  p->site = -1;
  const ScriptToken& key = Cur();
  if (key.type == T::kLiteral && key.exact && !key.handle && Next() == T::kRBracket) {
    // The key's expression: one level, one literal.
    {
      // Enters and leaves the level Expression would have entered, so the short way keeps the same
      // depth count.
      Level level(*this);
      Advance();
    }
    Advance();  // the "]"
    // Both tokens have been passed, so the literal is two back: in "$a[1]" at tokens 0 to 3 the
    // index is now 4 and the key is token 2.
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
      // Saved before Advance, as the create flag depends on the token after the name.
      const int32_t name = static_cast<int32_t>(m_index);
      Advance();
      Emit(ScriptOp::kMember, r, r + 1, kNoRegister, name, Type() == T::kAssign ? kFlagCreate : 0);
      p->owner = Owner::kRegister;
      return;
    }
    case T::kThis:
      // Emits nothing: the value and its owner stay as they are.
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
  // Checked before the right side is compiled, so "5 = $f()" raises without calling $f.
  if (!p.lvalue) Raise(u"lValue required for assignment.");
  // The right side is a whole expression, so assignments group to the right: in "$a = $b = 3" the
  // 3 lands in r + 2, is assigned to $b in r + 1, and that to $a in r.
  ValueOnly(Expression(r + 1));
  Emit(ScriptOp::kAssign, r, r + 1);
}

void Compiler::AssignBy(int32_t r, const Postfix& p) {
  // Taken before Advance moves past the operator, which the instruction carries in its flag.
  const T op = Type();
  Advance();
  if (!p.lvalue) Raise(u"lValue required for += operation");
  ValueOnly(Expression(r + 1));
  Emit(ScriptOp::kAssignBy, r, r + 1, kNoRegister, 0, static_cast<uint8_t>(op));
}

void Compiler::ArrayLiteral(int32_t r) {
  Level level(*this);
  // The array stays in r and every element passes through r + 1, so a long literal needs no more
  // registers than a short one.
  Emit(ScriptOp::kArrayNew, r);
  do {
    Advance();  // the "{" or ","
    int32_t label = -1;
    // A label of -1 means the element has none.
    if (Type() == T::kLabel) {
      label = static_cast<int32_t>(m_index);
      Advance();
    }
    // An element is required after each "{" or ",", so "{}" and "{1,}" raise in ReadPrimary.
    Expression(r + 1);  // the value itself is appended
    Emit(ScriptOp::kArrayAdd, r, r + 1, kNoRegister, label);
  } while (Type() == T::kComma);
  Expect(T::kRBrace, u"Arrays elements must be separated with commas and end with curly braces.");
  Advance();
}

}  // namespace script_compile

std::unique_ptr<const ScriptProgram> CompileScript(const ScriptTokenList& list) {
  std::unique_ptr<ScriptProgram> program(new ScriptProgram);
  // The passes below work on the finished instructions, so the reading must come first.
  script_compile::Compiler(list, *program).Run();
  script_compile::MakeQuickCode(*program);
  // A variable step's value is a token index; its slot is looked up here, where the token list is
  // at hand, before MarkNumberFunction sees the program.
  for (NumberStep& step : program->numberSteps)
    if (step.kind == NumberStep::Kind::kVariable) step.slot = list.tokens[static_cast<size_t>(step.value)].slot;
  MarkNumberFunction(list, *program);
  return program;
}
