/*
 * Builds machine code for spans in which each pixel samples the source at its own (u, v), by
 * copying fragments one after another. SampleShapeOf turns the alpha word into the choices that
 * both GenerateSampledPaths and SampledPathOf go by, so the routine and the record it reads agree
 * on pixel size, palette and wrap. In the routine, samples go to the scratch area and the
 * operation from pixelop::EmitSampled follows, four pixels at a time and then singly. The sampling
 * fragments clamp the right and lower neighbours but do not test u and v themselves. A routine may
 * therefore run only on a path and count that SampledPathOf has accepted for the same alpha word.
 */
#include "surface/generated/SamplerGenerators.h"

#include <cstddef>

#include "surface/generated/CodeAssembler.h"
#include "surface/generated/PixelFragments.h"
#include "surface/generated/PixelGenerators.h"
#include "surface/kernels/BlendKernels.h"

using namespace blend;

// The fragments reach the record through plain numbers such as [rbx+48], which the compiler cannot
// tie to the fields. Moving a field without changing those numbers, including the ones passed to
// AXIS, would make the routine read another field; this assertion stops the build instead.
static_assert(offsetof(SampledPath, source) == 0 && offsetof(SampledPath, pitch) == 8 && offsetof(SampledPath, u) == 16 &&
                  offsetof(SampledPath, v) == 24 && offsetof(SampledPath, du) == 32 && offsetof(SampledPath, dv) == 40 &&
                  offsetof(SampledPath, lastColumn) == 48 && offsetof(SampledPath, lastRow) == 56 &&
                  offsetof(SampledPath, wrapU) == 64 && offsetof(SampledPath, wrapV) == 72 &&
                  offsetof(SampledPath, table) == 80,
              "the sampler fragments address the path at these offsets");

