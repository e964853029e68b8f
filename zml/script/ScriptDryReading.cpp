// The dry reading of the compiler (ScriptCompiler.h): what the walk does in
// a dry run, read as the list of events one kDry instruction replays.
#include "zml/script/ScriptCompiler.h"

namespace script_compile {

// Runs read with m_dry set and gathers what it appended to the program's shared event list into
// one reading, a slice given by first and count. A second pass over that slice counts the steps,
// finds the deepest entry and lists the variables. One kDry instruction then stands for the whole
// walk, with the reading's index as its operand.
void Compiler::DryReading(const std::function<void()>& read) {
  ScriptDryReading reading;
  reading.first = static_cast<uint32_t>(m_program.dryEvents.size());
  m_dry = true;
  try {
    read();
  } catch (const DryEnds&) {
    // DryRaise has already recorded its event when it throws, so the slice ends with the raise and
    // only the flag is needed here.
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
      // The first kEnter sets deepest whatever its value; later ones only raise it.
      if (!reading.enters || static_cast<uint32_t>(event.value) > reading.deepest)
        reading.deepest = static_cast<uint32_t>(event.value);
      reading.enters = true;
    }
    if (event.kind != ScriptDryEvent::Kind::kVariable) continue;
    // A kVariable event carries a token index, and the token its slot. Variables are listed once
    // per slot: events for slots 3, 5, 3 add two entries, each the token of the slot's first
    // appearance.
    const int32_t slot = m_tokens[event.value].slot;
    bool known = false;
    for (uint32_t v = reading.variables; v < m_program.dryVariables.size() && !known; ++v)
      known = m_tokens[m_program.dryVariables[v]].slot == slot;
    if (!known) m_program.dryVariables.push_back(event.value);
  }
  reading.variableCount = static_cast<uint32_t>(m_program.dryVariables.size()) - reading.variables;
  // A reading ended by DryRaise holds at least the raise event, so it does not leave here.
  if (reading.count == 0) return;  // nothing to do at all
  if (reading.enters) {
    if (reading.deepest > m_program.deepest) m_program.deepest = reading.deepest;
    m_program.enters = true;
  }
  m_program.dry.push_back(reading);
  Emit(ScriptOp::kDry, kNoRegister, kNoRegister, kNoRegister, static_cast<int32_t>(m_program.dry.size() - 1));
  // Thrown only after the instruction is emitted, so the program still replays the events up to
  // the raise, while the compiler reads no further.
  if (reading.raises) throw Ends();
}

// Each event also keeps the token index at the time of the call, so callers must record before or
// after Advance according to which token the event should point at.
void Compiler::DryEvent(ScriptDryEvent::Kind kind, int32_t value) {
  ScriptDryEvent event;
  event.kind = kind;
  event.value = value;
  event.at = static_cast<int32_t>(m_index);
  m_program.dryEvents.push_back(event);
}

// Does not return: the throw unwinds the whole dry walk to DryReading. Callers rely on this and
// have no error path of their own.
void Compiler::DryRaise(const Text& message) {
  DryEvent(ScriptDryEvent::Kind::kRaise, TextIndex(message));
  throw DryEnds();
}

// Reads statements up to the closing brace or the end of the tokens, leaving that token to the
// caller. Only an expression statement makes a semicolon due: "a b" raises at b, while "a; ; b"
// and a last "a" before the brace pass. The step is recorded before this check, so a raise comes
// after the step of the statement it stops at.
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

// The current token must be the "{", which callers check first with their own message.
// DryStatements stops only at "}" or the end, so the missing brace is raised only at the end of
// the tokens.
void Compiler::DryBlock() {
  Advance();  // the "{"
  DryStatements();
  DryExpect(T::kRBrace, u"Missing } in block!");
  Advance();
}

// No condition is evaluated in a dry reading, so the condition and the bodies of all branches are
// read one after another and all their events recorded.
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
  // Each "else if" goes round again; a plain else ends the chain. A further else is then read as a
  // new statement and raises in DryReadPrimary as an unknown token.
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

// The condition is read once and the body passed over unread, so unlike an if block it adds no
// events of its statements.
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

