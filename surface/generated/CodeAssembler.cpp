/*
 * Builds one x86-64 routine in a growing buffer. Machine code goes in through Prologue, Emit and
 * Epilogue, while Label and Jump record positions by scope and name, a jump leaving only filler
 * bytes. Epilogue, called once the used registers are known, makes room for their saves behind the
 * prologue. Finish then pads loop heads, shortens jumps, writes the displacements and hands the
 * buffer over. A failure sets m_failed, after which the buffer no longer grows and Finish returns
 * null.
 */
#include "surface/generated/CodeAssembler.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/DebugSink.h"

namespace {

struct Condition {
  const char* name;
  int opcode;
};

// Every name of a condition with the opcode of its short jump; the near form is 0x0F, opcode + 0x10
// (0xE9 for the unconditional 0xEB).
constexpr Condition kConditions[] = {
    {"o", 0x70},  {"no", 0x71}, {"c", 0x72},  {"b", 0x72},  {"nae", 0x72}, {"nc", 0x73},  {"ae", 0x73}, {"nb", 0x73},
    {"e", 0x74},  {"z", 0x74},  {"ne", 0x75}, {"nz", 0x75}, {"be", 0x76},  {"na", 0x76},  {"a", 0x77},  {"nbe", 0x77},
    {"s", 0x78},  {"ns", 0x79}, {"p", 0x7A},  {"pe", 0x7A}, {"np", 0x7B},  {"po", 0x7B},  {"l", 0x7C},  {"nge", 0x7C},
    {"nl", 0x7D}, {"ge", 0x7D}, {"ng", 0x7E}, {"le", 0x7E}, {"g", 0x7F},   {"nle", 0x7F}, {"mp", 0xEB}, {"", 0xEB},
};
constexpr int kUnconditional = 0xEB;
constexpr uint8_t kNop = 0x90;

// ModRM of mov [rsp + disp8], reg (and of the load back): the register in bits 3-5, base rsp via SIB.
constexpr uint8_t kSaveModRm[6] = {0x44, 0x5C, 0x4C, 0x54, 0x74, 0x7C};
constexpr uint8_t kRexW = 0x48;

bool SameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Shared by all assemblers. Relaxed order is enough because the pointer is only compared, never
// followed.
std::atomic<const uint8_t*> g_withheld{nullptr};

// A generator's fault in the routine `name`: a line to the debug sink (every build) and a stop of
// a debug build.
void GeneratorFault(const char* name, const char* what, const char* which) {
  char line[160];
  std::snprintf(line, sizeof line, "pixel routine %s: %s %s", name ? name : "?", what, which ? which : "");
  platform::DebugLine(line);
  // The negated string is always false, so this stops wherever asserts are compiled in; elsewhere
  // the callers' m_failed ends the routine.
  assert(!"a pixel routine's generator jumps to no label or by no condition");
}

bool FitsByte(int64_t v) { return v >= -128 && v <= 127; }

void PutInt32(uint8_t* at, int64_t v) {
  const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(v));
  std::memcpy(at, &u, 4);
}

}  // namespace

CodeAssembler::~CodeAssembler() { std::free(m_code); }

// The first name wins. Only the pointer is kept, so the string must outlive the assembler's use of
// it.
void CodeAssembler::SetName(const char* name) {
  if (!m_name) m_name = name;
}

int CodeAssembler::ShortOpcode(const char* condition) {
  if (!condition) condition = "";
  for (const Condition& c : kConditions)
    if (SameName(c.name, condition)) return c.opcode;
  return -1;
}

// Ensures room for `more` bytes, rounding the capacity up to a multiple of 1024: 1000 used and 100
// more give 2048. May move the buffer, so pointers into m_code don't survive it.
bool CodeAssembler::Reserve(size_t more) {
  if (m_failed) return false;
  if (m_length + more <= m_capacity) return true;
  const size_t capacity = (m_length + more + 1023) & ~size_t{1023};
  // Kept apart from m_code because a failed realloc leaves the old block allocated, and the
  // destructor still has to free it.
  uint8_t* grown = static_cast<uint8_t*>(std::realloc(m_code, capacity));
  if (!grown) {
    m_failed = true;
    return false;
  }
  m_code = grown;
  m_capacity = capacity;
  return true;
}

void CodeAssembler::Append(const uint8_t* bytes, size_t count) {
  if (count == 0 || !Reserve(count)) return;
  std::memcpy(m_code + m_length, bytes, count);
  m_length += count;
}