// The sampler fragments (complete instructions kept as data, as in PixelFragments.cpp). Between
// them and the pixel operation of PixelFragments.h: rbx the SampledPath, r12 u, r13 v, r11 the
// palette, rsi the scratch area the samples of a group go to (32-bit colours, or bytes for an
// 8-bit destination); r12 to r15 are kept at [rsp+8] to [rsp+32]. A sample leaves its value in
// eax; rdx, r9, r14, r15, xmm3 to xmm5, xmm12 and xmm14 are its scratch, xmm8 and xmm15 gather a
// group. The four-lane bilinear group holds its neighbours in xmm0 to xmm3 until it blends them.
asm(R"ASM(
.pushsection .rodata.zb_sampler_fragments, "a"
.intel_syntax noprefix
)ASM" ZB_FRAGMENT_MACROS R"ASM(

FRAG ts_setup
  mov [rsp+8], r12
  mov [rsp+16], r13
  mov [rsp+24], r14
  mov [rsp+32], r15
  mov rbx, rsi
  mov r12, [rbx+16]
  mov r13, [rbx+24]
  mov r11, [rbx+80]
  mov rsi, [rbp+24]
ENDFRAG ts_setup
FRAG ts_teardown
  mov r12, [rsp+8]
  mov r13, [rsp+16]
  mov r14, [rsp+24]
  mov r15, [rsp+32]
ENDFRAG ts_teardown

# rdx the source row v >> 16 (rax its column u >> 16).
.macro ROW
  mov rax, r12
  sar rax, 16
  mov rdx, r13
  sar rdx, 16
  imul rdx, [rbx+8]
  add rdx, [rbx]
.endm
FRAG ts_nearest32
  ROW
  mov eax, [rdx+rax*4]
ENDFRAG ts_nearest32
FRAG ts_nearest8
  ROW
  movzx eax, byte ptr [rdx+rax]
ENDFRAG ts_nearest8

# The four neighbours: columns x (rax) and x1 = min(x + 1, last column) (r9) of the rows y (rdx)
# and y1 = min(y + 1, last row) (r15); with y at most the last row, y1 - y is 1 below it, else 0.
.macro NEIGHBOURS
  mov rax, r12
  sar rax, 16
  lea r9, [rax+1]
  cmp r9, [rbx+48]
  cmovg r9, [rbx+48]
  mov rdx, r13
  sar rdx, 16
  xor r14d, r14d
  cmp rdx, [rbx+56]
  cmovl r14, [rbx+8]
  imul rdx, [rbx+8]
  add rdx, [rbx]
  lea r15, [rdx+r14]
.endm
# The weights of the fractions fx = u & 0xFFFF, fy = v & 0xFFFF (of 0x10000): w11 = fx fy >> 16
# (r9d), w10 = fx - w11 (eax), w01 = fy - w11 (edx), w00 = 0x10000 - fy - w10 (r14d).
.macro WEIGHTS
  movzx eax, r12w
  movzx edx, r13w
  mov r9d, eax
  imul r9d, edx
  shr r9d, 16
  sub eax, r9d
  sub edx, r9d
  mov r14d, 0x10000
  sub r14d, r9d
  sub r14d, eax
  sub r14d, edx
.endm
# The weight \lo in every word of the low quadword of \to, \hi in every word of the high one.
.macro SPREAD to, lo, hi, t
  movd \to, \lo
  movd \t, \hi
  punpcklqdq \to, \t
  pshuflw \to, \to, 0
  pshufhw \to, \to, 0
.endm
# 32-bit: k = (w + 63) >> 8 (their sum at most 256); each channel (p00 k00 + p10 k10 + p01 k01 +
# p11 k11) >> 8, at most 255 x 256 in a word.
FRAG ts_bilinear32
  NEIGHBOURS
  movd xmm4, dword ptr [rdx+rax*4]
  movd xmm5, dword ptr [rdx+r9*4]
  punpckldq xmm4, xmm5
  movd xmm12, dword ptr [r15+rax*4]
  movd xmm5, dword ptr [r15+r9*4]
  punpckldq xmm12, xmm5
  punpcklbw xmm4, xmm7
  punpcklbw xmm12, xmm7
  WEIGHTS
  add r14d, 63
  shr r14d, 8
  add eax, 63
  shr eax, 8
  add edx, 63
  shr edx, 8
  add r9d, 63
  shr r9d, 8
  SPREAD xmm5, r14d, eax, xmm14
  SPREAD xmm3, edx, r9d, xmm14
  pmullw xmm4, xmm5
  pmullw xmm12, xmm3
  paddw xmm4, xmm12
  pshufd xmm5, xmm4, 0x0E
  paddw xmm4, xmm5
  psrlw xmm4, 8
  packuswb xmm4, xmm4
  movd eax, xmm4
ENDFRAG ts_bilinear32
# A group of four 32-bit bilinear samples: each lane's neighbours fetched into xmm0 to xmm3 (p00,
# p10, p01, p11) and its fractions into the dwords of xmm12 (fx) and xmm14 (fy) as it steps; then
# the weights of all four at once, w11 = fx fy >> 16 by pmulhuw on the low words (the high words
# are 0), and each lane's sum as in ts_bilinear32. The group goes to the scratch area.
# Lane \lane's fractions fx and fy into the low words of its dwords of xmm12 and xmm14.
.macro FRACTIONS lane
  .if \lane == 0
  pxor xmm12, xmm12
  pxor xmm14, xmm14
  .endif
  pinsrw xmm12, r12d, 2*\lane
  pinsrw xmm14, r13d, 2*\lane
.endm
# The four lanes' weights as dwords from their fractions: xmm8 w00, xmm12 w10, xmm14 w01, xmm15 w11.
.macro WEIGHTS4
  movdqa xmm15, xmm12
  pmulhuw xmm15, xmm14
  psubd xmm12, xmm15
  pcmpeqd xmm8, xmm8
  psrld xmm8, 31
  pslld xmm8, 16
  psubd xmm8, xmm14
  psubd xmm8, xmm12
  psubd xmm14, xmm15
.endm
.macro FETCH4 lane, p
  NEIGHBOURS
  movd \p, dword ptr [rdx+rax*4]
  movd xmm4, dword ptr [rdx+r9*4]
  punpckldq \p, xmm4
  movd xmm4, dword ptr [r15+rax*4]
  movd xmm5, dword ptr [r15+r9*4]
  punpckldq xmm4, xmm5
  punpcklqdq \p, xmm4
  FRACTIONS \lane
.endm
FRAG ts_fetch4_0
  FETCH4 0, xmm0
ENDFRAG ts_fetch4_0
FRAG ts_fetch4_1
  FETCH4 1, xmm1
ENDFRAG ts_fetch4_1
FRAG ts_fetch4_2
  FETCH4 2, xmm2
ENDFRAG ts_fetch4_2
FRAG ts_fetch4_3
  FETCH4 3, xmm3
ENDFRAG ts_fetch4_3
# Lane \lane's channels into the low words of \p: xmm8 holds k00 and k10 of the four lanes as
# words, xmm14 k01 and k11.
.macro BLEND4 lane, p
  pshuflw xmm4, xmm8, 0x55*\lane
  pshufhw xmm4, xmm4, 0x55*\lane
  pshuflw xmm5, xmm14, 0x55*\lane
  pshufhw xmm5, xmm5, 0x55*\lane
  movdqa xmm12, \p
  punpcklbw xmm12, xmm7
  punpckhbw \p, xmm7
  pmullw xmm12, xmm4
  pmullw \p, xmm5
  paddw \p, xmm12
  pshufd xmm4, \p, 0x0E
  paddw \p, xmm4
  psrlw \p, 8
.endm
FRAG ts_blend4
  WEIGHTS4
  pcmpeqd xmm4, xmm4
  psrld xmm4, 26
  paddd xmm8, xmm4
  paddd xmm12, xmm4
  paddd xmm14, xmm4
  paddd xmm15, xmm4
  psrld xmm8, 8
  psrld xmm12, 8
  psrld xmm14, 8
  psrld xmm15, 8
  packssdw xmm8, xmm12
  packssdw xmm14, xmm15
  BLEND4 0, xmm0
  BLEND4 1, xmm1
  BLEND4 2, xmm2
  BLEND4 3, xmm3
  punpcklqdq xmm0, xmm1
  punpcklqdq xmm2, xmm3
  packuswb xmm0, xmm2
  movdqu [rsi], xmm0
ENDFRAG ts_blend4
# A group of four bilinear samples of an 8-bit source: the neighbours p00, p10, p01, p11 of lane i
# in dword i of xmm0 to xmm3, so the terms of all four lanes are made side by side; the values
# (at most 255) end in the dwords of xmm0.
.macro FETCH8 lane
  NEIGHBOURS
  .if \lane == 0
  pxor xmm0, xmm0
  pxor xmm1, xmm1
  pxor xmm2, xmm2
  pxor xmm3, xmm3
  .endif
  movzx r14d, byte ptr [rdx+rax]
  pinsrw xmm0, r14d, 2*\lane
  movzx r14d, byte ptr [rdx+r9]
  pinsrw xmm1, r14d, 2*\lane
  movzx r14d, byte ptr [r15+rax]
  pinsrw xmm2, r14d, 2*\lane
  movzx r14d, byte ptr [r15+r9]
  pinsrw xmm3, r14d, 2*\lane
  FRACTIONS \lane
.endm
FRAG ts_fetch8_0
  FETCH8 0
ENDFRAG ts_fetch8_0
FRAG ts_fetch8_1
  FETCH8 1
ENDFRAG ts_fetch8_1
FRAG ts_fetch8_2
  FETCH8 2
ENDFRAG ts_fetch8_2
FRAG ts_fetch8_3
  FETCH8 3
ENDFRAG ts_fetch8_3
FRAG ts_blend8
  WEIGHTS4
  psrld xmm8, 8
  psrld xmm12, 8
  psrld xmm14, 8
  psrld xmm15, 8
  pmullw xmm0, xmm8
  pmullw xmm1, xmm12
  pmullw xmm2, xmm14
  pmullw xmm3, xmm15
  psrld xmm0, 8
  psrld xmm1, 8
  psrld xmm2, 8
  psrld xmm3, 8
  paddd xmm0, xmm1
  paddd xmm2, xmm3
  paddd xmm0, xmm2
ENDFRAG ts_blend8
# The group's values onto 8 bits: four bytes into the scratch area.
FRAG ts_bytes4
  packssdw xmm0, xmm0
  packuswb xmm0, xmm0
  movd dword ptr [rsi], xmm0
ENDFRAG ts_bytes4
# Lane \lane's value into eax, for the palette.
.macro PICK lane
FRAG ts_pick_\lane
  pextrw eax, xmm0, 2*\lane
ENDFRAG ts_pick_\lane
.endm
PICK 0
PICK 1
PICK 2
PICK 3
# 8-bit: each term (p (w >> 8)) >> 8 truncated on its own (w00 >> 8 reaches 256: 255 x 256 still
# fits a word), then the four summed. The registers the words go into are cleared first, so that
# a sample does not wait for the one before it.
FRAG ts_bilinear8
  NEIGHBOURS
  pxor xmm4, xmm4
  pxor xmm5, xmm5
  movzx r14d, byte ptr [rdx+rax]
  pinsrw xmm4, r14d, 0
  movzx r14d, byte ptr [rdx+r9]
  pinsrw xmm4, r14d, 1
  movzx r14d, byte ptr [r15+rax]
  pinsrw xmm4, r14d, 2
  movzx r14d, byte ptr [r15+r9]
  pinsrw xmm4, r14d, 3
  WEIGHTS
  shr r14d, 8
  pinsrw xmm5, r14d, 0
  shr eax, 8
  pinsrw xmm5, eax, 1
  shr edx, 8
  pinsrw xmm5, edx, 2
  shr r9d, 8
  pinsrw xmm5, r9d, 3
  pmullw xmm4, xmm5
  psrlw xmm4, 8
  pcmpeqw xmm5, xmm5
  psrlw xmm5, 15
  pmaddwd xmm4, xmm5
  pshufd xmm5, xmm4, 1
  paddd xmm4, xmm5
  movd eax, xmm4
ENDFRAG ts_bilinear8

# The gradient mode: the value is u itself, (u >> 16) & 0xFF onto 8 bits, else u >> 8 (the palette
# takes its low byte).
FRAG ts_gradient8
  mov rax, r12
  sar rax, 16
  movzx eax, al
ENDFRAG ts_gradient8
FRAG ts_gradient32
  mov rax, r12
  sar rax, 8
ENDFRAG ts_gradient32
FRAG ts_palette
  movzx eax, al
  mov eax, [r11+rax*4]
ENDFRAG ts_palette

# A group's samples are gathered in xmm8 (which a sampled span's operation does not read: it has no
# constant source) and stored at once, so the operation's load of the group is one the store hands on;
# xmm15 holds the third while the fourth is sampled. A single sample is stored as it is.
FRAG ts_gather32_0
  movd xmm8, eax
ENDFRAG ts_gather32_0
FRAG ts_gather32_1
  movd xmm14, eax
  punpckldq xmm8, xmm14
ENDFRAG ts_gather32_1
FRAG ts_gather32_2
  movd xmm15, eax
ENDFRAG ts_gather32_2
FRAG ts_gather32_3
  movd xmm14, eax
  punpckldq xmm15, xmm14
  punpcklqdq xmm8, xmm15
  movdqu [rsi], xmm8
ENDFRAG ts_gather32_3
FRAG ts_store32
  mov [rsi], eax
ENDFRAG ts_store32
# Bytes: each value (at most 255) into its byte of xmm8.
FRAG ts_gather8_0
  movd xmm8, eax
ENDFRAG ts_gather8_0
.macro GATHER8 lane
FRAG ts_gather8_\lane
  shl eax, 8*\lane
  movd xmm14, eax
  por xmm8, xmm14
.if \lane == 3
  movd dword ptr [rsi], xmm8
.endif
ENDFRAG ts_gather8_\lane
.endm
GATHER8 1
GATHER8 2
GATHER8 3
FRAG ts_store8
  mov [rsi], al
ENDFRAG ts_store8

# The step of one coordinate, and its wrap: c - period when c >= period, else c + period when
# c < 0 (the period is positive, so the first never leaves c below 0).
.macro AXIS name, c, step, period
FRAG ts_step_\name
  add \c, [rbx+\step]
ENDFRAG ts_step_\name
FRAG ts_wrap_\name
  mov rax, \c
  sub rax, [rbx+\period]
  cmovge \c, rax
  mov rax, \c
  add rax, [rbx+\period]
  test \c, \c
  cmovs \c, rax
ENDFRAG ts_wrap_\name
.endm
AXIS u, r12, 32, 64
AXIS v, r13, 40, 72

.att_syntax prefix
.popsection
)ASM");

