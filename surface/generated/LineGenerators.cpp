#include "surface/generated/LineGenerators.h"

#include "surface/generated/CodeAssembler.h"
#include "surface/generated/PixelFragments.h"
#include "surface/generated/PixelGenerators.h"
#include "surface/kernels/BlendKernels.h"

using namespace blend;

// The fragments of the loops (the pixel operation is the span routine's). On the stack above the
// return address: the position word [rbp+16], then the kind's own arguments from [rbp+24]. A line
// keeps r11 the fraction, r9 the step and r8 the pitch in bytes (each less the pixel the operation
// has already moved on where its step includes that pixel), r10 the pixels left; a gradient xmm8
// the four 8.8 or 16.16 channel values (one for bytes and table indices), xmm9 their increments,
// [rsp+8] the pixel (or four) the operation reads, r11 the table.
#define ZB_LINE_FRAGMENT(name) extern "C" const uint8_t zbf_##name[], zbf_##name##_end[];
ZB_LINE_FRAGMENT(line_setup)
ZB_LINE_FRAGMENT(line_whole32)
ZB_LINE_FRAGMENT(line_whole8)
ZB_LINE_FRAGMENT(line_steep32)
ZB_LINE_FRAGMENT(line_steep8)
ZB_LINE_FRAGMENT(line_flat32)
ZB_LINE_FRAGMENT(line_whole_step)
ZB_LINE_FRAGMENT(line_carry)
ZB_LINE_FRAGMENT(line_flat_dissolve)
ZB_LINE_FRAGMENT(line_flat_step)
ZB_LINE_FRAGMENT(line_steep_step32)
ZB_LINE_FRAGMENT(line_steep_step8)
ZB_LINE_FRAGMENT(line_steep_dissolve)
ZB_LINE_FRAGMENT(grad_setup)
ZB_LINE_FRAGMENT(grad_table)
ZB_LINE_FRAGMENT(grad_channels8)
ZB_LINE_FRAGMENT(grad_channels16)
ZB_LINE_FRAGMENT(grad_channel8)
ZB_LINE_FRAGMENT(grad_channel16)
ZB_LINE_FRAGMENT(grad_start)
ZB_LINE_FRAGMENT(grad_next8)
ZB_LINE_FRAGMENT(grad_next16)
ZB_LINE_FRAGMENT(grad_next4_8)
ZB_LINE_FRAGMENT(grad_next4_16)
ZB_LINE_FRAGMENT(grad_put32)
ZB_LINE_FRAGMENT(grad_put_table)
ZB_LINE_FRAGMENT(grad_put8)
#undef ZB_LINE_FRAGMENT

