// The fragments of soft light, hard light, colour dodge, colour burn and the normalised colourise
// pair. Each works on four pixels (sixteen channels) at once and writes what the portable kernel
// writes for every input: the integer formulas run in words where their products fit 16 bits, the
// divisions and the square root in single precision where the rounded quotient truncates to the
// integer one (the bounds are derived at each fragment). Like every pixel-op fragment they leave
// xmm8 and xmm9 alone: those belong to the routine around the op (a gradient's values and steps).
#include "surface/generated/BlendOpFragments.h"

#include "surface/kernels/BlendKernels.h"

// The block has to restore section and syntax at its end because the compiler's own assembly
// follows it in the same stream. The macros expect xmm7 to be zero (the unpacks widen bytes with
// it), xmm13 all ones (shifted to make 1, 128 and 255, xored to make 255 - x) and xmm11 to hold
// 255 in every dword. Hard light with s = 200, d = 100: 255 - 200 = 55, doubled plus 1 is 111,
// times 155 is 17205, >> 8 is 67, and 255 - 67 gives 188.
asm(R"ASM(
.pushsection .rodata.zb_pixel_fragments, "a"
.intel_syntax noprefix
)ASM" ZB_FRAGMENT_MACROS ZB_COLOUR_FACTOR R"ASM(

# s > 128 per word of \s picks \above, else \below; the choice goes to \s (\t scratch).
.macro PICK_ABOVE_128 s, above, below, t
  movdqa \t, xmm13
  psrlw \t, 15
  psllw \t, 7
  pcmpgtw \s, \t
  pand \above, \s
  pandn \s, \below
  por \s, \above
.endm
# Eight channels of the source into xmm4 and of the destination into xmm5 as words (\unpack
# punpcklbw the low eight bytes, punpckhbw the high ones).
.macro WORDS unpack
  movdqa xmm4, xmm0
  \unpack xmm4, xmm7
  movdqa xmm5, xmm1
  \unpack xmm5, xmm7
.endm
# A fragment that runs \half on the low and on the high eight channels; each half leaves its words
# in xmm4.
.macro BY_HALVES name, half
FRAG \name
  WORDS punpcklbw
  \half
  movdqa xmm2, xmm4
  WORDS punpckhbw
  \half
  packuswb xmm2, xmm4
ENDFRAG \name
.endm

# Hard light: s <= 128 ? (s d) >> 7 : 255 - (((255 - d)(511 - 2 s)) >> 8). The first product is at
# most 128 x 255 and the second (for s >= 129) 255 x 253, both within an unsigned word; where a
# formula does not apply its words may wrap and are dropped.
.macro HARD_LIGHT
  movdqa xmm12, xmm4
  pmullw xmm12, xmm5
  psrlw xmm12, 7
  movdqa xmm15, xmm13
  psrlw xmm15, 8
  movdqa xmm14, xmm15
  psubw xmm14, xmm4
  paddw xmm14, xmm14
  psubw xmm14, xmm13
  pxor xmm5, xmm15
  pmullw xmm14, xmm5
  psrlw xmm14, 8
  psubw xmm15, xmm14
  PICK_ABOVE_128 xmm4, xmm15, xmm12, xmm14
.endm
BY_HALVES op_hard_light, HARD_LIGHT

# Soft light: s <= 128 ? (((d d) >> 8)(128 - s) >> 7) + ((s d) >> 7)
#                      : ((r (s - 127)) >> 7) + (((255 - s) d) >> 7), r = floor(sqrt(256 d)).
# Every product is at most 255 x 255 (d d, s d) or 255 x 128, within an unsigned word; the sums are
# at most 255. r: 256 d is below 2^24, so its single-precision square root is correctly rounded,
# and the root of a whole number that is not a square lies more than 1 / 512 below the next whole
# number, far beyond the rounding, so truncating it gives the floor.
.macro SQRT256_DWORDS to, unpack
  movdqa \to, xmm5
  \unpack \to, xmm7
  pslld \to, 8
  cvtdq2ps \to, \to
  sqrtps \to, \to
  cvttps2dq \to, \to
.endm
.macro SOFT_LIGHT
  SQRT256_DWORDS xmm14, punpcklwd
  SQRT256_DWORDS xmm15, punpckhwd
  packssdw xmm14, xmm15
  movdqa xmm15, xmm13
  psrlw xmm15, 15
  psllw xmm15, 7
  movdqa xmm12, xmm4
  psubw xmm12, xmm15
  psubw xmm12, xmm13
  pmullw xmm14, xmm12
  psrlw xmm14, 7
  movdqa xmm12, xmm13
  psrlw xmm12, 8
  psubw xmm12, xmm4
  pmullw xmm12, xmm5
  psrlw xmm12, 7
  paddw xmm14, xmm12
  movdqa xmm12, xmm5
  pmullw xmm12, xmm5
  psrlw xmm12, 8
  psubw xmm15, xmm4
  pmullw xmm12, xmm15
  psrlw xmm12, 7
  movdqa xmm15, xmm4
  pmullw xmm15, xmm5
  psrlw xmm15, 7
  paddw xmm12, xmm15
  PICK_ABOVE_128 xmm4, xmm14, xmm12, xmm15
.endm
BY_HALVES op_soft_light, SOFT_LIGHT

# Dodge and burn both are Q(x, y) = min(floor(255 x / y), 255) with y = 0 giving 255: dodge is
# Q(d, 255 - s), burn 255 - Q(255 - d, s) (its signed quotient (255 d - 65025) / s truncates toward
# zero, to -floor(255 (255 - d) / s)). 255 x is at most 65025 and exact in single precision; the
# rounded quotient is within q 2^-24 <= 0.004 / y of the true one, and a quotient that is not whole
# lies at least 1 / y below the next whole number, so truncating gives the floor. Where y is 0 the
# quotient is infinite or (0 / 0) not a number, and minps answers its second operand, 255, for both.
# Four channels a turn, the quarter chosen by the unpacks \bytes (to words) and \words (to dwords).
.macro QUOTIENT x, y, bytes, words, to
  movdqa \to, \x
  \bytes \to, xmm7
  \words \to, xmm7
  movdqa xmm12, \y
  \bytes xmm12, xmm7
  \words xmm12, xmm7
  cvtdq2ps \to, \to
  mulps \to, xmm15
  cvtdq2ps xmm12, xmm12
  divps \to, xmm12
  minps \to, xmm15
  cvttps2dq \to, \to
.endm
.macro QUOTIENTS x, y
  mov eax, 0x437F0000
  movd xmm15, eax
  pshufd xmm15, xmm15, 0
  QUOTIENT \x, \y, punpcklbw, punpcklwd, xmm2
  QUOTIENT \x, \y, punpcklbw, punpckhwd, xmm4
  packssdw xmm2, xmm4
  QUOTIENT \x, \y, punpckhbw, punpcklwd, xmm4
  QUOTIENT \x, \y, punpckhbw, punpckhwd, xmm5
  packssdw xmm4, xmm5
  packuswb xmm2, xmm4
.endm
FRAG op_color_dodge
  movdqa xmm14, xmm0
  pxor xmm14, xmm13
  QUOTIENTS xmm1, xmm14
ENDFRAG op_color_dodge
FRAG op_color_burn
  movdqa xmm14, xmm1
  pxor xmm14, xmm13
  QUOTIENTS xmm14, xmm0
  pxor xmm2, xmm13
ENDFRAG op_color_burn

# The normalised colourise: y = L(\by); with m the largest colour channel of \scaled, y = floor(255 y
# / m) when m > 0 (single precision: exact by the bound of the dodge above, and 255 y / 255 is y
# itself, so m = 0 divides by 255); f = y + (y >> 7), at most 65533; every channel c of \scaled
# (alpha too) min((c f) >> 8, 255). c f has up to 24 bits: its low and high words make (c f) >> 8,
# at most 65277, and the unsigned saturating subtraction of 255 takes the excess off.
# L = ((G + 1) 150 >> 8) + ((R + 1) 76 >> 8) + ((B + 1) 29 >> 8): each term in a word by itself (the
# alpha's weight 0), then pmaddwd adds the word pairs and the two pairs of each pixel are added.
.macro LUM_TERMS from, unpack, to
  movdqa \to, \from
  \unpack \to, xmm7
  psubw \to, xmm13
  pmullw \to, xmm15
  psrlw \to, 8
  pmaddwd \to, xmm14
.endm
.macro SCALE_WORDS from, unpack, f, to
  movdqa \to, \from
  \unpack \to, xmm7
  movdqa xmm5, \to
  pmullw \to, \f
  pmulhuw xmm5, \f
  psrlw \to, 8
  psllw xmm5, 8
  por \to, xmm5
  movdqa xmm5, \to
  psubusw xmm5, xmm15
  psubw \to, xmm5
.endm
.macro NORM_COLORIZE scaled, by
  mov rax, 0x0000004C0096001D
  movq xmm15, rax
  punpcklqdq xmm15, xmm15
  movdqa xmm14, xmm13
  psrlw xmm14, 15
  LUM_TERMS \by, punpcklbw, xmm4
  LUM_TERMS \by, punpckhbw, xmm5
  movdqa xmm12, xmm4
  shufps xmm4, xmm5, 0x88
  shufps xmm12, xmm5, 0xDD
  paddd xmm4, xmm12
  movdqa xmm12, \scaled
  movdqa xmm5, \scaled
  psrld xmm5, 8
  pmaxub xmm12, xmm5
  psrld xmm5, 8
  pmaxub xmm12, xmm5
  pand xmm12, xmm11
  movdqa xmm5, xmm12
  pcmpeqd xmm5, xmm7
  pand xmm5, xmm11
  por xmm12, xmm5
  mov eax, 0x437F0000
  movd xmm15, eax
  pshufd xmm15, xmm15, 0
  cvtdq2ps xmm4, xmm4
  mulps xmm4, xmm15
  cvtdq2ps xmm12, xmm12
  divps xmm4, xmm12
  cvttps2dq xmm4, xmm4
  COLOUR_FACTOR
  movdqa xmm15, xmm13
  psrlw xmm15, 8
  SCALE_WORDS \scaled, punpcklbw, xmm4, xmm2
  SCALE_WORDS \scaled, punpckhbw, xmm12, xmm14
  packuswb xmm2, xmm14
.endm
FRAG op_norm_colorize
  NORM_COLORIZE xmm0, xmm1
ENDFRAG op_norm_colorize
FRAG op_inv_norm_colorize
  NORM_COLORIZE xmm1, xmm0
ENDFRAG op_inv_norm_colorize

.att_syntax prefix
.popsection
)ASM");