// Opens a gap whose bytes the caller must fill. Labels and jumps at `at` or later move with the
// code, even a label at the very end.
void CodeAssembler::Insert(size_t at, size_t count) {
  if (!Reserve(count)) return;
  m_length += count;
  MoveCode(at + count, at, m_length - count - at);
}

void CodeAssembler::Prologue(uint32_t frameSize) {
  // push rbp; mov rbp, rsp; sub rsp, imm32
  const uint8_t bytes[] = {0x55, kRexW, 0x89, 0xE5, kRexW, 0x81, 0xEC};
  Append(bytes, sizeof bytes);
  // Epilogue overwrites this immediate once it knows how many registers are saved.
  m_framePosition = m_length;
  m_frameSize = frameSize;
  uint8_t imm[4];
  PutInt32(imm, frameSize);
  Append(imm, 4);
}

void CodeAssembler::WithholdFragment(const uint8_t* begin) { g_withheld.store(begin, std::memory_order_relaxed); }

size_t CodeAssembler::Emit(const uint8_t* start, const uint8_t* end) {
  const size_t count = static_cast<size_t>(end - start);
  if (start == g_withheld.load(std::memory_order_relaxed)) m_failed = true;
  Append(start, count);
  return count;
}

void CodeAssembler::Label(uint32_t scope, const char* name) {
  m_labels.push_back(AsmLabel{scope, name, m_length, false});
}

// The first match wins. A missing label also gives 0, so only `index` tells it from a label at the
// start.
size_t CodeAssembler::FindLabel(uint32_t scope, const char* name, int* index) const {
  for (size_t i = 0; i < m_labels.size(); ++i) {
    if (m_labels[i].scope == scope && SameName(m_labels[i].name, name)) {
      if (index) *index = static_cast<int>(i);
      return m_labels[i].position;
    }
  }
  if (index) *index = -1;
  return 0;
}

void CodeAssembler::Jump(uint32_t scope, const char* label, const char* condition) {
  const int opcode = ShortOpcode(condition);
  if (opcode < 0) {
    GeneratorFault(m_name, "jumps by the unknown condition", condition);
    m_failed = true;
    return;
  }
  int index = -1;
  // A label already defined is the head of a loop: Finish aligns it.
  if (FindLabel(scope, label, &index) > 0) m_labels[static_cast<size_t>(index)].align = true;
  // Room for the near form: opcode and 32-bit displacement, with a 0x0F prefix byte when
  // conditional. The target may still be unknown or move, so Finish fills it in.
  const size_t length = opcode == kUnconditional ? 5 : 6;
  m_jumps.push_back(AsmJump{scope, label, opcode, m_length, length, false});
  const uint8_t nops[6] = {kNop, kNop, kNop, kNop, kNop, kNop};
  Append(nops, length);
}

void CodeAssembler::MoveCode(size_t destination, size_t source, size_t count) {
  if (m_failed) return;
  std::memmove(m_code + destination, m_code + source, count);
  const size_t low = std::min(source, destination), high = std::max(source, destination) + count;
  const auto shift = [&](size_t& position) {
    if (position >= low && position < high) position = position + destination - source;
  };
  for (AsmLabel& l : m_labels) shift(l.position);
  for (AsmJump& j : m_jumps) shift(j.position);
}

void CodeAssembler::Epilogue() {
  int saved = 0;
  for (int r = 0; r < 6; ++r) saved += (m_registers >> r) & 1;
  // With a frame size of 32 and three registers, the saves lie at 32, 40 and 48 and the whole
  // frame is 56.
  const uint32_t frame = m_frameSize + 8u * static_cast<uint32_t>(saved);
  // The last save's displacement is frame size + 8 (saved - 1): one signed byte.
  assert(saved == 0 || m_frameSize + 8u * static_cast<uint32_t>(saved - 1) <= 127);
  if (saved > 0 && m_frameSize + 8u * static_cast<uint32_t>(saved - 1) > 127) {
    m_failed = true;
    return;
  }
  const size_t saves = m_framePosition + 4;
  Insert(saves, 5u * static_cast<size_t>(saved));
  if (m_failed) return;
  uint32_t displacement = m_frameSize;
  size_t at = saves;
  for (int r = 0; r < 6; ++r) {
    // Bit r selects kSaveModRm[r]; bit 1 gives 0x5C, whose bits 3-5 are 3, rbx.
    if (!((m_registers >> r) & 1)) continue;
    const uint8_t store[5] = {kRexW, 0x89, kSaveModRm[r], 0x24, static_cast<uint8_t>(displacement)};
    // The address is formed anew each turn, since appending the load may have moved the buffer.
    std::memcpy(m_code + at, store, 5);
    at += 5;
    const uint8_t load[5] = {kRexW, 0x8B, kSaveModRm[r], 0x24, static_cast<uint8_t>(displacement)};
    Append(load, 5);
    displacement += 8;
  }
  // add rsp, imm32; pop rbp; ret
  uint8_t tail[9] = {kRexW, 0x81, 0xC4, 0, 0, 0, 0, 0x5D, 0xC3};
  PutInt32(tail + 3, frame);
  Append(tail, sizeof tail);
  if (m_failed) return;
  PutInt32(m_code + m_framePosition, frame);
}