asm(R"ASM(
.pushsection .rodata.zb_line_fragments, "a"
.intel_syntax noprefix
)ASM" ZB_FRAGMENT_MACROS R"ASM(

# ---- lines ----
FRAG line_setup
  mov r10, [rbp+48]
  mov r11, [rbp+24]
  mov r9, [rbp+32]
  mov r8, [rbp+40]
ENDFRAG line_setup
# The pixel operation has moved the destination one pixel on; the steps count from there.
FRAG line_whole32
  lea r9, [r9*4-4]
ENDFRAG line_whole32
FRAG line_whole8
  dec r9
ENDFRAG line_whole8
FRAG line_steep32
  lea r8, [r8*4-4]
ENDFRAG line_steep32
FRAG line_steep8
  dec r8
ENDFRAG line_steep8
FRAG line_flat32
  shl r8, 2
ENDFRAG line_flat32
FRAG line_whole_step
  add rdi, r9
ENDFRAG line_whole_step
# k = (f + step) >> 16 into rax, f = (f + step) AND 0xFFFF.
FRAG line_carry
  add r11, r9
  mov rax, r11
  sar rax, 16
  movzx r11d, r11w
ENDFRAG line_carry
# Flat: k rows down, the position word 1024 k on.
FRAG line_flat_dissolve
  mov edx, eax
  shl edx, 10
  add [rsp], edx
ENDFRAG line_flat_dissolve
FRAG line_flat_step
  imul rax, r8
  add rdi, rax
ENDFRAG line_flat_step
# Steep: a row down and k pixels along, the position word k + 1023 on.
FRAG line_steep_step32
  lea rdi, [rdi+rax*4]
  add rdi, r8
ENDFRAG line_steep_step32
FRAG line_steep_step8
  add rdi, rax
  add rdi, r8
ENDFRAG line_steep_step8
FRAG line_steep_dissolve
  add eax, 1023
  add [rsp], eax
ENDFRAG line_steep_dissolve

# ---- gradients ----
# The count, the operation's source, the channel values and increments cleared ([rsp+16] and
# [rsp+32], four 32-bit lanes each).
FRAG grad_setup
  movsxd r10, dword ptr [rbp+40]
  lea rsi, [rsp+8]
  pxor xmm8, xmm8
  movdqu [rsp+16], xmm8
  movdqu [rsp+32], xmm8
ENDFRAG grad_setup
FRAG grad_table
  mov r11, [rbp+48]
ENDFRAG grad_table
# Channel k of c0 and c1 (bytes of [rbp+24] and [rbp+32]): the value c0 2^s + 2^(s-1) and the
# increment (d 2^s +- half) / count (d = c1 - c0, the half taking d's sign, truncated towards 0).
.macro GRAD_CHANNEL k, s, half
  movzx eax, byte ptr [rbp+24+\k]
  movzx r9d, byte ptr [rbp+32+\k]
  sub r9d, eax
  shl eax, \s
  add eax, 1 << (\s - 1)
  mov [rsp+16+4*\k], eax
  mov eax, r9d
  shl eax, \s
  sar r9d, 31
  mov edx, \half
  xor edx, r9d
  sub edx, r9d
  add eax, edx
  cdq
  idiv r10d
  mov [rsp+32+4*\k], eax
.endm
FRAG grad_channels8
  GRAD_CHANNEL 0, 8, 127
  GRAD_CHANNEL 1, 8, 127
  GRAD_CHANNEL 2, 8, 127
  GRAD_CHANNEL 3, 8, 127
ENDFRAG grad_channels8
FRAG grad_channels16
  GRAD_CHANNEL 0, 16, 0x7FFF
  GRAD_CHANNEL 1, 16, 0x7FFF
  GRAD_CHANNEL 2, 16, 0x7FFF
  GRAD_CHANNEL 3, 16, 0x7FFF
ENDFRAG grad_channels16
FRAG grad_channel8
  GRAD_CHANNEL 0, 8, 127
ENDFRAG grad_channel8
FRAG grad_channel16
  GRAD_CHANNEL 0, 16, 0x7FFF
ENDFRAG grad_channel16
FRAG grad_start
  movdqu xmm8, [rsp+16]
  movdqu xmm9, [rsp+32]
ENDFRAG grad_start
# The next value of each channel, value >> s clamped to 0-255 by the saturating packs, into the
# low bytes of xmm0; the values move on.
.macro GRAD_NEXT s
  movdqa xmm0, xmm8
  psrad xmm0, \s
  packssdw xmm0, xmm0
  packuswb xmm0, xmm0
  paddd xmm8, xmm9
.endm
FRAG grad_next8
  GRAD_NEXT 8
ENDFRAG grad_next8
FRAG grad_next16
  GRAD_NEXT 16
ENDFRAG grad_next16
# Four pixels' colours at once into the sixteen bytes at [rsi].
.macro GRAD_NEXT4 s
  movdqa xmm0, xmm8
  paddd xmm8, xmm9
  movdqa xmm1, xmm8
  paddd xmm8, xmm9
  movdqa xmm2, xmm8
  paddd xmm8, xmm9
  movdqa xmm3, xmm8
  paddd xmm8, xmm9
  psrad xmm0, \s
  psrad xmm1, \s
  psrad xmm2, \s
  psrad xmm3, \s
  packssdw xmm0, xmm1
  packssdw xmm2, xmm3
  packuswb xmm0, xmm2
  movdqu [rsi], xmm0
.endm
FRAG grad_next4_8
  GRAD_NEXT4 8
ENDFRAG grad_next4_8
FRAG grad_next4_16
  GRAD_NEXT4 16
ENDFRAG grad_next4_16
FRAG grad_put32
  movd dword ptr [rsi], xmm0
ENDFRAG grad_put32
FRAG grad_put_table
  movd eax, xmm0
  movzx eax, al
  mov eax, [r11+rax*4]
  mov [rsi], eax
ENDFRAG grad_put_table
FRAG grad_put8
  movd eax, xmm0
  mov [rsi], al
ENDFRAG grad_put8

.att_syntax prefix
.popsection
)ASM");

