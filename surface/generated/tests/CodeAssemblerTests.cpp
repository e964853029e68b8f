// The routine assembler's bytes: the frame with no and with every saved register, the jump
// encodings and their shortening, loop-head alignment, scopes, and the condition names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "surface/generated/CodeAssembler.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Finished {
  Bytes bytes;
  bool ok;
};

Finished FinishOf(CodeAssembler& a) {
  std::unique_ptr<uint8_t, decltype(&std::free)> code(a.Finish(), &std::free);
  if (!code) return {{}, false};
  return {Bytes(code.get(), code.get() + a.Length()), true};
}

void Fill(CodeAssembler& a, size_t count, uint8_t value = 0xCC) {
  const Bytes filler(count, value);
  a.Emit(filler.data(), filler.data() + filler.size());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(CodeAssembler, FrameWithoutSavedRegisters) {
  CodeAssembler a;
  a.Prologue(64);
  const uint8_t body[] = {0x0F, 0x57, 0xC0};  // xorps xmm0, xmm0
  a.Emit(body, body + 3);
  a.Epilogue();
  const Finished f = FinishOf(a);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(Concat({{0x55, 0x48, 0x89, 0xE5, 0x48, 0x81, 0xEC, 0x40, 0, 0, 0},
                    {0x0F, 0x57, 0xC0},
                    {0x48, 0x81, 0xC4, 0x40, 0, 0, 0, 0x5D, 0xC3}}),
            f.bytes);
}

// Every register of the mask is stored above the frame after the prologue and loaded back at the
// end, in the order rax, rbx, rcx, rdx, rsi, rdi; the code between moves with its labels.
TEST(CodeAssembler, FrameWithSixSavedRegisters) {
  CodeAssembler a;
  a.Prologue(64);
  a.UseRegisters(kRegRax | kRegRbx | kRegRcx);
  const uint32_t scope = a.NewScope();
  a.Label(scope, "Top");
  const uint8_t body[] = {0xFF, 0xC8};  // dec eax
  a.Emit(body, body + 2);
  a.UseRegisters(kRegRdx | kRegRsi | kRegRdi);
  a.Jump(scope, "Top", "nz");
  a.Epilogue();
  EXPECT_EQ(11u + 30u, a.FindLabel(scope, "Top"));
  const Finished f = FinishOf(a);
  ASSERT_TRUE(f.ok);
  const Bytes expected = Concat({
      {0x55, 0x48, 0x89, 0xE5, 0x48, 0x81, 0xEC, 0x70, 0, 0, 0},
      {0x48, 0x89, 0x44, 0x24, 0x40, 0x48, 0x89, 0x5C, 0x24, 0x48, 0x48, 0x89, 0x4C, 0x24, 0x50},
      {0x48, 0x89, 0x54, 0x24, 0x58, 0x48, 0x89, 0x74, 0x24, 0x60, 0x48, 0x89, 0x7C, 0x24, 0x68},
      {0x90, 0x90, 0x90},  // the loop head at 41 aligned to 44
      {0xFF, 0xC8, 0x75, 0xFC},
      {0x48, 0x8B, 0x44, 0x24, 0x40, 0x48, 0x8B, 0x5C, 0x24, 0x48, 0x48, 0x8B, 0x4C, 0x24, 0x50},
      {0x48, 0x8B, 0x54, 0x24, 0x58, 0x48, 0x8B, 0x74, 0x24, 0x60, 0x48, 0x8B, 0x7C, 0x24, 0x68},
      {0x48, 0x81, 0xC4, 0x70, 0, 0, 0, 0x5D, 0xC3},
  });
  EXPECT_EQ(expected, f.bytes);
}

TEST(CodeAssemblerDeathTest, SaveDisplacementBeyondAByteIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CodeAssembler a;
  a.Prologue(100);
  a.UseRegisters(kRegRax | kRegRbx | kRegRcx | kRegRdx | kRegRsi | kRegRdi);
#ifdef NDEBUG
  a.Epilogue();
  EXPECT_EQ(nullptr, a.Finish());
#else
  EXPECT_DEATH(a.Epilogue(), "127");
#endif
}

// Short forms where the target lies within a signed byte of the jump's end, near forms beyond.
TEST(CodeAssembler, ShortAndNearJumps) {
  struct Case {
    const char* condition;
    bool backward;
    size_t distance;  // filler bytes between the jump and its label
    Bytes jump;
  };
  const Case cases[] = {
      {"nz", true, 100, {0x75, static_cast<uint8_t>(-102)}},
      {"mp", true, 120, {0xEB, static_cast<uint8_t>(-122)}},
      {"e", false, 123, {0x74, 123}},  // the placeholder's six bytes count until it is shortened
      {"e", false, 124, {0x0F, 0x84, 124, 0, 0, 0}},
      {"e", false, 200, {0x0F, 0x84, 200, 0, 0, 0}},
      {"", false, 200, {0xE9, 200, 0, 0, 0}},
      {"ge", true, 200, {0x0F, 0x8D, 0x32, 0xFF, 0xFF, 0xFF}},  // -(200 + 6)
      {"mp", true, 200, {0xE9, 0x33, 0xFF, 0xFF, 0xFF}},        // -(200 + 5)
  };
  for (const Case& c : cases) {
    CodeAssembler a;
    const uint32_t s = a.NewScope();
    if (c.backward) {
      a.Label(s, "L");
      Fill(a, c.distance);
      a.Jump(s, "L", c.condition);
    } else {
      a.Jump(s, "L", c.condition);
      Fill(a, c.distance);
      a.Label(s, "L");
    }
    const Finished f = FinishOf(a);
    ASSERT_TRUE(f.ok);
    const Bytes jump(f.bytes.begin() + (c.backward ? c.distance : 0),
                     f.bytes.begin() + (c.backward ? c.distance : 0) + c.jump.size());
    EXPECT_EQ(c.jump, jump) << c.condition << " " << c.distance << (c.backward ? " back" : " forward");
    EXPECT_EQ(c.distance + c.jump.size(), f.bytes.size());
  }
}

// A is 128 bytes short of its label until B, which lies between them, is shortened: a second pass
// shortens A too.
TEST(CodeAssembler, AJumpBecomesShortAfterAnotherWasShortened) {
  CodeAssembler a;
  const uint32_t s = a.NewScope();
  a.Jump(s, "X", "e");   // 0..6
  Fill(a, 118);          // 6..124
  a.Jump(s, "Y", "ne");  // 124..130
  a.Label(s, "X");       // 130: 130 - 0 - 2 = 128 before B shrinks
  Fill(a, 10);
  a.Label(s, "Y");
  Fill(a, 1);
  const Finished f = FinishOf(a);
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(2u + 118u + 2u + 10u + 1u, f.bytes.size());
  EXPECT_EQ(0x74, f.bytes[0]);
  EXPECT_EQ(120, f.bytes[1]);  // X at 122
  EXPECT_EQ(0x75, f.bytes[120]);
  EXPECT_EQ(10, f.bytes[121]);
}

// A loop head is padded with NOPs to a multiple of 4; a label only jumped to forwards is not.
TEST(CodeAssembler, LoopHeadsAreAligned) {
  CodeAssembler a;
  const uint32_t s = a.NewScope();
  Fill(a, 3, 0x11);
  a.Label(s, "Top");
  Fill(a, 1, 0x22);
  a.Jump(s, "Top", "NZ");
  a.Jump(s, "End", "mp");
  Fill(a, 1, 0x33);
  a.Label(s, "End");
  const Finished f = FinishOf(a);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ((Bytes{0x11, 0x11, 0x11, 0x90, 0x22, 0x75, 0xFD, 0xEB, 0x01, 0x33}), f.bytes);
  EXPECT_EQ(4u, a.FindLabel(s, "Top"));
  EXPECT_EQ(10u, a.FindLabel(s, "End"));
}

// Two generators nested in one routine both use "NoMorePixels", each reaching its own.
TEST(CodeAssembler, ScopesKeepLabelsOfNestedGeneratorsApart) {
  CodeAssembler a;
  const uint32_t outer = a.NewScope(), inner = a.NewScope();
  EXPECT_EQ(1u, outer);
  EXPECT_EQ(2u, inner);
  a.Jump(inner, "NoMorePixels", "z");  // 0
  Fill(a, 4);
  a.Label(inner, "NoMorePixels");      // 10 -> 6
  a.Jump(outer, "nomorepixels", "z");  // names compare without regard to case
  Fill(a, 8);
  a.Label(outer, "NoMorePixels");
  const Finished f = FinishOf(a);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ((Bytes{0x74, 4, 0xCC, 0xCC, 0xCC, 0xCC, 0x74, 8}), Bytes(f.bytes.begin(), f.bytes.begin() + 8));
}

TEST(CodeAssembler, ConditionNamesAliasesAndCase) {
  struct Case {
    const char* names;  // space separated
    int opcode;
  };
  const Case cases[] = {{"o O", 0x70},         {"no NO", 0x71},       {"c b nae NAE C", 0x72}, {"nc ae nb Nb", 0x73},
                        {"e z E Z", 0x74},     {"ne nz NZ nE", 0x75}, {"be na BE", 0x76},      {"a nbe NBE A", 0x77},
                        {"s S", 0x78},         {"ns NS", 0x79},       {"p pe PE", 0x7A},       {"np po PO", 0x7B},
                        {"l nge L NGE", 0x7C}, {"nl ge GE", 0x7D},    {"ng le LE Le", 0x7E},   {"g nle G", 0x7F},
                        {"mp MP Mp", 0xEB}};
  for (const Case& c : cases) {
    std::string names = c.names;
    size_t from = 0;
    while (from < names.size()) {
      const size_t to = std::min(names.find(' ', from), names.size());
      const std::string name = names.substr(from, to - from);
      EXPECT_EQ(c.opcode, CodeAssembler::ShortOpcode(name.c_str())) << name;
      CodeAssembler a;  // and the near form of the same name
      const uint32_t s = a.NewScope();
      a.Jump(s, "Far", name.c_str());
      Fill(a, 300);
      a.Label(s, "Far");
      const Finished f = FinishOf(a);
      ASSERT_TRUE(f.ok) << name;
      if (c.opcode == 0xEB) {
        EXPECT_EQ(0xE9, f.bytes[0]) << name;
      } else {
        EXPECT_EQ((Bytes{0x0F, static_cast<uint8_t>(c.opcode + 0x10)}), Bytes(f.bytes.begin(), f.bytes.begin() + 2))
            << name;
      }
      from = to + 1;
    }
  }
  EXPECT_EQ(0xEB, CodeAssembler::ShortOpcode(""));
  EXPECT_EQ(-1, CodeAssembler::ShortOpcode("always"));
}

// A generator's fault (an unknown condition, a label never defined) stops a debug build at once;
// a release build answers no routine. Either way the routine never runs.
TEST(CodeAssemblerDeathTest, AJumpToNowhereOrByNoConditionIsAFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto unknown = [] {
    CodeAssembler a;
    const uint32_t s = a.NewScope();
    a.Label(s, "L");
    a.Jump(s, "L", "sometimes");
    return a.Finish();
  };
  const auto missing = [] {
    CodeAssembler a;
    a.Jump(a.NewScope(), "Nowhere", "e");
    return a.Finish();
  };
#ifdef NDEBUG
  EXPECT_EQ(nullptr, unknown());
  EXPECT_EQ(nullptr, missing());
#else
  EXPECT_DEATH(unknown(), "no label or by no condition");
  EXPECT_DEATH(missing(), "no label or by no condition");
#endif
}

// A withheld fragment makes every routine that emits it fail to build; the others still build.
TEST(CodeAssembler, AWithheldFragmentFailsTheRoutinesThatEmitIt) {
  static const uint8_t kNops[2] = {0x90, 0x90}, kRet[1] = {0xC3};
  CodeAssembler::WithholdFragment(kNops);
  CodeAssembler with, without;
  with.Emit(kRet, kRet + 1);
  with.Emit(kNops, kNops + 2);
  without.Emit(kRet, kRet + 1);
  CodeAssembler::WithholdFragment(nullptr);
  EXPECT_EQ(nullptr, with.Finish());
  const Finished f = FinishOf(without);
  EXPECT_EQ(std::vector<uint8_t>{0xC3}, f.bytes);
}

}  // namespace