// Declares the two labels around a fragment, the end label lying just past its last byte. C
// linkage keeps the names as the assembly text spells them. A fragment added above needs a line in
// this list before EMIT can name it.
#define ZB_SAMPLER_FRAGMENT(name) extern "C" const uint8_t zbf_##name[], zbf_##name##_end[];
ZB_SAMPLER_FRAGMENT(ts_setup)
ZB_SAMPLER_FRAGMENT(ts_teardown)
ZB_SAMPLER_FRAGMENT(ts_nearest32)
ZB_SAMPLER_FRAGMENT(ts_nearest8)
ZB_SAMPLER_FRAGMENT(ts_bilinear32)
ZB_SAMPLER_FRAGMENT(ts_bilinear8)
ZB_SAMPLER_FRAGMENT(ts_fetch4_0)
ZB_SAMPLER_FRAGMENT(ts_fetch4_1)
ZB_SAMPLER_FRAGMENT(ts_fetch4_2)
ZB_SAMPLER_FRAGMENT(ts_fetch4_3)
ZB_SAMPLER_FRAGMENT(ts_blend4)
ZB_SAMPLER_FRAGMENT(ts_fetch8_0)
ZB_SAMPLER_FRAGMENT(ts_fetch8_1)
ZB_SAMPLER_FRAGMENT(ts_fetch8_2)
ZB_SAMPLER_FRAGMENT(ts_fetch8_3)
ZB_SAMPLER_FRAGMENT(ts_blend8)
ZB_SAMPLER_FRAGMENT(ts_bytes4)
ZB_SAMPLER_FRAGMENT(ts_pick_0)
ZB_SAMPLER_FRAGMENT(ts_pick_1)
ZB_SAMPLER_FRAGMENT(ts_pick_2)
ZB_SAMPLER_FRAGMENT(ts_pick_3)
ZB_SAMPLER_FRAGMENT(ts_gradient8)
ZB_SAMPLER_FRAGMENT(ts_gradient32)
ZB_SAMPLER_FRAGMENT(ts_palette)
ZB_SAMPLER_FRAGMENT(ts_gather32_0)
ZB_SAMPLER_FRAGMENT(ts_gather32_1)
ZB_SAMPLER_FRAGMENT(ts_gather32_2)
ZB_SAMPLER_FRAGMENT(ts_gather32_3)
ZB_SAMPLER_FRAGMENT(ts_gather8_0)
ZB_SAMPLER_FRAGMENT(ts_gather8_1)
ZB_SAMPLER_FRAGMENT(ts_gather8_2)
ZB_SAMPLER_FRAGMENT(ts_gather8_3)
ZB_SAMPLER_FRAGMENT(ts_store32)
ZB_SAMPLER_FRAGMENT(ts_store8)
ZB_SAMPLER_FRAGMENT(ts_step_u)
ZB_SAMPLER_FRAGMENT(ts_step_v)
ZB_SAMPLER_FRAGMENT(ts_wrap_u)
ZB_SAMPLER_FRAGMENT(ts_wrap_v)
#undef ZB_SAMPLER_FRAGMENT