namespace {

// The local area: [rsp] the position word, [rsp+8] a gradient's pixels (one, or four to [rsp+24]),
// [rsp+16] and [rsp+32] its starting values and increments (read before the first pixel).
constexpr uint32_t kFrameSize = 64;

void Emit(CodeAssembler& a, const Fragment& f) { a.Emit(f.begin, f.end); }

bool GeneratedMode(uint32_t af) { return (af & kModeField) != 0; }
bool VectorMode(uint32_t af) { return (af & kModeField) == kModeMmx || (af & kModeField) == kModeSse; }

// A single pixel is 32-bit and has no mask, whatever the words say (as BlendSinglePixel).
uint32_t SinglePixelWord(uint32_t af) { return af & ~(kMaskPlane | kDestination8); }

uint8_t* Finished(CodeAssembler& a, size_t* length) {
  a.Epilogue();
  uint8_t* code = a.Finish();
  if (code && length) *length = a.Length();
  return code;
}

uint8_t* SinglePixel(const char* name, uint32_t pf, uint32_t af, size_t* length) {
  af = SinglePixelWord(af);
  CodeAssembler a;
  a.SetName(name);
  a.Prologue(kFrameSize);
  a.NewScope();
  // The source pixel is read where it lies, as a loop's pixel at [rsi].
  pixelop::EmitSetup(a, pf, af, pixelop::From::kScratch);
  pixelop::EmitPixel(a, pf, af, pixelop::From::kScratch);
  return Finished(a, length);
}

// The line's step after each pixel, by its kind (kLineWholePixels whole pixels, kLineSteep steep).
void EmitLineStep(CodeAssembler& a, uint32_t pf, uint32_t af) {
  const bool dest8 = (af & kDestination8) != 0, dissolve = pixelop::Dissolves(pf, af);
  if (af & kLineWholePixels) {
    Emit(a, FRAGMENT(line_whole_step));
    return;
  }
  Emit(a, FRAGMENT(line_carry));
  if (af & kLineSteep) {
    Emit(a, dest8 ? FRAGMENT(line_steep_step8) : FRAGMENT(line_steep_step32));
    if (dissolve) Emit(a, FRAGMENT(line_steep_dissolve));
  } else {
    if (dissolve) Emit(a, FRAGMENT(line_flat_dissolve));
    Emit(a, FRAGMENT(line_flat_step));
  }
}

// The step registers made relative to the pixel the operation moves on.
void EmitLineSetup(CodeAssembler& a, uint32_t af) {
  const bool dest8 = (af & kDestination8) != 0;
  Emit(a, FRAGMENT(line_setup));
  if (af & kLineWholePixels) {
    Emit(a, dest8 ? FRAGMENT(line_whole8) : FRAGMENT(line_whole32));
  } else if (af & kLineSteep) {
    Emit(a, dest8 ? FRAGMENT(line_steep8) : FRAGMENT(line_steep32));
  } else if (!dest8) {
    Emit(a, FRAGMENT(line_flat32));
  }
}

// The gradient's case: onto 8 bits, through the table, or four channels; the precision.
struct GradientCase {
  bool dest8, table, high;
  const char* loop;
};
GradientCase GradientCaseOf(uint32_t af) {
  GradientCase g{};
  g.dest8 = (af & kDestination8) != 0;
  g.table = !g.dest8 && (af & kSourceThroughTable) != 0;
  g.high = (af & kLineSteep) != 0;
  g.loop = g.dest8          ? "TopOf8BitGradient"
           : g.table        ? "TopOfPalettedGradient"
           : g.high         ? "TopOfHighPrecGradient"
           : VectorMode(af) ? "TopOfMMXGradient"
                            : "TopOfGradient";
  return g;
}

}  // namespace

bool SinglePixelGenerated(uint32_t pf, uint32_t af) {
  return GeneratedMode(af) && pixelop::Builds(pf, SinglePixelWord(af));
}

bool SinglePixelHybridGenerated(uint32_t pf, uint32_t af) { return VectorMode(af) && SinglePixelGenerated(pf, af); }