// Declares the two symbols that bound a fragment's bytes, the start and the end, so that the
// length is their difference. extern "C" keeps the names unmangled, as the assembler's symbols
// are, and the arrays have no bound because only their addresses matter to C++.
#define ZB_FRAGMENT(name) extern "C" const uint8_t zbf_##name[], zbf_##name##_end[];
// These names have to agree with the FRAG names in the assembly; a misspelt one that is used fails
// at link time. A further operation needs three things: its FRAG block, a line here and a row in
// kBlendOps.
ZB_FRAGMENT(op_hard_light)
ZB_FRAGMENT(op_soft_light)
ZB_FRAGMENT(op_color_dodge)
ZB_FRAGMENT(op_color_burn)
ZB_FRAGMENT(op_norm_colorize)
ZB_FRAGMENT(op_inv_norm_colorize)
#undef ZB_FRAGMENT

namespace {

// Pairs an operation with its fragment, so that the lookup needs no switch and adding an operation
// is a matter of data.
struct BlendOpRow {
  // Compared whole for equality, so the caller passes the bare value of the operation field,
  // without neighbouring bits of a larger flag word.
  uint32_t op;
  // Held by value inside the table: BlendOpFragment hands out the address of this member, which
  // therefore stays valid as long as the table does.
  Fragment fragment;
};

// The order of the rows carries no meaning, but an operation may stand here only once, since the
// search stops at the first match and a second row would never be reached. The table has static
// storage, which is what lets pointers into it be kept by callers.
const BlendOpRow kBlendOps[] = {
    {blend::kOpSoftLight, FRAGMENT(op_soft_light)},       {blend::kOpHardLight, FRAGMENT(op_hard_light)},
    {blend::kOpColorDodge, FRAGMENT(op_color_dodge)},     {blend::kOpColorBurn, FRAGMENT(op_color_burn)},
    {blend::kOpNormColorize, FRAGMENT(op_norm_colorize)}, {blend::kOpInvNormColorize, FRAGMENT(op_inv_norm_colorize)},
};

}  // namespace

// Searches the six rows in turn, which is cheap enough without an index. The pointer returned
// belongs to the table: the caller neither frees nor changes it, and equal operations give equal
// pointers.
const Fragment* BlendOpFragment(uint32_t op) {
  // The row must be taken by reference. With a copy, the address returned below would be that of a
  // loop variable that is gone once the function returns.
  for (const BlendOpRow& row : kBlendOps)
    if (row.op == op) return &row.fragment;
  // Not an error: null is how a caller learns that the operation has to be handled in some other
  // way, so the answer must be tested before it is dereferenced.
  return nullptr;
}