namespace {

// [rsp] the dissolve position word, [rsp+8] to [rsp+32] the saved r12 to r15.
constexpr uint32_t kFrameSize = 64;

// What the words make of a sample: every choice the routine does not test.
struct SampleShape {
  // dest8 also sets the layout of the scratch area: bytes when true, 32-bit values otherwise.
  // gradient outranks bilinear, so both may be set and the source is still not read.
  bool dest8, gradient, bilinear, wrap;
  bool source8;  // bytes: onto 8 bits, or through the palette
  bool palette;  // the value is the palette's entry of the byte
};

// An 8-bit destination reads bytes whether or not the table bit is set, and stores them without a
// lookup. A 32-bit destination reads bytes only with the table bit, and then palette is set too.
SampleShape SampleShapeOf(uint32_t af) {
  SampleShape s{};
  s.dest8 = (af & kDestination8) != 0;
  s.gradient = (af & kGradientMode) != 0;
  s.bilinear = (af & kSampleBilinear) != 0;
  s.wrap = (af & kSampleWrap) != 0;
  const bool table = (af & kSourceThroughTable) != 0;
  s.source8 = s.dest8 || table;
  s.palette = table && !s.dest8;
  return s;
}

// Copies the bytes unchanged. The sampler fragments can be placed at any address because they hold
// no branches and address memory through registers alone.
void Emit(CodeAssembler& a, const Fragment& f) { a.Emit(f.begin, f.end); }
#define EMIT(name) Emit(a, FRAGMENT(name))

// Indexed by lane, and to be emitted in the order 0 to 3: lane 0 overwrites whatever xmm8 held,
// lane 2 starts the upper half in xmm15, and lane 3 joins the halves and writes the group to the
// scratch area.
const Fragment kGather32[4] = {FRAGMENT(ts_gather32_0), FRAGMENT(ts_gather32_1), FRAGMENT(ts_gather32_2),
                               FRAGMENT(ts_gather32_3)};

// From one pixel to the next. The gradient mode's v stays, and nothing reads it.
void EmitStep(CodeAssembler& a, const SampleShape& s) {
  // The sample must already be out of eax at this point, since the wrap uses rax as scratch.
  EMIT(ts_step_u);
  // One correction per step is enough for a source coordinate, because WrapsInside limits the step
  // to one period. With a period of 0x30000, u = 0x28000 and a step of 0x10000 give 0x38000, which
  // wraps to 0x8000.
  if (s.wrap) EMIT(ts_wrap_u);
  if (!s.gradient) {
    EMIT(ts_step_v);
    if (s.wrap) EMIT(ts_wrap_v);
  }
}

// One sample into lane `lane` of a group (-1: a single pixel), then the step to the next pixel.
void EmitSample(CodeAssembler& a, const SampleShape& s, int lane) {
  if (s.gradient) {
    if (s.dest8) {
      // The two gradient forms take different bits of u. For u = 0x01234567 this one gives 0x23,
      // the low byte of the whole part, while ts_gradient32 gives 0x012345, of which the palette
      // uses 0x45, the top of the fraction.
      EMIT(ts_gradient8);
    } else {
      EMIT(ts_gradient32);
    }
  } else if (s.bilinear) {
    if (s.source8) {
      // With a palette it is the byte values that are blended, and the result is then looked up.
      // Each term is truncated before the sum: halfway between four pixels of 255 every weight is
      // 64, each term is 63 and the sample is 252. ts_blend8 truncates at the same points, so a
      // pixel gets the same value in a group as on its own.
      EMIT(ts_bilinear8);
    } else {
      // Here the channels are summed before the shift, so the same four pixels of 255 with weights
      // of 64 give 255 x 256 >> 8 = 255.
      EMIT(ts_bilinear32);
    }
  } else if (s.source8) {
    EMIT(ts_nearest8);
  } else {
    EMIT(ts_nearest32);
  }
  // Turns the byte in eax into a 32-bit colour, so it has to come before the store. Without it r11
  // is not read, and the path's table may be null.
  if (s.palette) EMIT(ts_palette);
  if (lane < 0) {
    Emit(a, s.dest8 ? FRAGMENT(ts_store8) : FRAGMENT(ts_store32));
  } else {
    // Each lane shifts its byte into place and ORs it into xmm8, so lane 0, which clears the
    // register, must come first; a value of 0x7F in lane 2 becomes 0x7F0000. Lane 3 stores the
    // four bytes together.
    const Fragment gather8[4] = {FRAGMENT(ts_gather8_0), FRAGMENT(ts_gather8_1), FRAGMENT(ts_gather8_2),
                                 FRAGMENT(ts_gather8_3)};
    Emit(a, (s.dest8 ? gather8 : kGather32)[lane]);
  }
  EmitStep(a, s);
}

// Four samples into the scratch area: the bilinear ones with the weights of the four made at once.
void EmitGroup(CodeAssembler& a, const SampleShape& s) {
  // Only bilinear samples have weights worth making together; nearest and gradient groups are four
  // single samples gathered in a register.
  if (!s.bilinear || s.gradient) {
    for (int lane = 0; lane < 4; ++lane) EmitSample(a, s, lane);
    return;
  }
  // The lane number picks the register that keeps the four neighbours, xmm0 to xmm3. Lane 0 also
  // clears xmm12 and xmm14, which collect the fractions, so the order matters here as well.
  const Fragment fetch32[4] = {FRAGMENT(ts_fetch4_0), FRAGMENT(ts_fetch4_1), FRAGMENT(ts_fetch4_2),
                               FRAGMENT(ts_fetch4_3)};
  const Fragment fetch8[4] = {FRAGMENT(ts_fetch8_0), FRAGMENT(ts_fetch8_1), FRAGMENT(ts_fetch8_2),
                              FRAGMENT(ts_fetch8_3)};
  for (int lane = 0; lane < 4; ++lane) {
    Emit(a, (s.source8 ? fetch8 : fetch32)[lane]);
    // The step can follow at once because the fetch has already saved both the neighbours and the
    // fractions; the blend needs no coordinates.
    EmitStep(a, s);
  }
  if (!s.source8) {
    // For fx = 0x4000 and fy = 0x8000 the weights w00, w10, w01, w11 are 0x6000, 0x2000, 0x6000,
    // 0x2000, which (w + 63) >> 8 turns into 96, 32, 96, 32, together 256. The bytes are widened
    // against xmm7, which must be zero; no sampler fragment sets it.
    EMIT(ts_blend4);
    return;
  }
  // Leaves one value of at most 255 in each dword of xmm0, so packing them to bytes below does not
  // saturate.
  EMIT(ts_blend8);
  if (s.dest8) {
    EMIT(ts_bytes4);
    return;
  }
  // The lookup takes one index at a time, so the lanes go through eax. xmm0 survives the loop: the
  // palette fragment touches only eax, and the gather uses xmm8, xmm14 and xmm15, whose weights
  // are no longer needed.
  const Fragment picks[4] = {FRAGMENT(ts_pick_0), FRAGMENT(ts_pick_1), FRAGMENT(ts_pick_2), FRAGMENT(ts_pick_3)};
  for (int lane = 0; lane < 4; ++lane) {
    Emit(a, picks[lane]);
    EMIT(ts_palette);
    Emit(a, kGather32[lane]);
  }
}

bool InArea(int64_t c, int64_t limit) { return c >= 0 && c < limit; }

// Without the wrap: both ends of the span inside [0, limit) (the coordinates move in a line).
bool EndsInside(int64_t c, int64_t step, int32_t count, int64_t limit) {
  // The last pixel lies count - 1 steps from the first; the step after it is taken but not
  // sampled. From 0 in steps of 0x8000 with a limit of 0x20000, four pixels end at 0x18000 and
  // pass, while five end at 0x20000 and fail. A product or sum that overflows counts as outside.
  int64_t reach = 0, last = 0;
  if (__builtin_mul_overflow(step, int64_t{count} - 1, &reach) || __builtin_add_overflow(c, reach, &last)) return false;
  return InArea(c, limit) && InArea(last, limit);
}

// With it: the start inside, a period within the area and steps of at most one period, so every
// wrapped coordinate stays in [0, period).
bool WrapsInside(int64_t c, int64_t step, int64_t period, int64_t limit) {
  // The count does not matter here, since every step is followed by a wrap. From c in [0, period)
  // a step leads to at least -period and to less than twice the period, and a single correction
  // brings either back into range.
  return InArea(c, period) && period <= limit && step >= -period && step <= period;
}

}  // namespace