// A line reads no mask: with the mask plane it is left to the portable kernel.
bool DrawLineGenerated(uint32_t pf, uint32_t af) {
  return GeneratedMode(af) && !(af & kMaskPlane) && pixelop::Builds(pf, af);
}

bool GradientFillGenerated(uint32_t pf, uint32_t af) { return GeneratedMode(af) && pixelop::Builds(pf, af); }

uint8_t* GenerateBlitPixel(uint32_t pf, uint32_t af, size_t* length) {
  return SinglePixelGenerated(pf, af) ? SinglePixel("blitpixel", pf, af, length) : nullptr;
}

uint8_t* GenerateBlitPixelHybrid(uint32_t pf, uint32_t af, size_t* length) {
  return SinglePixelHybridGenerated(pf, af) ? SinglePixel("blitpixel_hybrid", pf, af, length) : nullptr;
}

uint8_t* GenerateDrawLine(uint32_t pf, uint32_t af, size_t* length) {
  if (!DrawLineGenerated(pf, af)) return nullptr;
  const bool dest8 = (af & kDestination8) != 0;
  const char* loop = dest8 ? "Single8BitLoop" : "PixelLoop";
  CodeAssembler a;
  a.SetName("drawline");
  a.Prologue(kFrameSize);
  const uint32_t scope = a.NewScope();
  pixelop::EmitSetup(a, pf, af, pixelop::From::kConstant);
  EmitLineSetup(a, af);
  a.UseRegisters(kRegRax | kRegRdx | kRegRdi);
  Emit(a, FRAGMENT(test_count));
  a.Jump(scope, "NoMorePixels", "z");
  a.Label(scope, loop);
  pixelop::EmitPixel(a, pf, af, pixelop::From::kConstant);
  EmitLineStep(a, pf, af);
  Emit(a, FRAGMENT(dec_count));
  a.Jump(scope, loop, "nz");
  a.Label(scope, "NoMorePixels");
  return Finished(a, length);
}

uint8_t* GenerateGradientFill(uint32_t pf, uint32_t af, size_t* length) {
  if (!GradientFillGenerated(pf, af)) return nullptr;
  const GradientCase g = GradientCaseOf(af);
  CodeAssembler a;
  a.SetName("gradientfill");
  a.Prologue(kFrameSize);
  const uint32_t scope = a.NewScope();
  pixelop::EmitSetup(a, pf, af, pixelop::From::kScratch);
  a.UseRegisters(kRegRax | kRegRdx | kRegRsi | kRegRdi);
  Emit(a, FRAGMENT(grad_setup));
  if (g.table) Emit(a, FRAGMENT(grad_table));
  if (g.dest8 || g.table) {
    Emit(a, g.high ? FRAGMENT(grad_channel16) : FRAGMENT(grad_channel8));
  } else {
    Emit(a, g.high ? FRAGMENT(grad_channels16) : FRAGMENT(grad_channels8));
  }
  Emit(a, FRAGMENT(grad_start));
  if (!g.dest8 && !g.table) {  // colours four at a time, then the rest one by one
    a.Label(scope, "MainLoop");
    Emit(a, FRAGMENT(cmp_count4));
    a.Jump(scope, "SingleLoop", "l");
    Emit(a, g.high ? FRAGMENT(grad_next4_16) : FRAGMENT(grad_next4_8));
    pixelop::EmitFourPixels(a, pf, af);
    Emit(a, FRAGMENT(sub_count4));
    a.Jump(scope, "MainLoop", "mp");
    a.Label(scope, "SingleLoop");
    Emit(a, FRAGMENT(test_count));
    a.Jump(scope, "NoMorePixels", "z");
  }
  a.Label(scope, g.loop);
  Emit(a, g.high ? FRAGMENT(grad_next16) : FRAGMENT(grad_next8));
  Emit(a, g.dest8 ? FRAGMENT(grad_put8) : g.table ? FRAGMENT(grad_put_table) : FRAGMENT(grad_put32));
  pixelop::EmitPixel(a, pf, af, pixelop::From::kScratch);
  Emit(a, FRAGMENT(dec_count));
  a.Jump(scope, g.loop, "nz");
  a.Label(scope, "NoMorePixels");
  return Finished(a, length);
}
