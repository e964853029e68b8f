// The generated span routines against the portable kernel: random flag-word pairs, every span
// length the loops treat apart, aligned and unaligned destinations, 32-bit and 8-bit, with and
// without a mask; and the memory map while routines run.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "surface/ProcessorMode.h"
#include "surface/generated/BlendOpFragments.h"
#include "surface/generated/CodeAssembler.h"
#include "surface/generated/GeneratedSpans.h"
#include "surface/generated/PixelGenerators.h"
#include "surface/generated/tests/RoutineTestSupport.h"
#include "surface/kernels/BlendKernels.h"
#include "surface/kernels/SpanKernels.h"
#include "surface/tests/SurfaceTestSupport.h"

using namespace blend;
using pixeltest::Pair;
using pixeltest::RandomByte;
using pixeltest::RandomPair;

namespace {

constexpr int kLongest = 67;
constexpr int kLengths[] = {1, 3, 4, 5, 16, 17, 45, 67};
struct Inputs {
  uint32_t source[kLongest];
  uint8_t source8[kLongest];
  uint32_t table[256];
  uint8_t mask[kLongest * 4];
  uint8_t dest[kLongest * 4 + 64];
};

// The inputs of spans (Inputs) or of rectangles (RectInputs).
template <class In>
void FillInputs(std::mt19937& rng, In* in) {
  for (uint32_t& s : in->source) s = (rng() & 0x00FFFFFF) | (uint32_t{RandomByte(rng)} << 24);
  for (uint8_t& s : in->source8) s = RandomByte(rng);
  for (uint32_t& t : in->table) t = rng();
  for (uint8_t& m : in->mask) m = RandomByte(rng);
  for (uint8_t& d : in->dest) d = static_cast<uint8_t>(rng());
}

uint64_t Fnv(uint64_t h, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

struct Totals {
  uint64_t runs = 0, generated = 0, checksum = 0xCBF29CE484222325ull;
  uint64_t fellBack = 0;  // pairs with the fragments of a routine that drew without one
  int failures = 0;
};

// The routine of a pair, a pair that has the fragments of one and got none counted as fallen back.
RoutineUse RoutineOf(const Pair& p, Totals* totals) {
  RoutineUse routine = SpanRoutineFor(RoutineKind::kBlitPixelsDrawing, p.pf, p.af, p.opacity, p.maskStep);
  if (!routine && HasSpanRoutine(p.pf, p.af, p.opacity, p.maskStep)) ++totals->fellBack;
  return routine;
}

// Every pair with the fragments of a routine ran it, and most pairs have them.
void ExpectEveryRoutineRan(const Totals& totals) {
  EXPECT_EQ(0u, totals.fellBack) << totals.fellBack << " pairs with fragments fell back to the portable kernel";
  EXPECT_GT(totals.generated * 4, totals.runs * 3) << totals.generated << " of " << totals.runs;
}

// One pair in one form: every length, aligned and one of the three misalignments (by the round: a
// 32-bit span starts 4, 8 or 12 bytes past a 16-byte boundary, an 8-bit one 3, 6 or 9); the whole
// destination buffer (with the bytes around the span) must come out the same.
void CheckForm(uint32_t round, const Pair& p, const Inputs& in, Totals* totals) {
  KernelState base{};
  SetupKernelConstants(p.pf, p.af, p.opacity, &base.constants);
  base.dissolve = round * 977u;
  const bool dest8 = (p.af & kDestination8) != 0, masked = (p.af & kMaskPlane) != 0;
  RoutineUse routine = RoutineOf(p, totals);
  const uint8_t* mask = masked ? in.mask : nullptr;
  for (int count : kLengths) {
    for (const uint32_t misalign : {0u, 1 + round % 3}) {
      const size_t offset = 16 + misalign * (dest8 ? 3 : 4);
      // The span and 16 bytes on either side of it.
      const size_t window = static_cast<size_t>(count) * (dest8 ? 1 : 4) + offset + 16;
      alignas(16) uint8_t portable[sizeof in.dest], generated[sizeof in.dest];
      std::memcpy(portable, in.dest, window);
      std::memcpy(generated, in.dest, window);
      KernelState s1 = base, s2 = base;
      BlendSpan(p.pf, p.af, portable + offset, in.source, p.opacity, mask, p.maskStep, &s1, in.table, in.source8,
                count);
      if (routine) {
        RunSpanRoutine(routine, p.pf, p.af, generated + offset, in.source, p.opacity, mask, p.maskStep, &s2, in.table,
                       in.source8, count);
        ++totals->generated;
      } else {
        DrawSpan(RoutineKind::kBlitPixelsDrawing, p.pf, p.af, generated + offset, in.source, p.opacity, mask,
                 p.maskStep, &s2, in.table, in.source8, count);
      }
      ++totals->runs;
      totals->checksum = Fnv(totals->checksum, portable + offset, window - offset - 16);
      const bool same = std::memcmp(portable, generated, window) == 0 && s1.dissolve == s2.dissolve;
      if (!same && totals->failures++ < 10) {
        size_t at = 0;
        while (at + 1 < window && portable[at] == generated[at]) ++at;
        ADD_FAILURE() << "round " << round << std::hex << " pf 0x" << p.pf << " af 0x" << p.af << std::dec
                      << " opacity " << p.opacity << " step " << p.maskStep << " count " << count << " misaligned "
                      << misalign << ": first difference at byte " << static_cast<long>(at) - static_cast<long>(offset)
                      << " portable " << int{portable[at]} << " generated " << int{generated[at]} << " dissolve "
                      << s1.dissolve << "/" << s2.dissolve;
      }
    }
  }
}

// The four forms of a pair (form 0 to 3): 32-bit and 8-bit destinations, with and without a mask.
Pair FormOf(const Pair& p, int form) {
  Pair f = p;
  f.af &= ~(kDestination8 | kMaskPlane | kMaskByteStep);
  if (form & 1) f.af |= kDestination8;
  if (form & 2) f.af |= kMaskPlane | (p.maskStep == 1 ? kMaskByteStep : 0);
  return f;
}

void CheckForms(uint32_t round, const Pair& p, const Inputs& in, Totals* totals) {
  for (int form = 0; form < 4; ++form) CheckForm(round, FormOf(p, form), in, totals);
}

// After every round of a test: its checksum of the portable outputs against the constant that
// shows a change of the kernels or of the rounds.
void ExpectChecksum(const char* what, uint64_t expected, const Totals& totals) {
  EXPECT_EQ(expected, totals.checksum);
  std::printf("%s %llu, generated %llu, checksum of the portable outputs %016llx\n", what,
              static_cast<unsigned long long>(totals.runs), static_cast<unsigned long long>(totals.generated),
              static_cast<unsigned long long>(totals.checksum));
}

// The rounds a test runs: all of them, or the one ZB2_PIXEL_ROUND names.
void RoundRange(uint32_t rounds, uint32_t* first, uint32_t* last) {
  *first = 0;
  *last = rounds;
  if (const char* only = std::getenv("ZB2_PIXEL_ROUND")) {
    *first = static_cast<uint32_t>(std::strtoul(only, nullptr, 10));
    *last = *first + 1;
  }
}

// The rounds of a differential test, each from its own seed (round + seed): its pair and its
// inputs (In) drawn, then body(round, rng, pair, inputs, totals), until ten failures. *all tells
// whether every round ran (and the checksum means anything).
template <class In, class Body>
Totals RunRounds(uint32_t rounds, uint32_t seed, bool* all, Body body) {
  uint32_t first, last;
  RoundRange(rounds, &first, &last);
  Totals totals;
  In in;
  for (uint32_t round = first; round < last && totals.failures < 10; ++round) {
    std::mt19937 rng(round + seed);
    Pair p = RandomPair(rng);
    FillInputs(rng, &in);
    body(round, rng, p, in, &totals);
  }
  *all = last - first == rounds;
  return totals;
}

class GeneratedSpans : public ::testing::Test {
 protected:
  void SetUp() override { CreateDrawingRoutineCaches(); }
};

// Every round draws its own pair and inputs from its own seed: ZB2_PIXEL_ROUND=<n> reruns one.
TEST_F(GeneratedSpans, AgreeWithThePortableKernelByteForByte) {
  bool all = false;
  const Totals totals = RunRounds<Inputs>(
      100000, 0, &all,
      [](uint32_t round, std::mt19937&, Pair& p, Inputs& in, Totals* t) { CheckForms(round, p, in, t); });
  EXPECT_EQ(0, totals.failures);
  ExpectEveryRoutineRan(totals);
  if (all) ExpectChecksum("runs", 0x0cdb2c963479cc9aull, totals);
}

// The check above fails when a single fragment is missing from the routines that need it: with the
// soft light operation's withheld, the pairs of every eighth round draw through the portable kernel
// (the same pixels) and are counted as fallen back, while the rest still run their routines.
TEST_F(GeneratedSpans, AWithheldFragmentFailsTheCheckThatEveryRoutineRan) {
  const Fragment* softLight = BlendOpFragment(kOpSoftLight);
  ASSERT_NE(nullptr, softLight);
  // Fresh caches: no routine built before holds the fragment.
  DestroyDrawingRoutineCaches();
  CreateDrawingRoutineCaches();
  CodeAssembler::WithholdFragment(softLight->begin);
  Totals totals;
  for (uint32_t round = 0; round < 400; ++round) {
    std::mt19937 rng(round);
    Pair p = RandomPair(rng);
    if (round % 8 == 0) p.pf = (p.pf & ~kOpField) | kOpSoftLight;
    Inputs in;
    FillInputs(rng, &in);
    CheckForms(round, p, in, &totals);
  }
  CodeAssembler::WithholdFragment(nullptr);
  DestroyDrawingRoutineCaches();
  CreateDrawingRoutineCaches();
  EXPECT_EQ(0, totals.failures);
  EXPECT_GT(totals.fellBack, 0u);
  EXPECT_NONFATAL_FAILURE(ExpectEveryRoutineRan(totals), "fell back to the portable kernel");
}

// Unblended copies and fills of every channel, which the drawer hands to the C library's move and a
// 32-bit fill: spans past the 2 KB where the fill takes the string store, odd lengths, destinations
// on and off an 8-byte boundary, rows end to end and with slack, and a row copied onto itself one
// pixel to either side (onto itself moved right the portable kernel repeats the first pixel, which
// a move would not). Every byte around and the dissolve counter as the portable kernel leaves them.
TEST_F(GeneratedSpans, PlainCopiesAndFillsAgreeWithThePortableKernel) {
  using pixeltest::kModes;
  struct Words {
    uint32_t pf, af;
  };
  // Bits that change nothing of an unblended copy: the inversions, the method, an operation past the
  // last, and the table of a constant source; then a copy through the table, which is no plain copy.
  const Words words[] = {{kOpCopy | kChannelField, kModes[2]},
                         {kOpCopy | kChannelField | kSrcInvert | kDstInvert, kModes[0] | kBlendDissolve | kAlphaInvert},
                         {0xF000 | kChannelField, kModes[1] | kSourceThroughTable}};
  struct Layout {
    int count, rows, slack;
    size_t offset;    // pixels past the buffer's 16-byte start
    int sourceShift;  // 0: a source of its own; else the destination's row this many pixels on
  };
  const Layout layouts[] = {{1, 1, 0, 2, 0},   {2, 3, 0, 1, 0},    {511, 1, 0, 2, 0},  {512, 2, 0, 1, 0},
                            {513, 3, 5, 2, 0}, {1001, 2, 3, 1, 0}, {1000, 1, 0, 3, 1}, {700, 1, 0, 2, -1}};
  std::mt19937 rng(11);
  std::vector<uint32_t> table(256);
  for (uint32_t& t : table) t = rng();
  for (const Words& w : words) {
    for (const bool fill : {true, false}) {
      const uint32_t af = w.af | (fill ? kConstantSource : 0);
      for (const Layout& l : layouts) {
        const bool table8 = (af & kSourceThroughTable) && !fill;  // reads bytes through the table
        if ((fill || table8) && l.sourceShift) continue;
        const intptr_t pitch = intptr_t{l.count + l.slack} * 4;
        const size_t size = static_cast<size_t>(l.rows * (l.count + l.slack)) + l.offset + 8;
        std::vector<uint32_t> start(size), own(size);
        std::vector<uint8_t> own8(size * 4);
        for (uint32_t& p : start) p = rng();
        for (uint32_t& p : own) p = rng();
        for (uint8_t& b : own8) b = static_cast<uint8_t>(rng());
        std::vector<uint32_t> portable = start, drawn = start;
        const auto source = [&](std::vector<uint32_t>& dest) {
          return l.sourceShift ? &dest[static_cast<size_t>(static_cast<intptr_t>(l.offset) + l.sourceShift)]
                               : own.data();
        };
        KernelState s1{}, s2{};
        SetupKernelConstants(w.pf, af, 255, &s1.constants);
        s1.dissolve = s2.dissolve = 77;
        s2.constants = s1.constants;
        for (int k = 0; k < l.rows; ++k) {
          s1.dissolve = 77 + kDissolveRowStep * static_cast<uint32_t>(k);
          const size_t at = l.offset + static_cast<size_t>(k * (l.count + l.slack));
          BlendSpan(w.pf, af, &portable[at], fill ? source(portable) : source(portable) + (at - l.offset), 255, nullptr,
                    0, &s1, table.data(), own8.data() + k * pitch, l.count);
        }
        const SpanRect rect{&drawn[l.offset], source(drawn), nullptr, table.data(),     own8.data(),
                            l.count,          l.rows,        pitch,   fill ? 0 : pitch, 0};
        SpanDrawer(RoutineKind::kBlitPixelsDrawing, w.pf, af, 255, 0).DrawRows(rect, &s2);
        EXPECT_TRUE(portable == drawn) << std::hex << "pf 0x" << w.pf << " af 0x" << af << std::dec << " count "
                                       << l.count << " rows " << l.rows << " shift " << l.sourceShift;
        EXPECT_EQ(s1.dissolve, s2.dissolve) << l.count;
      }
    }
  }
}

// ---- rectangles: the rows of a piece in one call ----

// A rectangle in its buffers: rows of count pixels, each buffer's rows their pitch apart (bytes; a
// slack of 0 lays them end to end), the first destination pixel offset bytes into its buffer.
struct RectShape {
  int rows, count;
  intptr_t destPitch, sourcePitch, maskPitch;
  size_t offset;
};

constexpr int kMostRows = 6;
constexpr int kWidest = kLongest + 17;  // the pixels of a row and its widest slack
struct RectInputs {
  uint32_t source[kMostRows * kWidest];
  uint8_t source8[kMostRows * kWidest];
  uint32_t table[256];
  uint8_t mask[kMostRows * kWidest * 4];
  uint8_t dest[kMostRows * kWidest * 4 + 64];
};

// Rows 1 to 6, every span length, slacks of 0, 1, 3 and 17 pixels (or mask bytes) per buffer, the
// destination aligned or 4, 8, 12 (8-bit: 3, 6, 9) bytes past a 16-byte boundary.
RectShape RandomShape(std::mt19937& rng, const Pair& p) {
  constexpr int kRows[] = {1, 2, 3, 6}, kSlacks[] = {0, 0, 1, 3, 17};
  const auto slack = [&] { return kSlacks[rng() % std::size(kSlacks)]; };
  const bool dest8 = (p.af & kDestination8) != 0, bytes = dest8 || (p.af & kSourceThroughTable);
  RectShape r{};
  r.rows = kRows[rng() % std::size(kRows)];
  r.count = kLengths[rng() % std::size(kLengths)];
  r.destPitch = intptr_t{r.count + slack()} * (dest8 ? 1 : 4);
  r.sourcePitch = intptr_t{r.count + slack()} * (bytes ? 1 : 4);
  r.maskPitch = intptr_t{r.count} * p.maskStep + slack();
  r.offset = 16 + (rng() % 4) * (dest8 ? 3 : 4);
  return r;
}

template <class T>
T* Rows(T* first, intptr_t pitch, int k) {
  return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(first) + static_cast<uintptr_t>(pitch * k));
}

// The rectangle by the routine of its words in one call and by a SpanDrawer, against the portable
// kernel drawing its rows one by one, each seeded 1024 on from the row above: the whole destination
// buffer (the bytes between the rows and around them too) and the counter left must agree. A
// constant source is handed its pitch too, which nothing may follow.
void CheckRect(uint32_t round, const Pair& p, const RectInputs& in, const RectShape& r, Totals* totals) {
  KernelState base{};
  SetupKernelConstants(p.pf, p.af, p.opacity, &base.constants);
  base.dissolve = round * 977u;
  const bool dest8 = (p.af & kDestination8) != 0, constant = (p.af & kConstantSource) != 0;
  const uint8_t* mask = (p.af & kMaskPlane) ? in.mask : nullptr;
  const size_t window =
      r.offset + static_cast<size_t>(r.rows - 1) * r.destPitch + static_cast<size_t>(r.count) * (dest8 ? 1 : 4) + 16;
  alignas(16) uint8_t portable[sizeof in.dest], routine[sizeof in.dest], drawer[sizeof in.dest];
  for (uint8_t* d : {portable, routine, drawer}) std::memcpy(d, in.dest, sizeof in.dest);
  KernelState s1 = base;
  const intptr_t sourcePitch = constant ? 0 : r.sourcePitch;
  for (int k = 0; k < r.rows; ++k) {
    s1.dissolve = base.dissolve + kDissolveRowStep * static_cast<uint32_t>(k);
    BlendSpan(p.pf, p.af, Rows(portable + r.offset, r.destPitch, k), Rows(in.source, sourcePitch, k), p.opacity,
              mask ? Rows(mask, r.maskPitch, k) : nullptr, p.maskStep, &s1, in.table, Rows(in.source8, sourcePitch, k),
              r.count);
  }
  totals->checksum = Fnv(totals->checksum, portable, window);
  SpanRect rect{};
  rect.source = in.source, rect.mask = mask, rect.table = in.table, rect.source8 = in.source8;
  rect.count = r.count, rect.rows = r.rows;
  rect.destPitch = r.destPitch, rect.sourcePitch = r.sourcePitch, rect.maskPitch = r.maskPitch;
  const RoutineUse use = RoutineOf(p, totals);
  KernelState s2 = base, s3 = base;
  if (use) {
    rect.dest = routine + r.offset;
    RunSpanRows(use, p.pf, p.af, p.opacity, p.maskStep, rect, &s2);
    ++totals->generated;
  } else {
    std::memcpy(routine, portable, sizeof portable);
    s2 = s1;
  }
  rect.dest = drawer + r.offset;
  SpanDrawer(RoutineKind::kBlitPixelsDrawing, p.pf, p.af, p.opacity, p.maskStep).DrawRows(rect, &s3);
  ++totals->runs;
  for (const auto& [name, mine, state] :
       {std::make_tuple("routine", routine, s2), std::make_tuple("drawer", drawer, s3)}) {
    if (std::memcmp(portable, mine, sizeof portable) == 0 && s1.dissolve == state.dissolve) continue;
    if (totals->failures++ >= 10) continue;
    size_t at = 0;
    while (at + 1 < sizeof portable && portable[at] == mine[at]) ++at;
    const intptr_t from = static_cast<intptr_t>(at) - static_cast<intptr_t>(r.offset);
    ADD_FAILURE() << name << ": round " << round << std::hex << " pf 0x" << p.pf << " af 0x" << p.af << std::dec
                  << " opacity " << p.opacity << " step " << p.maskStep << " rows " << r.rows << " count " << r.count
                  << " pitches " << r.destPitch << "/" << r.sourcePitch << "/" << r.maskPitch << " offset " << r.offset
                  << ": first difference at row " << from / r.destPitch << " byte " << from % r.destPitch
                  << " portable " << int{portable[at]} << " generated " << int{mine[at]} << " dissolve " << s1.dissolve
                  << "/" << state.dissolve;
  }
}

// Every round draws its pair in the four forms (32-bit and 8-bit, with and without a mask), two
// rectangles each: ZB2_PIXEL_ROUND=<n> reruns one.
TEST_F(GeneratedSpans, RectanglesAgreeWithTheirRowsDrawnOneByOne) {
  bool all = false;
  const Totals totals = RunRounds<RectInputs>(
      6000, 7000000, &all, [](uint32_t round, std::mt19937& rng, Pair& p, RectInputs& in, Totals* t) {
        for (int form = 0; form < 4; ++form) {
          const Pair f = FormOf(p, form);
          for (int n = 0; n < 2; ++n) CheckRect(round, f, in, RandomShape(rng, f), t);
        }
      });
  EXPECT_EQ(0, totals.failures);
  ExpectEveryRoutineRan(totals);
  if (all) ExpectChecksum("rectangles", 0x7209134a385a744bull, totals);
}

// The operations with fragments of their own (BlendOpFragments), which the pairs above draw about
// once in 35 each.
constexpr uint32_t kBlendOps[] = {kOpSoftLight, kOpHardLight,    kOpColorDodge,
                                  kOpColorBurn, kOpNormColorize, kOpInvNormColorize};

// The channel values where the formulas of those operations change or divide by 0: each byte of the
// colour pixels replaced by 0, 255, 127, 128, 129 or a small value now and then (small maximum
// channels scale the normalised colourise furthest).
void AddEdgeChannels(std::mt19937& rng, Inputs* in) {
  auto edge = [&](uint8_t& b) {
    const uint32_t r = rng();
    const uint8_t values[] = {0, 255, 127, 128, 129, static_cast<uint8_t>((r >> 8) & 7)};
    if ((r & 7) < 6) b = values[r & 7];
  };
  for (uint32_t* pixels : {in->source, in->table}) {
    const size_t count = pixels == in->source ? kLongest : 256;
    for (size_t i = 0; i < count; ++i) {
      if (rng() & 1) continue;
      uint8_t bytes[4];
      std::memcpy(bytes, &pixels[i], 4);
      for (uint8_t& b : bytes) edge(b);
      std::memcpy(&pixels[i], bytes, 4);
    }
  }
  for (size_t i = 0; i < sizeof in->dest; ++i) {
    if (rng() & 1) edge(in->dest[i]);
  }
}

// Each of those operations in 4000 rounds (every form, length and alignment of the test above), the
// rest of the words drawn as there; every pair is generated.
TEST_F(GeneratedSpans, TheOperationsOfTheirOwnFragmentsAgreeInEveryForm) {
  constexpr uint32_t kOps = sizeof kBlendOps / sizeof kBlendOps[0];
  bool all = false;
  const auto check = [](uint32_t round, std::mt19937& rng, Pair& p, Inputs& in, Totals* t) {
    p.pf = (p.pf & ~kOpField) | kBlendOps[round % kOps];
    AddEdgeChannels(rng, &in);
    CheckForms(round, p, in, t);
  };
  const Totals totals = RunRounds<Inputs>(4000 * kOps, 3000000, &all, check);
  EXPECT_EQ(0, totals.failures);
  EXPECT_EQ(totals.runs, totals.generated);
}

// A span of 256 pixels at opacity 255, unmasked, by the portable kernel into portable and by the
// routine into generated.
void DrawBoth(const RoutineUse& routine, uint32_t pf, uint32_t af, const uint32_t* source, uint32_t* portable,
              uint32_t* generated) {
  KernelState s1{}, s2{};
  SetupKernelConstants(pf, af, 255, &s1.constants);
  s2 = s1;
  BlendSpan(pf, af, portable, source, 255, nullptr, 0, &s1, nullptr, nullptr, 256);
  RunSpanRoutine(routine, pf, af, generated, source, 255, nullptr, 0, &s2, nullptr, nullptr, 256);
}

// Every pair of channel values (s, d) through the channel-wise operations, unblended: row d of the
// table is a span of 256 pixels whose channel k holds s = i XOR (85 k) against d + 64 k; and the
// normalised colourise pair for every largest channel m (the row) of the scaled pixel against the
// grey values g of the other (its luminance within one of g).
struct ExhaustiveOp {
  uint32_t op;
  std::function<uint32_t(uint32_t i, uint32_t row)> source, dest;
};

uint32_t Spread(uint32_t i) { return i | ((i ^ 85) << 8) | ((i ^ 170) << 16) | ((i ^ 255) << 24); }
uint32_t RowSpread(uint32_t row) {
  return row | (((row + 64) & 0xFF) << 8) | (((row + 128) & 0xFF) << 16) | (((row + 192) & 0xFF) << 24);
}
uint32_t Scaled(uint32_t i, uint32_t m) {
  return (i << 24) | (m << 16) | (((m * i) >> 8) << 8) | ((m * (255 - i)) >> 8);
}
uint32_t Grey(uint32_t g, uint32_t row) { return (row << 24) | (g * 0x010101u); }

TEST_F(GeneratedSpans, EveryPairOfChannelValuesAgrees) {
  const std::vector<ExhaustiveOp> ops = {
      {kOpSoftLight, [](uint32_t i, uint32_t) { return Spread(i); }, [](uint32_t, uint32_t r) { return RowSpread(r); }},
      {kOpHardLight, [](uint32_t i, uint32_t) { return Spread(i); }, [](uint32_t, uint32_t r) { return RowSpread(r); }},
      {kOpColorDodge, [](uint32_t i, uint32_t) { return Spread(i); },
       [](uint32_t, uint32_t r) { return RowSpread(r); }},
      {kOpColorBurn, [](uint32_t i, uint32_t) { return Spread(i); }, [](uint32_t, uint32_t r) { return RowSpread(r); }},
      {kOpNormColorize, [](uint32_t i, uint32_t r) { return Scaled(i, r); }, Grey},
      {kOpInvNormColorize, Grey, [](uint32_t i, uint32_t r) { return Scaled(i, r); }},
  };
  for (const ExhaustiveOp& e : ops) {
    const uint32_t pf = 0xF | e.op, af = kModeSse;
    RoutineUse routine = SpanRoutineFor(RoutineKind::kBlitPixelsDrawing, pf, af, 255, 0);
    ASSERT_TRUE(routine) << std::hex << e.op;
    uint32_t source[256], portable[256], generated[256];
    for (uint32_t row = 0; row < 256; ++row) {
      for (uint32_t i = 0; i < 256; ++i) {
        source[i] = e.source(i, row);
        portable[i] = generated[i] = e.dest(i, row);
      }
      DrawBoth(routine, pf, af, source, portable, generated);
      for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(portable[i], generated[i]) << std::hex << "op 0x" << e.op << " row 0x" << row << " source 0x"
                                             << source[i] << " destination 0x" << e.dest(i, row);
    }
  }
}

}  // namespace

