// The compiler of the compiled form (ScriptProgram.h): a reading of the
// tokens that follows the walk (ScriptWalk.cpp) function by function, and
// writes down what the walk would do instead of doing it. Its files: the
// live reading (ScriptCompiler.cpp), the dry reading (ScriptDryReading.cpp)
// and the quick code made of the code (ScriptQuickCode.cpp).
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
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "zml/script/ScriptProgram.h"
#include "zml/script/ScriptRunSupport.h"
#include "zml/script/ScriptTokenizer.h"

namespace script_compile {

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
  void DryReading(const std::function<void()>& read);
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
  bool DryReadPrimary();
  bool DryReadPostfixes(bool* lvalue);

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

// The quick code of a program: its code with the pairs of instructions that
// run as one fused (ScriptQuickCode.cpp).
void MakeQuickCode(ScriptProgram& program);

}  // namespace script_compile
