// CodeAssembler: stitches a pixel routine together from finished pieces of x86-64 machine code
// (fragments), with labels and jumps by name between them. It knows only the frame, the register
// saves, the jumps and the NOP; every other instruction arrives as raw bytes.
//
// A routine is built as: SetName, Prologue(frame), fragments (Emit), labels and jumps (Label, Jump,
// also from nested generators that take their own NewScope), Epilogue, Finish. Finish aligns the
// heads of loops (labels a jump reaches backwards) to 4 bytes, shortens every jump whose target lies
// within a signed byte (repeated until a pass changes nothing, since one shortening can bring
// another jump within reach) and writes the final encodings (rel8 2 bytes; rel32 5 bytes for the
// unconditional jump, 6 for a conditional one).
//
// The frame: push rbp; mov rbp, rsp; sub rsp, frame. The registers of the mask (bit 0 rax, 1 rbx,
// 2 rcx, 3 rdx, 4 rsi, 5 rdi) are stored at [rsp + frame + 8k] just after it and loaded back before
// add rsp; pop rbp; ret. The displacement is one signed byte: frame + 8 x 6 must stay within it.
//
// Ownership: Finish hands over the code buffer (free it with free); the assembler keeps nothing.
// Failures make Finish answer null, so the caller falls back to the portable kernel: no memory, or
// a fragment withheld for a test. A jump to a label the routine never defines and an unknown
// condition name are faults of the generator, not of the pair: they stop a debug build (assert)
// and go to the debug sink before Finish answers null, so a test never passes over them.
//
// Threading: one assembler per generation, on the generating thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum AsmRegister : uint32_t {
  kRegRax = 1 << 0,
  kRegRbx = 1 << 1,
  kRegRcx = 1 << 2,
  kRegRdx = 1 << 3,
  kRegRsi = 1 << 4,
  kRegRdi = 1 << 5,
};

class CodeAssembler {
 public:
  CodeAssembler() = default;
  ~CodeAssembler();
  CodeAssembler(const CodeAssembler&) = delete;
  CodeAssembler& operator=(const CodeAssembler&) = delete;

  void SetName(const char* name);
  const char* Name() const { return m_name; }
  uint32_t NewScope() { return ++m_scope; }

  void Prologue(uint32_t frameSize);
  size_t Emit(const uint8_t* start, const uint8_t* end);
  void UseRegisters(uint32_t bits) { m_registers |= bits; }
  uint32_t Registers() const { return m_registers; }
  void Label(uint32_t scope, const char* name);
  void Jump(uint32_t scope, const char* label, const char* condition);
  void Epilogue();
  // The finished routine, or null after a failure; the caller frees it.
  uint8_t* Finish();
  size_t Length() const { return m_length; }
  const uint8_t* Code() const { return m_code; }

  void MoveCode(size_t destination, size_t source, size_t count);
  // The label's position (0 when there is none) and its index (-1 when none).
  size_t FindLabel(uint32_t scope, const char* name, int* index = nullptr) const;

  // The short opcode (0x70-0x7F, 0xEB unconditional) of a condition name, any case; -1 for a name
  // the table does not have.
  static int ShortOpcode(const char* condition);

  // For tests: every routine that emits the fragment starting at begin fails to build, as if the
  // pair had no fragments (null withholds none). Any thread; routines already built stay.
  static void WithholdFragment(const uint8_t* begin);

 private:
  struct AsmLabel {
    uint32_t scope;
    const char* name;
    size_t position;
    bool align;
  };
  struct AsmJump {
    uint32_t scope;
    const char* label;
    int opcode;  // short form
    size_t position;
    size_t length;  // of the placeholder: 5, 6, or 2 once shortened
    bool shortened;
  };

  bool Reserve(size_t more);
  void Append(const uint8_t* bytes, size_t count);
  void Insert(size_t at, size_t count);
  void AlignLoopHeads();
  bool ShortenPass();
  void Encode(const AsmJump& jump, size_t target);

  const char* m_name = nullptr;
  uint8_t* m_code = nullptr;
  size_t m_length = 0;
  size_t m_capacity = 0;
  uint32_t m_registers = 0;
  uint32_t m_scope = 0;
  size_t m_framePosition = 0;
  uint32_t m_frameSize = 0;
  bool m_failed = false;
  std::vector<AsmLabel> m_labels;
  std::vector<AsmJump> m_jumps;
};