namespace {

// Bilinear and nearest samples along one row pair (the scaled copy's rows): random flag words,
// positions, steps below and above one pixel, the last column and row repeated at the edges, with
// and without a mask; with operations given, round r draws operation ops[r % ops.size()]. Adds the
// spans drawn and those a routine drew to runs and generated.
void CheckSampledRounds(uint32_t seed, uint32_t rounds, const std::vector<uint32_t>& ops, uint64_t* runs,
                        uint64_t* generated) {
  constexpr int kPitch = 83, kRows = 6;
  std::vector<uint32_t> image(kPitch * kRows);
  uint8_t mask[kLongest * 4];
  int failures = 0;
  for (uint32_t round = 0; round < rounds && failures < 10; ++round) {
    std::mt19937 rng(round + seed);
    Pair p = RandomPair(rng);
    if (!ops.empty()) p.pf = (p.pf & ~kOpField) | ops[round % ops.size()];
    p.af &= ~(kDestination8 | kConstantSource | kSourceThroughTable | kGradientMode | kSampleWrap | kMaskPlane |
              kMaskByteStep);
    if (round % 4 != 0) p.af |= kSampleBilinear;  // a quarter of the rounds sample the nearest pixel
    if (rng() & 1) p.af |= kMaskPlane | (p.maskStep == 1 ? kMaskByteStep : 0);
    for (uint32_t& px : image) px = (rng() & 0x00FFFFFF) | (uint32_t{RandomByte(rng)} << 24);
    for (uint8_t& m : mask) m = RandomByte(rng);
    const int64_t u = rng() % (8 << 16), du = 0x2000 + rng() % 0xE000;
    // 76: the last samples reach past the last column; the third width ends the area at the thirtieth
    // sample, so that the longer spans run on past it.
    const uint32_t widthPick = rng() % 3;
    const int32_t width = widthPick == 0 ? 80 : widthPick == 1 ? 76 : static_cast<int32_t>((u + 30 * du) >> 16) + 1;
    const int64_t v = (rng() & 3) == 0 ? int64_t{kRows - 1} << 16 : rng() % (int64_t{kRows - 1} << 16);
    const span::SampledArgs a{u, v, du, 0, 0, 0, nullptr, image.data(), kPitch, width, kRows};
    KernelState base{};
    SetupKernelConstants(p.pf, p.af, p.opacity, &base.constants);
    base.dissolve = round;
    const bool routine = RotatePixelsGenerated(p.pf, p.af);
    for (int count : kLengths) {
      for (int misalign : {0, 1}) {
        uint32_t portable[kLongest + 2], mine[kLongest + 2];
        for (uint32_t i = 0; i < kLongest + 2; ++i) portable[i] = mine[i] = rng();
        KernelState s1 = base, s2 = base;
        const uint8_t* m = (p.af & kMaskPlane) ? mask : nullptr;
        span::SampledSpan({p.pf, p.af, portable + misalign, p.opacity, m, p.maskStep, &s1}, a, count);
        const bool drawn = DrawSampledSpan({p.pf, p.af, mine + misalign, p.opacity, m, p.maskStep, &s2}, a, count);
        if (!drawn) span::SampledSpan({p.pf, p.af, mine + misalign, p.opacity, m, p.maskStep, &s2}, a, count);
        ++*runs;
        *generated += drawn;
        EXPECT_EQ(routine, drawn) << "round " << round;
        const bool same = std::memcmp(portable, mine, sizeof portable) == 0 && s1.dissolve == s2.dissolve;
        if (!same && failures++ < 10) {
          int at = 0;
          while (at < kLongest + 1 && portable[at] == mine[at]) ++at;
          ADD_FAILURE() << "round " << round << std::hex << " pf 0x" << p.pf << " af 0x" << p.af << std::dec
                        << " count " << count << " pixel " << at - misalign << std::hex << " portable 0x"
                        << portable[at] << " generated 0x" << mine[at];
        }
      }
    }
  }
  EXPECT_EQ(0, failures);
}

TEST_F(GeneratedSpans, SampledSpansAgreeWithThePortableKernel) {
  uint64_t runs = 0, generated = 0;
  CheckSampledRounds(1000000, 20000, {}, &runs, &generated);
  EXPECT_GT(generated * 4, runs * 3) << generated << " of " << runs;
}

// The operations with fragments of their own in the sampled spans too, 1000 rounds each; every span
// is generated.
TEST_F(GeneratedSpans, SampledSpansOfTheOperationsOfTheirOwnFragmentsAgree) {
  uint64_t runs = 0, generated = 0;
  const std::vector<uint32_t> ops(std::begin(kBlendOps), std::end(kBlendOps));
  CheckSampledRounds(4000000, 1000 * static_cast<uint32_t>(ops.size()), ops, &runs, &generated);
  EXPECT_EQ(runs, generated);
}

// The weights' roundings at the edges of the fractions, which random positions seldom reach: rows
// whose fy is 0, 1, around 63 or 0xFF40 and up to 0xFFFF, sampled where fx counts up from 0 or from
// 0xFFC0, counts down from 0xFFFF, stays 0 or 0xFFFF, or steps by half a pixel or by more than one
// (weights of 256, sums of 255 x 256, fx and fy both 0xFFFF, the column carried from the fraction);
// every third pixel white, the others random, copied as they are and blended by their alpha.
TEST_F(GeneratedSpans, SampledRowsAgreeAtTheEdgesOfTheirFractions) {
  constexpr int kPitch = 90, kRows = 2;
  std::vector<uint32_t> image(kPitch * kRows);
  std::mt19937 rng(5);
  for (size_t i = 0; i < image.size(); ++i) image[i] = i % 3 ? static_cast<uint32_t>(rng()) : 0xFFFFFFFFu;
  struct Run {
    int64_t u, du;
  };
  const Run runs[] = {{0, 1},      {0xFFC0, 1},      {0x1FFFF, -1},    {0xFFFF, 0x10000}, {0x10000, 0x10000},
                      {0, 0xFFFF}, {0x8000, 0x8000}, {0x3456, 0x14A3C}};
  const uint32_t rowFractions[] = {0, 1, 0x3F, 0x40, 0x41, 0x8000, 0xFF40, 0xFF41, 0xFFC1, 0xFFFF};
  const Pair pairs[] = {{kChannelField, kSampleBilinear | pixeltest::kModes[2], 255, 0},
                        {kChannelField | kSrcAlpha, kSampleBilinear | kBlendInterp | pixeltest::kModes[2], 255, 0}};
  for (const Pair& p : pairs) {
    KernelState base{};
    SetupKernelConstants(p.pf, p.af, p.opacity, &base.constants);
    ASSERT_TRUE(RotatePixelsGenerated(p.pf, p.af));
    for (const Run& r : runs) {
      for (const uint32_t fy : rowFractions) {
        const span::SampledArgs a{r.u, fy, r.du, 0, 0, 0, nullptr, image.data(), kPitch, kPitch, kRows};
        for (int count : kLengths) {
          uint32_t portable[kLongest], mine[kLongest];
          for (int i = 0; i < kLongest; ++i) portable[i] = mine[i] = static_cast<uint32_t>(rng());
          KernelState s1 = base, s2 = base;
          span::SampledSpan({p.pf, p.af, portable, p.opacity, nullptr, 0, &s1}, a, count);
          ASSERT_TRUE(DrawSampledSpan({p.pf, p.af, mine, p.opacity, nullptr, 0, &s2}, a, count));
          for (int i = 0; i < kLongest; ++i)
            ASSERT_EQ(portable[i], mine[i]) << std::hex << "pf 0x" << p.pf << " u 0x" << r.u << " du 0x" << r.du
                                            << " fy 0x" << fy << std::dec << " count " << count << " pixel " << i;
        }
      }
    }
  }
}

// One drawer over rows whose words change from row to row, with rows between that a routine does not
// draw (mode 0): each row drawn by the routine of its own words, twice round.
TEST_F(GeneratedSpans, SampledRowsThroughOneDrawerAgree) {
  constexpr int kPitch = 40, kRows = 2, kCount = 17;
  std::vector<uint32_t> image(kPitch * kRows);
  std::mt19937 rng(9);
  for (uint32_t& px : image) px = static_cast<uint32_t>(rng());
  const uint32_t mode = pixeltest::kModes[2];
  struct Row {
    uint32_t pf, af;
  };
  const Row rows[] = {{kChannelField, kSampleBilinear | mode},
                      {kChannelField | kSrcAlpha, kSampleBilinear | mode},
                      {kChannelField | kSrcAlpha, kSampleBilinear},
                      {kChannelField | kSrcAlpha, kSampleBilinear | mode},
                      {kChannelField | kSrcAlpha, mode},
                      {kChannelField, kSampleBilinear | mode}};
  SampledSpanDrawer drawer;
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& r = rows[i];
      const span::SampledArgs a{0x2345, 0x8123, 0xB000, 0, 0, 0, nullptr, image.data(), kPitch, kPitch, kRows};
      KernelState s1{};
      SetupKernelConstants(r.pf, r.af, 255, &s1.constants);
      KernelState s2 = s1;
      uint32_t portable[kCount], mine[kCount];
      for (int k = 0; k < kCount; ++k) portable[k] = mine[k] = static_cast<uint32_t>(rng());
      span::SampledSpan({r.pf, r.af, portable, 255, nullptr, 0, &s1}, a, kCount);
      const bool drawn = drawer.Draw({r.pf, r.af, mine, 255, nullptr, 0, &s2}, a, kCount);
      EXPECT_EQ((r.af & kModeField) != 0, drawn) << "row " << i;
      if (!drawn) span::SampledSpan({r.pf, r.af, mine, 255, nullptr, 0, &s2}, a, kCount);
      EXPECT_EQ(0, std::memcmp(portable, mine, sizeof portable)) << "round " << round << " row " << i;
    }
  }
}