// The pixel operation alone decides: every combination of shape flags has its sampling fragments.
bool SampledPathsGenerated(uint32_t pf, uint32_t af) { return pixelop::Builds(pf, af); }

uint8_t* GenerateSampledPaths(uint32_t pf, uint32_t af, size_t* length) {
  if (!SampledPathsGenerated(pf, af)) return nullptr;
  const SampleShape s = SampleShapeOf(af);
  CodeAssembler a;
  a.SetName("rotatepixels");
  a.Prologue(kFrameSize);
  const uint32_t scope = a.NewScope();
  // r12 to r15 are not listed because ts_setup and ts_teardown save and restore them in the frame.
  a.UseRegisters(kRegRax | kRegRbx | kRegRdx | kRegRsi);
  EMIT(setup);
  // Expects the SampledPath in rsi, moves it to rbx and then reloads rsi with the scratch area, so
  // it has to follow the general setup and precede any sample.
  EMIT(ts_setup);
  // Groups of four samples, each blended by the four-pixel operation, then the rest one by one.
  a.Label(scope, "MainLoop");
  EMIT(cmp_count4);
  // The jump reads the flags of the comparison just emitted, so nothing may come between them.
  // Seven pixels make one group and three single ones.
  a.Jump(scope, "SingleLoop", "l");
  EmitGroup(a, s);
  pixelop::EmitSampled(a, pf, af, true);
  EMIT(sub_count4);
  a.Jump(scope, "MainLoop", "mp");
  a.Label(scope, "SingleLoop");
  EMIT(test_count);
  // A count that is a multiple of four, or below four and zero, ends here; the loop below tests
  // only after drawing a pixel and would otherwise draw one too many.
  a.Jump(scope, "NoMorePixels", "z");
  a.Label(scope, "SinglePixelLoop");
  EmitSample(a, s, -1);
  pixelop::EmitSampled(a, pf, af, false);
  EMIT(dec_count);
  a.Jump(scope, "SinglePixelLoop", "nz");
  a.Label(scope, "NoMorePixels");
  // Must come before the epilogue, while rsp still addresses the saved registers.
  EMIT(ts_teardown);
  a.Epilogue();
  uint8_t* code = a.Finish();
  // On failure the caller's length is left as it was; a null length is accepted.
  if (code && length) *length = a.Length();
  return code;
}