// The common head of for and foreach, up to and including "in"; its messages say foreach for both.
// The variable is recorded before Advance, while m_index is still its token.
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

// The value is optional but must stand in parentheses. The semicolon is checked and left for
// DryStatements, which reads it as a statement with its own step; statements after the return are
// read too.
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
  // Moved before the raise, so the error event carries the position where the skip ended.
  m_index = skip.end;
  if (skip.error) DryRaise(skip.error);
}

// The lowest of the binding levels: each reads the tighter one below it and loops over its own
// operators, from logical through comparison, additive and multiplicative to the primary. Both
// sides of a logical operator are read, with no short cut.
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

// The primary level along its steps, as the live reading reads it.
void Compiler::DryPrimary() {
  // Increments and decrements cancel out: "++--" gives 0, and then no lvalue is demanded. The
  // check waits until the postfixes are read, since they decide whether the result can be assigned
  // to; an assignment returns before it.
  int prefix = 0;
  while (Type() == T::kIncrement || Type() == T::kDecrement) {
    prefix += Type() == T::kIncrement ? 1 : -1;
    Advance();
  }
  bool lvalue = DryReadPrimary();
  if (DryReadPostfixes(&lvalue)) return;
  if (prefix != 0 && !lvalue) DryRaise(u"Unable to preincrement non lValue");
  int n = 0;
  while (Type() == T::kIncrement || Type() == T::kDecrement) {
    n += Type() == T::kIncrement ? 1 : -1;
    Advance();
  }
  if (n != 0 && !lvalue) DryRaise(u"Unable to postincrement non lValue");
}

// The primary itself; whether it may be assigned to.
bool Compiler::DryReadPrimary() {
  switch (Type()) {
    case T::kLiteral:
      Advance();
      return false;
    case T::kVariable:
      DryEvent(ScriptDryEvent::Kind::kVariable, static_cast<int32_t>(m_index));
      Advance();
      return true;
    // A name reached this way cannot be assigned to itself, but a member after it can, since the
    // dot in DryReadPostfixes sets lvalue again.
    case T::kGlobal:
    case T::kColon:
      Advance();
      DryExpect(T::kName, u"The :: symbol may only be followed by a valid object name.");
      Advance();
      return false;
    case T::kName:
    case T::kThis:
    case T::kParent:
      Advance();
      return true;
    case T::kLParen: {
      Level level(*this);
      Advance();
      DryLogical();
      DryExpect(T::kRParen, u"Mismatched parenthesis.");
      Advance();
      return false;
    }
    case T::kLBrace: {
      Level level(*this);
      // The first Advance passes the "{" and later ones the comma, so an element must follow each;
      // a "}" there raises as an unknown token.
      do {
        Advance();
        if (Type() == T::kLabel) Advance();
        DryLogical();
      } while (Type() == T::kComma);
      DryExpect(T::kRBrace, u"Arrays elements must be separated with commas and end with curly braces.");
      Advance();
      return false;
    }
    default: {
      Text message;
      message.Format(W(u"I don't know what to do with this token! - %s"), Cur().text.Chars());
      DryRaise(message);
    }
  }
}

// Calls, indexes and members; true when an assignment ended the primary.
bool Compiler::DryReadPostfixes(bool* lvalue) {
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
        *lvalue = false;
        continue;
      }
      // An index leaves lvalue as it was: a[1] can be assigned to because a can, while f()[1]
      // cannot.
      case T::kLBracket:
        Advance();
        DryLogical();
        DryExpect(T::kRBracket, u"Unmatched open bracket in array index.");
        Advance();
        continue;
      case T::kDot:
        Advance();
        Advance();
        *lvalue = true;
        continue;
      // The right side is read from the logical level down, so "a = b = 3" nests to the right. As
      // the assignment belongs to the primary, "1 + a = 3" assigns to a.
      case T::kAssign:
        Advance();
        if (!*lvalue) DryRaise(u"lValue required for assignment.");
        DryLogical();
        return true;
      default:
        if (!script_run::IsOperatorAssignment(Type())) return false;
        Advance();
        if (!*lvalue) DryRaise(u"lValue required for += operation");
        DryLogical();
        return true;
    }
  }
}

}  // namespace script_compile