// The PS blend divides by the new alpha: every source alpha against every destination alpha, each
// row a span of the 256 source alphas over one destination alpha.
TEST_F(GeneratedSpans, PsAgreesForEveryPairOfAlphas) {
  const uint32_t pf = 0xF | kSrcAlpha, af = kBlendPs | 0xC000000;
  RoutineUse routine = SpanRoutineFor(RoutineKind::kBlitPixelsDrawing, pf, af, 255, 0);
  ASSERT_TRUE(routine);
  std::mt19937 rng(11);
  uint32_t source[256], portable[256], generated[256];
  for (uint32_t ad = 0; ad < 256; ++ad) {
    for (uint32_t a = 0; a < 256; ++a) {
      source[a] = (a << 24) | (rng() & 0xFFFFFF);
      portable[a] = generated[a] = (ad << 24) | (rng() & 0xFFFFFF);
    }
    DrawBoth(routine, pf, af, source, portable, generated);
    for (uint32_t a = 0; a < 256; ++a)
      ASSERT_EQ(portable[a], generated[a]) << "source alpha " << a << " destination alpha " << ad;
  }
}

// Lines of /proc/self/maps whose permissions are both writable and executable.
std::vector<std::string> WritableExecutableMappings(const void* routine, bool* routineFound) {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> bad;
  std::string line;
  const uintptr_t at = reinterpret_cast<uintptr_t>(routine);
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    if (perms.size() >= 3 && perms[1] == 'w' && perms[2] == 'x') bad.push_back(line);
    const uintptr_t from = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    const uintptr_t to = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    if (at >= from && at < to) *routineFound = perms.substr(0, 3) == "r-x";
  }
  return bad;
}