// The record is filled in before the source is checked, so after a false answer it may hold values
// that must not be drawn from.
bool SampledPathOf(const span::SampledArgs& a, uint32_t af, int32_t count, SampledPath* path) {
  const SampleShape s = SampleShapeOf(af);
  // EndsInside relies on a count of at least one. The table is required only when the routine
  // looks values up in it, so an 8-bit destination passes without one.
  if (count <= 0 || (s.palette && !a.table)) return false;
  // The gradient mode does not step v, so its period is not tested there.
  if (s.wrap && (a.wrapU <= 0 || (!s.gradient && a.wrapV <= 0))) return false;
  // The pitch arrives in pixels and the fragments need bytes: a pitch of 100 becomes 400 for a
  // 32-bit source and stays 100 for bytes.
  const intptr_t bytes = s.source8 ? 1 : 4;
  *path = SampledPath{static_cast<const uint8_t*>(a.source),
                      static_cast<intptr_t>(a.sourcePitch) * bytes,
                      a.u,
                      a.v,
                      a.du,
                      a.dv,
                      int64_t{a.sourceWidth} - 1,
                      int64_t{a.sourceHeight} - 1,
                      a.wrapU,
                      a.wrapV,
                      a.table};
  if (s.gradient) return true;  // nothing of the source is read
  if (!a.source || a.sourceWidth <= 0 || a.sourceHeight <= 0) return false;
  // The limits are in 16.16 like the coordinates, widened first so that the shift cannot overflow.
  // A width of 3 gives 0x30000, so the largest u is 0x2FFFF, in column 2. Bilinear sampling needs
  // no narrower limit, as NEIGHBOURS clamps column 3 back to 2; with the wrap, too, the neighbour
  // is clamped, not wrapped.
  const int64_t limitU = int64_t{a.sourceWidth} << 16, limitV = int64_t{a.sourceHeight} << 16;
  if (s.wrap) return WrapsInside(a.u, a.du, a.wrapU, limitU) && WrapsInside(a.v, a.dv, a.wrapV, limitV);
  return EndsInside(a.u, a.du, count, limitU) && EndsInside(a.v, a.dv, count, limitV);
}