void CodeAssembler::AlignLoopHeads() {
  // Ascending order matters: padding one head moves those behind it, never one already handled.
  // Jumps find labels by name, so sorting is harmless to them.
  std::stable_sort(m_labels.begin(), m_labels.end(),
                   [](const AsmLabel& a, const AsmLabel& b) { return a.position < b.position; });
  for (size_t i = 0; i < m_labels.size() && !m_failed; ++i) {
    if (!m_labels[i].align) continue;
    // A head at 10 gets 2 bytes; the outer % 4 turns 4 into 0 for one already on a multiple.
    const size_t at = m_labels[i].position, pad = (4 - at % 4) % 4;
    if (pad == 0) continue;
    Insert(at, pad);
    if (!m_failed) std::memset(m_code + at, kNop, pad);
  }
}

bool CodeAssembler::ShortenPass() {
  bool changed = false;
  for (AsmJump& j : m_jumps) {
    if (j.shortened || m_failed) continue;
    const size_t target = FindLabel(j.scope, j.label);
    // Measured with the long form still in place, so a forward distance can only shrink
    // afterwards. Removing bytes never lengthens a jump, hence one shortened stays in reach.
    if (!FitsByte(static_cast<int64_t>(target) - static_cast<int64_t>(j.position) - 2)) continue;
    const size_t p = j.position, removed = j.length - 2, end = m_length;
    MoveCode(p + 2, p + j.length, end - (p + j.length));
    // A label at the very end (the routine's last exit) lies past the moved bytes but moves too.
    for (AsmLabel& l : m_labels)
      if (l.position == end) l.position -= removed;
    m_length -= removed;
    j.length = 2;
    j.shortened = true;
    changed = true;
  }
  return changed;
}

// Must choose the form whose length ShortenPass left. A conditional "e" at 10 to 300 becomes 0x0F
// 0x84 with 300 - 10 - 6 = 284.
void CodeAssembler::Encode(const AsmJump& j, size_t target) {
  uint8_t* at = m_code + j.position;
  const int64_t t = static_cast<int64_t>(target), p = static_cast<int64_t>(j.position);
  if (FitsByte(t - p - 2)) {
    at[0] = static_cast<uint8_t>(j.opcode);
    at[1] = static_cast<uint8_t>(static_cast<int8_t>(t - p - 2));
  } else if (j.opcode == kUnconditional) {
    at[0] = 0xE9;
    PutInt32(at + 1, t - p - 5);
  } else {
    at[0] = 0x0F;
    at[1] = static_cast<uint8_t>(j.opcode + 0x10);
    PutInt32(at + 2, t - p - 6);
  }
}

uint8_t* CodeAssembler::Finish() {
  for (const AsmJump& j : m_jumps) {
    int index = -1;
    FindLabel(j.scope, j.label, &index);
    if (index < 0) {  // a jump to nowhere: no routine
      GeneratorFault(m_name, "jumps to the undefined label", j.label);
      m_failed = true;
    }
  }
  if (m_failed) return nullptr;
  // Padding precedes shortening because inserted bytes could push a two-byte jump's target out of
  // reach. The passes repeat since one shortening can bring another target near enough.
  AlignLoopHeads();
  while (ShortenPass()) {
  }
  if (m_failed) return nullptr;
  for (const AsmJump& j : m_jumps) Encode(j, FindLabel(j.scope, j.label));
  // Ownership passes to the caller, who releases the block with std::free; the destructor then
  // frees null.
  uint8_t* code = m_code;
  m_code = nullptr;
  m_capacity = 0;
  return code;
}