// While one thread draws spans through routines, and keeps generating new ones (each copy makes a
// block writable for a moment), no page of the process is ever writable and executable.
TEST_F(GeneratedSpans, NoPageIsWritableAndExecutableWhileRoutinesRun) {
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> drawn{0};
  std::thread drawer([&] {
    uint32_t dest[64] = {}, source[64] = {};
    for (uint32_t i = 0; !stop; ++i) {
      const uint32_t pf = 0xF | ((i % 20) << 8) | kSrcAlpha, af = 0xC000000 | ((i / 20) % 4) << 8;
      KernelState state{};
      SetupKernelConstants(pf, af, 255, &state.constants);
      DrawSpan(RoutineKind::kBlitPixelsDrawing, pf, af, dest, source, 255, nullptr, 0, &state, nullptr, nullptr, 64);
      ++drawn;
    }
  });
  const uint32_t pf = 0xF | kSrcAlpha, af = 0xC000000;
  RoutineUse routine = SpanRoutineFor(RoutineKind::kBlitPixelsDrawing, pf, af, 255, 0);
  ASSERT_TRUE(routine);
  for (int pass = 0; pass < 200; ++pass) {
    bool found = false;
    const std::vector<std::string> bad = WritableExecutableMappings(routine.Code(), &found);
    EXPECT_TRUE(bad.empty()) << bad.front();
    EXPECT_TRUE(found) << "the routine lies in a read-only executable mapping";
    if (!bad.empty() || !found) break;
  }
  while (drawn < 100) std::this_thread::yield();
  stop = true;
  drawer.join();
}

}  // namespace

// ---- the drawing operations through the processor modes ----

namespace {

using surfacetest::S;

size_t DrawingRoutines() {
  return RoutineCache(RoutineKind::kBlitPixelsDrawing)->Routines() +
         RoutineCache(RoutineKind::kRotatePixels)->Routines();
}

struct Drawing {
  const char* name;
  bool dest8;
  std::function<bool(S& dest, S& source)> draw;
};

std::vector<Drawing> Drawings() {
  constexpr uint32_t kAll = 0xF;
  return {
      {"fill by the colour's alpha", false,
       [](S& d, S&) {
         const TRectF r{3, 2, 40, 25};
         return d->FillRect(&r, 0x80FF8040, kAll | kSrcAlpha, kBlendInterp, 256, false, nullptr);
       }},
      {"copy by the source's alpha", false,
       [](S& d, S& s) { return d->Blit(1, 1, 45, 30, s.get(), 0, 0, kAll | kSrcAlpha, 0, 256, nullptr, nullptr, 0); }},
      {"multiply at opacity 150, red and blue", false,
       [](S& d, S& s) {
         return d->Blit(5, 0, 41, 29, s.get(), 2, 1, kOpMultiply | 0xA, kOpacity, 150, nullptr, nullptr, 0);
       }},
      {"stretched bilinear copy by the source's alpha", false,
       [](S& d, S& s) {
         const TRect to{2, 1, 47, 31}, from{3, 2, 30, 20};
         return d->BlitStretched(&to, &from, s.get(), kAll | kSrcAlpha, kSampleBilinear, 256, nullptr, nullptr,
                                 nullptr);
       }},
      {"stretched nearest screen at opacity 90", false,
       [](S& d, S& s) {
         const TRect to{0, 0, 48, 32}, from{1, 1, 41, 13};
         return d->BlitStretched(&to, &from, s.get(), kAll | kOpScreen, kOpacity, 90, nullptr, nullptr, nullptr);
       }},
      // A surface onto itself, each row moved right: every pixel is read after the one before it was
      // written, as the portable kernel reads them.
      {"a row onto itself moved right by one, by the source's alpha", false,
       [](S& d, S&) { return d->Blit(1, 0, 40, 30, d.get(), 0, 0, kAll | kSrcAlpha, 0, 256, nullptr, nullptr, 0); }},
      {"a row onto itself moved right by five, copied", false,
       [](S& d, S&) { return d->Blit(5, 2, 43, 28, d.get(), 0, 2, kAll, 0, 256, nullptr, nullptr, 0); }},
      {"a row onto itself moved left by three, multiplied", false,
       [](S& d, S&) { return d->Blit(0, 0, 40, 30, d.get(), 3, 0, kAll | kOpMultiply, 0, 256, nullptr, nullptr, 0); }},
      {"bytes onto themselves moved right by two", true,
       [](S& d, S&) { return d->Blit(2, 0, 40, 30, d.get(), 0, 0, kAll | kOpAdd, 0, 256, nullptr, nullptr, 0); }},
      {"a copy masked by its own destination's alpha, one pixel back", false,
       [](S& d, S& s) {
         // The mask is the destination itself from the rectangle's corner: each pixel's mask byte is
         // the alpha of the pixel to its left, which the drawing has just written.
         return d->Blit(1, 0, 40, 30, s.get(), 0, 0, kAll | kSrcAlpha, kMaskPlane, 256, nullptr, d.get(), 0);
       }},
      {"a stretch of a surface onto itself", false,
       [](S& d, S&) {
         const TRect to{0, 0, 48, 32}, from{2, 0, 30, 20};
         return d->BlitStretched(&to, &from, d.get(), kAll | kSrcAlpha, kSampleBilinear, 256, nullptr, nullptr,
                                 nullptr);
       }},
      {"saturating add onto 8 bits", true,
       [](S& d, S&) {
         const TRectF r{0, 0, 37, 19};
         return d->FillRect(&r, 0x70, kAll, kBlendSatAdd | kOpacity, 180, false, nullptr);
       }},
      // Narrower pieces whose blends read a pixel's place: each row's dissolve counter and mask row.
      {"dissolved fill at opacity 200", false,
       [](S& d, S&) {
         const TRectF r{5, 3, 44, 29};
         return d->FillRect(&r, 0xC0408020, kAll, kBlendDissolve | kOpacity, 200, false, nullptr);
       }},
      {"copy by the source's alpha at opacity 230 through the source's alpha bytes", false,
       [](S& d, S& s) {
         return d->Blit(2, 1, 43, 29, s.get(), 1, 2, kAll | kSrcAlpha, kMaskPlane | kOpacity, 230, nullptr, s.get(), 0);
       }},
      {"fill by the colour's alpha through an inverted 8-bit mask", false,
       [](S& d, S&) {
         S mask(48, 32, true, 0);
         for (int y = 0; y < 32; ++y)
           for (int x = 0; x < 48; ++x) mask.Put(x, y, static_cast<uint32_t>(x * 37 + y * 11) & 0xFF);
         const TRectF r{1, 2, 46, 31};
         return d->FillRect(&r, 0x9030C0F0, kAll | kSrcAlpha, kMaskPlane | kMaskInvert, 256, false, mask.get());
       }},
  };
}

// Each drawing on fresh surfaces in one processor mode: the destination's pixels.
std::vector<uint32_t> DrawIn(uint32_t modeHigh, const Drawing& d) {
  EXPECT_TRUE(ProcessorMode::Instance().SetProcessorMode(0, modeHigh));
  S dest(48, 32, d.dest8, 0), source(48, 32, false, 0);
  std::mt19937 rng(5);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 48; ++x) {
      source.Put(x, y, rng());
      dest.Put(x, y, rng());
    }
  }
  EXPECT_TRUE(d.draw(dest, source)) << d.name;
  return dest.Pixels();
}

class ProcessorModes : public pixeltest::FreshRoutineCaches {};

// The generated modes draw through routines, mode 0 through the portable kernels; the pixels agree.
TEST_F(ProcessorModes, GeneratedModesDrawThroughRoutinesAndModeZeroDoesNot) {
  if (PortableKernelsForced()) GTEST_SKIP() << "ZB2_PIXEL_MODE=0";
  size_t made = 0;
  for (const Drawing& d : Drawings()) {
    const size_t before = DrawingRoutines();
    const std::vector<uint32_t> portable = DrawIn(0, d);
    EXPECT_EQ(before, DrawingRoutines()) << d.name;
    EXPECT_EQ(portable, DrawIn(kModeSse, d)) << d.name;
    made += DrawingRoutines() > before;
    EXPECT_EQ(portable, DrawIn(kModePentium, d)) << d.name;
  }
  // Every drawing with words of its own made a routine (the copies of a surface onto itself share
  // theirs with the drawings before them), but the plain copy, which needs none.
  EXPECT_EQ(Drawings().size() - 3, made);
}

// Run by ctest with ZB2_PIXEL_MODE=0: the mode starts at 0 and no mode set later makes a routine.
TEST_F(ProcessorModes, TheEnvironmentForcesThePortableKernels) {
  if (!PortableKernelsForced()) GTEST_SKIP() << "needs ZB2_PIXEL_MODE=0";
  EXPECT_EQ(0u, ProcessorMode::Instance().GetProcessorMode());
  const size_t before = DrawingRoutines();
  for (const Drawing& d : Drawings()) EXPECT_EQ(DrawIn(0, d), DrawIn(kModeSse, d)) << d.name;
  EXPECT_EQ(before, DrawingRoutines());
}

}  // namespace
