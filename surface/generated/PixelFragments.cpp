// The fragments of the generated span routines: complete SSE2 instructions kept as data (read-only,
// never run where they lie), copied by the generators into executable blocks. No fragment jumps
// out of itself or addresses anything relative to where it lies; every branch between fragments is
// a jump of the assembler. See PixelFragments.h for the registers they share.
#include "surface/generated/PixelFragments.h"

#include <cstddef>

#include "surface/kernels/LookupTables.h"

// Holds the instruction bytes from which a pixel routine is pieced together, one fragment per
// step. Set-up fills registers that later steps take as given; then the source and destination
// pixels are loaded, an alpha is worked out, the operation makes a result, a blend mixes it with
// the destination, and the channel mask and the store finish the pixel. Further fragments sample a
// scaled row, count pixels and step from row to row. Fragments share state only through fixed
// registers, the stack slots at rsp and the arguments at rbp, so their order in a routine is part
// of their meaning.
static_assert(offsetof(KernelConstants, channelMask) == 16, "the setup fragment reads the mask at +16");

// The block switches to its own read-only section and to Intel syntax and must undo both at its
// end; otherwise whatever the compiler emits next would land in that section or be read in the
// wrong syntax. Because the bytes are copied elsewhere before they run, constants are not loaded
// from memory by label: they are made in place, by shifting an all-ones register or by moving an
// immediate through eax. That makes eax scratch in many fragments, and edx in several.
asm(R"ASM(
.pushsection .rodata.zb_pixel_fragments, "a"
.intel_syntax noprefix
)ASM" ZB_FRAGMENT_MACROS R"ASM(

# The low or the high eight bytes of a register as words.
.macro WIDEN_LO to, from
  movdqa \to, \from
  punpcklbw \to, xmm7
.endm
.macro WIDEN_HI to, from
  movdqa \to, \from
  punpckhbw \to, xmm7
.endm

# ---- set-up: arguments, the count and the constant registers ----
# setup_regs: the same without the count, for the kinds whose count lies elsewhere.
FRAG setup
  mov r10, [rbp+48]
FRAG setup_regs
  pxor xmm7, xmm7
  movq xmm6, qword ptr [r9+16]
  punpcklqdq xmm6, xmm6
  pcmpeqd xmm13, xmm13
  movdqa xmm11, xmm13
  psrld xmm11, 24
  movdqa xmm9, xmm13
  psrlw xmm9, 15
  psllw xmm9, 8
  movd xmm10, edx
  pshufd xmm10, xmm10, 0
  mov eax, [rbp+16]
  mov [rsp], eax
ENDFRAG setup_regs
ENDFRAG setup

FRAG setup_count
  mov r10, [rbp+48]
ENDFRAG setup_count

FRAG setup_const32
  movd xmm8, dword ptr [rsi]
  pshufd xmm8, xmm8, 0
ENDFRAG setup_const32

FRAG setup_table
  mov r11, [rbp+32]
  mov rsi, [rbp+40]
ENDFRAG setup_table

FRAG setup_bytes
  mov rsi, [rbp+40]
ENDFRAG setup_bytes

FRAG setup_const8
  movzx eax, byte ptr [rsi]
  imul eax, eax, 0x01010101
  movd xmm8, eax
  pshufd xmm8, xmm8, 0
ENDFRAG setup_const8

# ---- loads: the source into xmm0, the destination into xmm1 (four pixels, or one in lane 0) ----
FRAG ld_s4
  movdqu xmm0, [rsi]
ENDFRAG ld_s4
FRAG ld_s1
  movd xmm0, dword ptr [rsi]
ENDFRAG ld_s1
FRAG ld_const
  movdqa xmm0, xmm8
ENDFRAG ld_const
FRAG ld_table4
  movzx eax, byte ptr [rsi]
  movd xmm0, dword ptr [r11+rax*4]
  movzx eax, byte ptr [rsi+1]
  movd xmm4, dword ptr [r11+rax*4]
  punpckldq xmm0, xmm4
  movzx eax, byte ptr [rsi+2]
  movd xmm4, dword ptr [r11+rax*4]
  movzx eax, byte ptr [rsi+3]
  movd xmm5, dword ptr [r11+rax*4]
  punpckldq xmm4, xmm5
  punpcklqdq xmm0, xmm4
ENDFRAG ld_table4
FRAG ld_table1
  movzx eax, byte ptr [rsi]
  movd xmm0, dword ptr [r11+rax*4]
ENDFRAG ld_table1
FRAG ld_d4
  movdqu xmm1, [rdi]
ENDFRAG ld_d4
FRAG ld_d1
  movd xmm1, dword ptr [rdi]
ENDFRAG ld_d1
# An 8-bit value stands in every byte of its lane, so the byte-wise steps of the 32-bit pixel
# compute it and its alpha byte is the value.
.macro BYTES_LOAD name4, name1, reg, from
FRAG \name4
  movd \reg, dword ptr [\from]
  punpcklbw \reg, \reg
  punpcklwd \reg, \reg
ENDFRAG \name4
FRAG \name1
  movzx eax, byte ptr [\from]
  imul eax, eax, 0x01010101
  movd \reg, eax
ENDFRAG \name1
.endm
BYTES_LOAD ld8_s4, ld8_s1, xmm0, rsi
BYTES_LOAD ld8_d4, ld8_d1, xmm1, rdi

# ---- the alpha, one value 0-255 per 32-bit lane of xmm3 (xmm4 the destination's, the mask) ----
FRAG a_src
  movdqa xmm3, xmm0
  psrld xmm3, 24
ENDFRAG a_src
# 255 - a is a XOR 255 for 0 <= a <= 255.
FRAG a_src_invert
  pxor xmm3, xmm11
ENDFRAG a_src_invert
FRAG a_dst
  movdqa xmm4, xmm1
  psrld xmm4, 24
ENDFRAG a_dst
FRAG a_dst_invert
  pxor xmm4, xmm11
ENDFRAG a_dst_invert
FRAG a_dst_only
  movdqa xmm3, xmm4
ENDFRAG a_dst_only
# Multiply: as x ad <= 65025 fits the low word of each lane (the high words are 0).
FRAG a_mul
  pmullw xmm3, xmm4
ENDFRAG a_mul
# x / 255 rounded: t = x + 128, (t + (t >> 8)) >> 8 (xmm5 scratch).
.macro R255 reg
  pcmpeqd xmm5, xmm5
  psrld xmm5, 31
  pslld xmm5, 7
  paddd \reg, xmm5
  movdqa xmm5, \reg
  psrld xmm5, 8
  paddd \reg, xmm5
  psrld \reg, 8
.endm
FRAG a_r255
  R255 xmm3
ENDFRAG a_r255
# The luminance L = ((G + 1) 150 >> 8) + ((R + 1) 76 >> 8) + ((B + 1) 29 >> 8), 0-255; each product
# is at most 256 x 150 and fits the low word of its lane. xmm15 holds 1 per lane, xmm14 the weight.
.macro LUM_TERM from, shift, weight, acc
  mov eax, \weight
  movd xmm14, eax
  pshufd xmm14, xmm14, 0
  movdqa xmm5, \from
  psrld xmm5, \shift
  pand xmm5, xmm11
  paddd xmm5, xmm15
  pmullw xmm5, xmm14
  psrld xmm5, 8
  paddd \acc, xmm5
.endm
.macro LUMINANCE from, to
  pcmpeqd xmm15, xmm15
  psrld xmm15, 31
  pxor \to, \to
  LUM_TERM \from, 8, 150, \to
  LUM_TERM \from, 16, 76, \to
  LUM_TERM \from, 0, 29, \to
.endm
# The luminance times the alpha byte, divided by 255 rounded.
.macro LUM_ALPHA from, to
  LUMINANCE \from, \to
  movdqa xmm5, \from
  psrld xmm5, 24
  pmullw \to, xmm5
  R255 \to
.endm
FRAG a_src_lum
  LUMINANCE xmm0, xmm3
ENDFRAG a_src_lum
FRAG a_src_lum_alpha
  LUM_ALPHA xmm0, xmm3
ENDFRAG a_src_lum_alpha
FRAG a_dst_lum
  LUMINANCE xmm1, xmm4
ENDFRAG a_dst_lum
FRAG a_dst_lum_alpha
  LUM_ALPHA xmm1, xmm4
ENDFRAG a_dst_lum_alpha
FRAG a_add
  paddd xmm3, xmm4
  pminsw xmm3, xmm11
ENDFRAG a_add
FRAG a_avg
  paddd xmm3, xmm4
  psrld xmm3, 1
ENDFRAG a_avg
FRAG a_dst_minus_src
  psubusw xmm4, xmm3
  movdqa xmm3, xmm4
ENDFRAG a_dst_minus_src
FRAG a_src_minus_dst
  psubusw xmm3, xmm4
ENDFRAG a_src_minus_dst
FRAG a_invert
  pxor xmm3, xmm11
ENDFRAG a_invert
# (opacity x a) >> 8, the opacity at most 255.
FRAG a_opacity
  pmullw xmm3, xmm10
  psrld xmm3, 8
ENDFRAG a_opacity
FRAG a_opacity_only
  movdqa xmm3, xmm10
ENDFRAG a_opacity_only
# The mask bytes of four pixels one step apart, into the lanes of xmm4; the address moves on.
.macro MASK_LANE lane
  movzx eax, byte ptr [rcx]
  pinsrw xmm4, eax, 2*\lane
  add rcx, r8
.endm
FRAG mk4
  pxor xmm4, xmm4
  MASK_LANE 0
  MASK_LANE 1
  MASK_LANE 2
  MASK_LANE 3
ENDFRAG mk4
FRAG mk4_bytes
  movd xmm4, dword ptr [rcx]
  punpcklbw xmm4, xmm7
  punpcklwd xmm4, xmm7
  add rcx, 4
ENDFRAG mk4_bytes
FRAG mk1
  movzx eax, byte ptr [rcx]
  movd xmm4, eax
  add rcx, r8
ENDFRAG mk1
FRAG mk_invert
  pxor xmm4, xmm11
ENDFRAG mk_invert
# With an alpha: x / 255 rounded of a x m (a_r255 follows).
FRAG a_mask
  pmullw xmm3, xmm4
ENDFRAG a_mask
# With the opacity alone: (opacity x m) >> 8.
FRAG a_opacity_mask
  pmullw xmm3, xmm4
  psrld xmm3, 8
ENDFRAG a_opacity_mask
FRAG a_mask_only
  movdqa xmm3, xmm4
ENDFRAG a_mask_only

# ---- the operation: xmm2 from the source xmm0 and the destination xmm1, byte by byte ----
FRAG op_copy
  movdqa xmm2, xmm0
ENDFRAG op_copy
# One instruction on a copy of the source (SRC_OP) or of the destination (DST_OP) with the other.
.macro SRC_OP name, insn
FRAG \name
  movdqa xmm2, xmm0
  \insn xmm2, xmm1
ENDFRAG \name
.endm
.macro DST_OP name, insn
FRAG \name
  movdqa xmm2, xmm1
  \insn xmm2, xmm0
ENDFRAG \name
.endm
SRC_OP op_or, por
SRC_OP op_and, pand
SRC_OP op_xor, pxor
SRC_OP op_and_not_src, pandn
SRC_OP op_sub_dst, psubb
SRC_OP op_add, paddb
SRC_OP op_sat_sub_dst, psubusb
SRC_OP op_sat_add, paddusb
SRC_OP op_darken, pminub
SRC_OP op_lighten, pmaxub
DST_OP op_and_not_dst, pandn
DST_OP op_sub_src, psubb
DST_OP op_sat_sub_src, psubusb
FRAG op_nand
  movdqa xmm2, xmm0
  pand xmm2, xmm1
  pxor xmm2, xmm13
ENDFRAG op_nand
FRAG op_nor
  movdqa xmm2, xmm0
  por xmm2, xmm1
  pxor xmm2, xmm13
ENDFRAG op_nor
FRAG op_difference
  movdqa xmm2, xmm0
  psubusb xmm2, xmm1
  movdqa xmm5, xmm1
  psubusb xmm5, xmm0
  por xmm2, xmm5
ENDFRAG op_difference

# The word-wide operations run on the low and the high half of the bytes (zero-extended).
# Multiply: (s d) >> 8, at most 254.
.macro MUL_HALF s, d
  pmullw \s, \d
  psrlw \s, 8
.endm
FRAG op_multiply
  WIDEN_LO xmm2, xmm0
  WIDEN_LO xmm5, xmm1
  MUL_HALF xmm2, xmm5
  WIDEN_HI xmm14, xmm0
  WIDEN_HI xmm5, xmm1
  MUL_HALF xmm14, xmm5
  packuswb xmm2, xmm14
ENDFRAG op_multiply
# Screen: 255 - ((255 - s)(255 - d) >> 8), the complements by XOR with all ones.
FRAG op_screen
  movdqa xmm14, xmm0
  pxor xmm14, xmm13
  movdqa xmm15, xmm1
  pxor xmm15, xmm13
  WIDEN_LO xmm2, xmm14
  WIDEN_LO xmm5, xmm15
  MUL_HALF xmm2, xmm5
  punpckhbw xmm14, xmm7
  punpckhbw xmm15, xmm7
  MUL_HALF xmm14, xmm15
  packuswb xmm2, xmm14
  pxor xmm2, xmm13
ENDFRAG op_screen
# Overlay: d < 128 ? (s d) >> 7 : 255 - ((255 - s)(255 - d) >> 7); both are made, the comparison
# picks (each chosen value lies in 0-255; the other may not and is dropped). xmm15: 255 in each
# word. The result goes to \r.
.macro OVERLAY_HALF s, d, t, r
  movdqa \t, \s
  pmullw \t, \d
  psrlw \t, 7
  pxor \s, xmm15
  movdqa \r, \d
  pxor \r, xmm15
  pmullw \s, \r
  psrlw \s, 7
  movdqa \r, xmm15
  psubw \r, \s
  movdqa \s, xmm15
  psrlw \s, 1
  pcmpgtw \d, \s
  pand \r, \d
  pandn \d, \t
  por \r, \d
.endm
FRAG op_overlay
  pcmpeqw xmm15, xmm15
  psrlw xmm15, 8
  WIDEN_LO xmm2, xmm0
  WIDEN_LO xmm4, xmm1
  OVERLAY_HALF xmm2, xmm4, xmm5, xmm14
  WIDEN_HI xmm2, xmm0
  WIDEN_HI xmm4, xmm1
  OVERLAY_HALF xmm2, xmm4, xmm5, xmm12
  packuswb xmm14, xmm12
  movdqa xmm2, xmm14
ENDFRAG op_overlay
# Exclusion: (s (255 - d) + d (255 - s)) >> 8; the sum is at most 65025, within a word.
.macro EXCLUSION_HALF s, d, t
  movdqa \t, \d
  pxor \t, xmm15
  pmullw \t, \s
  pxor \s, xmm15
  pmullw \s, \d
  paddw \s, \t
  psrlw \s, 8
.endm
FRAG op_exclusion
  pcmpeqw xmm15, xmm15
  psrlw xmm15, 8
  WIDEN_LO xmm2, xmm0
  WIDEN_LO xmm4, xmm1
  EXCLUSION_HALF xmm2, xmm4, xmm5
  WIDEN_HI xmm14, xmm0
  WIDEN_HI xmm12, xmm1
  EXCLUSION_HALF xmm14, xmm12, xmm5
  packuswb xmm2, xmm14
ENDFRAG op_exclusion

)ASM" ZB_COLOUR_FACTOR R"ASM(
# The colourise family: every channel of one pixel (alpha too) scaled by the luminance y of the
# other, (c f) >> 8 with f = y + (y >> 7) (at most 257, so c f fits a word and the result 255).
# Doubled: y = 2 L; from 256 up the pixel stays as it is (xmm15 marks those lanes).
.macro COLORIZE scaled, by, doubled
  LUMINANCE \by, xmm4
  .if \doubled
  paddd xmm4, xmm4
  movdqa xmm15, xmm4
  pcmpgtd xmm15, xmm11
  .endif
  COLOUR_FACTOR
  WIDEN_LO xmm2, \scaled
  pmullw xmm2, xmm4
  psrlw xmm2, 8
  WIDEN_HI xmm14, \scaled
  pmullw xmm14, xmm12
  psrlw xmm14, 8
  packuswb xmm2, xmm14
  .if \doubled
  movdqa xmm5, xmm15
  pand xmm5, \scaled
  pandn xmm15, xmm2
  por xmm15, xmm5
  movdqa xmm2, xmm15
  .endif
.endm
FRAG op_colorize
  COLORIZE xmm0, xmm1, 0
ENDFRAG op_colorize
FRAG op_colorize2x
  COLORIZE xmm0, xmm1, 1
ENDFRAG op_colorize2x
FRAG op_inv_colorize
  COLORIZE xmm1, xmm0, 0
ENDFRAG op_inv_colorize
FRAG op_inv_colorize2x
  COLORIZE xmm1, xmm0, 1
ENDFRAG op_inv_colorize2x

# ---- the blend of the result xmm2 onto the destination xmm1 by the alpha xmm3 ----
# a' = a + (a >> 7) (0-256) in every word of its pixel: xmm4 the low two pixels, xmm5 the high two.
FRAG b_spread
  movdqa xmm4, xmm3
  psrld xmm4, 7
  paddd xmm4, xmm3
  movdqa xmm5, xmm4
  pslld xmm5, 16
  por xmm4, xmm5
  pshufd xmm5, xmm4, 0xFA
  pshufd xmm4, xmm4, 0x50
ENDFRAG b_spread
# Interpolate: (p a' + d (256 - a')) >> 8 = d + floor((p - d) a' / 256), the floor by pmulhw:
# (p - d) << 7 (within +-32640) times 2 a' (at most 512) has (p - d) a' / 256 floored in its high
# word, and d plus it lies in 0-255.
.macro INTERP_HALF p, d, a, t, unpack
  \unpack \p, xmm7
  movdqa \t, \d
  \unpack \t, xmm7
  psubw \p, \t
  psllw \p, 7
  pmulhw \p, \a
  paddw \p, \t
.endm
FRAG b_interp
  paddw xmm4, xmm4
  paddw xmm5, xmm5
  movdqa xmm14, xmm2
  INTERP_HALF xmm14, xmm1, xmm4, xmm12, punpcklbw
  INTERP_HALF xmm2, xmm1, xmm5, xmm15, punpckhbw
  packuswb xmm14, xmm2
  movdqa xmm2, xmm14
ENDFRAG b_interp
# The same by lanes: the even bytes (blue, red) and the odd ones (green, alpha) as the words of
# each pixel, 2 a' in both words of its lane, so that a' needs no spreading across the pixel's
# words. xmm9 holds 0x00FF in every word (setup_lanes, in place of 256).
FRAG setup_lanes
  pcmpeqw xmm9, xmm9
  psrlw xmm9, 8
ENDFRAG setup_lanes
FRAG b_interp_lanes
  movdqa xmm4, xmm3
  psrld xmm4, 7
  paddd xmm4, xmm3
  paddd xmm4, xmm4
  movdqa xmm5, xmm4
  pslld xmm5, 16
  por xmm4, xmm5
  movdqa xmm14, xmm2
  pand xmm14, xmm9
  movdqa xmm12, xmm1
  pand xmm12, xmm9
  psubw xmm14, xmm12
  psllw xmm14, 7
  pmulhw xmm14, xmm4
  paddw xmm14, xmm12
  psrlw xmm2, 8
  movdqa xmm12, xmm1
  psrlw xmm12, 8
  psubw xmm2, xmm12
  psllw xmm2, 7
  pmulhw xmm2, xmm4
  paddw xmm2, xmm12
  psllw xmm2, 8
  por xmm2, xmm14
ENDFRAG b_interp_lanes
# The same by the source's own alpha alone, straight from the source xmm0 (a copy's result): a' =
# (a << 8) x 258 >> 16 (a + (a >> 7)) by pmulhuw, from the alpha byte's word in both words of its
# pixel; xmm10 holds 258 in every word (setup_alpha_weight, in place of the opacity).
FRAG setup_alpha_weight
  mov eax, 0x01020102
  movd xmm10, eax
  pshufd xmm10, xmm10, 0
ENDFRAG setup_alpha_weight
FRAG b_interp_src_alpha
  pshuflw xmm4, xmm0, 0xF5
  pshufhw xmm4, xmm4, 0xF5
  movdqa xmm5, xmm9
  pandn xmm5, xmm4
  pmulhuw xmm5, xmm10
  paddw xmm5, xmm5
  movdqa xmm14, xmm0
  pand xmm14, xmm9
  movdqa xmm12, xmm1
  pand xmm12, xmm9
  psubw xmm14, xmm12
  psllw xmm14, 7
  pmulhw xmm14, xmm5
  paddw xmm14, xmm12
  movdqa xmm2, xmm0
  psrlw xmm2, 8
  movdqa xmm12, xmm1
  psrlw xmm12, 8
  psubw xmm2, xmm12
  psllw xmm2, 7
  pmulhw xmm2, xmm5
  paddw xmm2, xmm12
  psllw xmm2, 8
  por xmm2, xmm14
ENDFRAG b_interp_src_alpha
# Interpolation of one constant result: p a' and 256 - a' are the same for every pixel, made once
# (b_const_prepare after the result and b_spread of the constant pixel): xmm14 / xmm15 p a' of the
# low / high half, xmm12 / xmm8 256 - a'. Per pixel: (d (256 - a') + p a') >> 8.
FRAG b_const_prepare
  WIDEN_LO xmm14, xmm2
  pmullw xmm14, xmm4
  WIDEN_HI xmm15, xmm2
  pmullw xmm15, xmm5
  movdqa xmm12, xmm9
  psubw xmm12, xmm4
  movdqa xmm8, xmm9
  psubw xmm8, xmm5
ENDFRAG b_const_prepare
FRAG b_const_interp
  WIDEN_LO xmm4, xmm1
  pmullw xmm4, xmm12
  paddw xmm4, xmm14
  psrlw xmm4, 8
  WIDEN_HI xmm5, xmm1
  pmullw xmm5, xmm8
  paddw xmm5, xmm15
  psrlw xmm5, 8
  packuswb xmm4, xmm5
  movdqa xmm2, xmm4
ENDFRAG b_const_interp
# Replace: (p a') >> 8 per channel; the saturating add then adds the destination with saturation.
FRAG b_replace
  WIDEN_LO xmm14, xmm2
  pmullw xmm14, xmm4
  psrlw xmm14, 8
  punpckhbw xmm2, xmm7
  pmullw xmm2, xmm5
  psrlw xmm2, 8
  packuswb xmm14, xmm2
  movdqa xmm2, xmm14
ENDFRAG b_replace
FRAG b_sat_add
  paddusb xmm2, xmm1
ENDFRAG b_sat_add
# Dissolve: a pixel takes the result when the hash of its position word is at most the alpha; the
# word (kept at [rsp]) grows by one per pixel. hash(n) = (((n x 0x78A71B47) XOR n) x 0x13B27D78) >> 24.
.macro DISSOLVE_HASH lane
  mov eax, [rsp]
  add eax, \lane
  mov edx, eax
  imul edx, edx, 0x78A71B47
  xor edx, eax
  imul edx, edx, 0x13B27D78
  shr edx, 24
  pinsrw xmm4, edx, 2*\lane
.endm
.macro DISSOLVE_PICK
  pcmpgtd xmm4, xmm3
  movdqa xmm5, xmm4
  pand xmm5, xmm1
  pandn xmm4, xmm2
  por xmm4, xmm5
  movdqa xmm2, xmm4
.endm
FRAG b_dissolve4
  pxor xmm4, xmm4
  DISSOLVE_HASH 0
  DISSOLVE_HASH 1
  DISSOLVE_HASH 2
  DISSOLVE_HASH 3
  add dword ptr [rsp], 4
  DISSOLVE_PICK
ENDFRAG b_dissolve4
FRAG b_dissolve1
  pxor xmm4, xmm4
  DISSOLVE_HASH 0
  add dword ptr [rsp], 1
  DISSOLVE_PICK
ENDFRAG b_dissolve1
# Photoshop-style: with ad the destination's alpha, the new alpha o = ad + ((256 - ad) a >> 8)
# = ad + (((255 - ad) a + a) >> 8) (at most 255), e = (a x r) >> 8 with r = 0xFFFF / o, each colour
# (d (255 - e) + p e) >> 8, the alpha o.
# r: the single precision quotient 65535.0 / o truncated (65535.0 from the all-ones words), exact
# for every o from 1 to 255; o is 0 only where a is 0, and there e is 0 whatever r holds.
# e: r is below 2^16 and a << 8 at most 65280, so the high word of their product, (a << 8) r >> 16,
# is (a r) >> 8 (pmulhuw), at most 255; then in both words of its lane.
# The colours by lanes: the even bytes (blue, red) and the odd ones (green; alpha, which o
# replaces) as the words of each lane, every sum at most 255 x 255 within its word; the even
# results in the low bytes (>> 8), the odd ones in the high bytes (green's kept by 0x0000FF00).
# \bytes holds 0x00FF in every word: xmm9 where the routine keeps it (b_ps_lanes), else xmm15.
.macro PS_BLEND bytes
  movdqa xmm4, xmm1
  psrld xmm4, 24
  movdqa xmm5, xmm4
  pxor xmm5, xmm11
  pmullw xmm5, xmm3
  paddd xmm5, xmm3
  psrld xmm5, 8
  paddd xmm4, xmm5
  cvtdq2ps xmm5, xmm4
  movdqa xmm14, xmm13
  psrld xmm14, 16
  cvtdq2ps xmm14, xmm14
  divps xmm14, xmm5
  cvttps2dq xmm5, xmm14
  movdqa xmm14, xmm3
  psllw xmm14, 8
  pmulhuw xmm14, xmm5
  pshuflw xmm14, xmm14, 0xA0
  pshufhw xmm14, xmm14, 0xA0
  .ifc \bytes, xmm15
  pcmpeqw xmm15, xmm15
  psrlw xmm15, 8
  .endif
  movdqa xmm12, xmm14
  pxor xmm12, \bytes
  movdqa xmm5, xmm1
  pand xmm5, \bytes
  pmullw xmm5, xmm12
  movdqa xmm3, xmm2
  pand xmm3, \bytes
  pmullw xmm3, xmm14
  paddw xmm3, xmm5
  psrlw xmm3, 8
  movdqa xmm5, xmm1
  psrlw xmm5, 8
  pmullw xmm5, xmm12
  psrlw xmm2, 8
  pmullw xmm2, xmm14
  paddw xmm2, xmm5
  movdqa xmm5, xmm11
  pslld xmm5, 8
  pand xmm2, xmm5
  por xmm2, xmm3
  pslld xmm4, 24
  por xmm2, xmm4
.endm
FRAG b_ps
  PS_BLEND xmm15
ENDFRAG b_ps
FRAG b_ps_lanes
  PS_BLEND xmm9
ENDFRAG b_ps_lanes

# ---- samples of one source row pair: bilinear into xmm0, nearest into the scratch area ([rsi]) ----
# The row record (SampledRow): +0 the upper row's first pixel, +8 the lower row's distance in bytes,
# +16 u, +24 du (16.16), +32 fy, +40 the last column. Kept: r11 the upper row, r9 the lower row, rbx
# u; [rsp+8] du, [rsp+16] the last column, [rsp+24] 3 du, [rsp+32] the limit of a group's u (below);
# xmm8 the fractions of the next group's four u, xmm9 0x00FF. The row's constants lie 16-byte
# aligned (the routine saves all six registers, so rsp is a multiple of 16): [rsp+48] fy and [rsp+64]
# 0xFFFF - fy, and below rsp in the red zone that System V leaves to a function that calls nobody,
# [rsp-16] 62, [rsp-32] 63, [rsp-48] 256, [rsp-64] 4 du (its low 16 bits) and [rsp-80] 0xFF00, all
# in every word; [rsp-96] du's fraction << 16 and [rsp-92] its pixels (32 bits each). The fractions,
# weights and channels are words, a value in both words of its lane.
.macro BROADCAST reg, from
  movd \reg, \from
  pshufd \reg, \reg, 0
.endm
.macro STORE_WORDS slot, value
  mov eax, \value
  BROADCAST xmm4, eax
  movdqa \slot, xmm4
.endm
FRAG sample_setup
  mov r11, [rsi]
  mov r9, [rsi+8]
  add r9, r11
  mov rbx, [rsi+16]
  mov rax, [rsi+24]
  mov [rsp+8], rax
  BROADCAST xmm4, eax
  movdqa xmm5, xmm4
  pslldq xmm5, 4
  movdqa xmm12, xmm4
  pslldq xmm12, 8
  paddd xmm5, xmm12
  pslldq xmm12, 4
  paddd xmm5, xmm12
  BROADCAST xmm8, ebx
  paddd xmm8, xmm5
  pshuflw xmm8, xmm8, 0xA0
  pshufhw xmm8, xmm8, 0xA0
  mov edx, eax
  shl edx, 16
  mov [rsp-96], edx
  mov rdx, rax
  sar rdx, 16
  mov [rsp-92], edx
  lea rdx, [rax+rax*2]
  mov [rsp+24], rdx
  shl eax, 2
  movzx eax, ax
  imul eax, eax, 0x10001
  BROADCAST xmm4, eax
  movdqa [rsp-64], xmm4
  mov rax, [rsi+40]
  mov [rsp+16], rax
  mov edx, 0x7FFF
  cmp rax, rdx
  cmovg rax, rdx
  xor edx, edx
  cmp rax, rdx
  cmovl rax, rdx
  shl rax, 16
  mov [rsp+32], rax
  mov eax, [rsi+32]
  imul eax, eax, 0x10001
  BROADCAST xmm4, eax
  movdqa [rsp+48], xmm4
  pxor xmm4, xmm13
  movdqa [rsp+64], xmm4
  STORE_WORDS [rsp-16], 0x003E003E
  STORE_WORDS [rsp-32], 0x003F003F
  STORE_WORDS [rsp-48], 0x01000100
  STORE_WORDS [rsp-80], 0xFF00FF00
  pcmpeqw xmm9, xmm9
  psrlw xmm9, 8
  mov rsi, [rbp+24]
ENDFRAG sample_setup
# A group of four samples inside: u and u + 3 du (so every u between) at least 0 and below the last
# column (at most 0x7FFF) << 16. Each sample's right neighbour is then the next pixel, so each row
# gives both of its pixels in one 8-byte load, and u fits 31 bits. The flags of the two tests
# (unsigned).
FRAG sample_first_inside
  cmp rbx, [rsp+32]
ENDFRAG sample_first_inside
FRAG sample_last_inside
  mov rax, rbx
  add rax, [rsp+24]
  cmp rax, [rsp+32]
ENDFRAG sample_last_inside
# The leading groups inside, counted once a row when u is at least 0, du above 0 and u below the
# limit (the flags of the three tests; sample_room leaves limit - u in rax): n = (limit - 1 - u) / du
# + 1 samples lie inside (each u + k du below the limit), at most the count, in whole groups; r10
# keeps the pixels after them, [rsp+40] the destination's end of them, and the flags tell whether
# there are any. While they run, u is apart: esi its column and ebx its fraction << 16 (rsi is free
# in a bilinear span), each step an add and an add with the carry.
FRAG sample_u_sign
  test rbx, rbx
ENDFRAG sample_u_sign
FRAG sample_du_sign
  cmp qword ptr [rsp+8], 0
ENDFRAG sample_du_sign
FRAG sample_room
  mov rax, [rsp+32]
  sub rax, rbx
ENDFRAG sample_room
FRAG sample_inside_groups
  dec rax
  xor edx, edx
  div qword ptr [rsp+8]
  inc rax
  cmp rax, r10
  cmova rax, r10
  and rax, -4
  sub r10, rax
  lea rdx, [rdi+rax*4]
  mov [rsp+40], rdx
  test rax, rax
ENDFRAG sample_inside_groups
FRAG sample_run_start
  mov esi, ebx
  shr esi, 16
  shl ebx, 16
ENDFRAG sample_run_start
FRAG sample_inside_more
  cmp rdi, [rsp+40]
ENDFRAG sample_inside_more
FRAG sample_run_end
  shr ebx, 16
  shl esi, 16
  or ebx, esi
ENDFRAG sample_run_end
# One sample's pixels, its column x = u >> 16 and x1 the smaller of x + 1 and the last column: \top
# gets p00 and p10 of the upper row, \bottom p01 and p11 of the lower one (the low two lanes); u
# grows by du.
.macro SAMPLE_PAIRS top, bottom
  mov rax, rbx
  sar rax, 16
  lea rdx, [rax+1]
  cmp rdx, [rsp+16]
  cmovg rdx, [rsp+16]
  movd \top, dword ptr [r11+rax*4]
  movd xmm15, dword ptr [r11+rdx*4]
  punpckldq \top, xmm15
  movd \bottom, dword ptr [r9+rax*4]
  movd xmm15, dword ptr [r9+rdx*4]
  punpckldq \bottom, xmm15
  add rbx, [rsp+8]
.endm
# Inside a group both pixels of a row are one 8-byte load, at the sample's column: into the low half
# of \top and \bottom, or with \high the high half. In a group the column comes from u; in the run
# of groups known inside it is esi, which moves on with the fraction.
.macro PAIR_LOADS top, bottom, high, column
  .if \high
  movhps \top, qword ptr [r11+\column*4]
  movhps \bottom, qword ptr [r9+\column*4]
  .else
  movq \top, qword ptr [r11+\column*4]
  movq \bottom, qword ptr [r9+\column*4]
  .endif
.endm
.macro PAIRS_INSIDE top, bottom, high, run
  .if \run
  PAIR_LOADS \top, \bottom, \high, rsi
  add ebx, [rsp-96]
  adc esi, [rsp-92]
  .else
  mov eax, ebx
  shr eax, 16
  add rbx, [rsp+8]
  PAIR_LOADS \top, \bottom, \high, rax
  .endif
.endm
# One pixel of each lane, weighted: its words times \k into xmm14 (the even bytes', blue and red,
# products plus the odd ones' << 8, modulo 2^16), the odd bytes (green, alpha: the high word of x
# 256) times \k into \p; \first starts the sums.
.macro WEIGHTED p, k, first
  .if \first
  movdqa xmm14, \p
  pmullw xmm14, \k
  .else
  movdqa xmm15, \p
  pmullw xmm15, \k
  paddw xmm14, xmm15
  .endif
  pmulhuw \p, [rsp-48]
  pmullw \p, \k
.endm
# The four samples of the lanes from their pixels xmm0 (p00), xmm1 (p10), xmm2 (p01), xmm3 (p11) and
# fractions xmm5, with the portable kernel's weights: w11 = fx fy >> 16 (pmulhuw), w10 = fx - w11,
# w01 = fy - w11, k = (w + 63) >> 8 for these three (pavgw with 62 makes (w + 63) >> 1 without
# overflow) and k00 = (0x1003F - fy - w10) >> 8, from 0xFFFF - fy - w10 saturated at 0 (it is -1
# at most, where k00 is 0) averaged with 63. Each channel p00 k00 + p10 k10 + p01 k01 + p11 k11 is
# at most 255 x 256, within a word, and its byte is the sum >> 8: the odd channels' in the high byte
# of their sum, the even ones' (their sum S plus 256 times the odd sum's low byte L, modulo 2^16) as
# the low byte of ((S >> 8) + L) - L. Out: xmm0 the four samples.
# One row's pair: \left by (\from - \w, saturated at 0, averaged with \average) >> 7, \right by
# (\w averaged with 62) >> 7; the odd sums of the two into xmm0 (\first: \left is xmm0).
.macro ROW_PAIR left, right, w, from, average, first
  movdqa xmm12, \from
  psubusw xmm12, \w
  pavgw xmm12, \average
  psrlw xmm12, 7
  pavgw \w, [rsp-16]
  psrlw \w, 7
  WEIGHTED \left, xmm12, \first
  WEIGHTED \right, \w, 0
  paddw \left, \right
  .if !\first
  paddw xmm0, \left
  .endif
.endm
.macro BILINEAR_SUMS
  movdqa xmm4, xmm5
  pmulhuw xmm4, [rsp+48]
  psubw xmm5, xmm4
  ROW_PAIR xmm0, xmm1, xmm5, [rsp+64], [rsp-32], 1
  ROW_PAIR xmm2, xmm3, xmm4, [rsp+48], [rsp-16], 0
  psrlw xmm14, 8
  psubb xmm14, xmm0
  pand xmm14, xmm9
  pand xmm0, [rsp-80]
  por xmm0, xmm14
.endm
# A group from its pairs, samples 0 and 1 in xmm1 (upper) and xmm3 (lower), 2 and 3 in xmm4 and
# xmm5: the left and the right pixels of the four apart, the fractions of the four u in both words
# of their lanes, the sums; u (xmm8) moves on to the next group's.
.macro GROUP_SUMS
  movaps xmm0, xmm1
  shufps xmm0, xmm4, 0x88
  shufps xmm1, xmm4, 0xDD
  movaps xmm2, xmm3
  shufps xmm2, xmm5, 0x88
  shufps xmm3, xmm5, 0xDD
  movdqa xmm5, xmm8
  paddw xmm8, [rsp-64]
  BILINEAR_SUMS
.endm
.macro GROUP_INSIDE run
  PAIRS_INSIDE xmm1, xmm3, 0, \run
  PAIRS_INSIDE xmm1, xmm3, 1, \run
  PAIRS_INSIDE xmm4, xmm5, 0, \run
  PAIRS_INSIDE xmm4, xmm5, 1, \run
  GROUP_SUMS
.endm
FRAG sample4_inside
  GROUP_INSIDE 0
ENDFRAG sample4_inside
FRAG sample4_run
  GROUP_INSIDE 1
ENDFRAG sample4_run
FRAG sample4
  SAMPLE_PAIRS xmm1, xmm3
  SAMPLE_PAIRS xmm12, xmm14
  punpcklqdq xmm1, xmm12
  punpcklqdq xmm3, xmm14
  SAMPLE_PAIRS xmm4, xmm5
  SAMPLE_PAIRS xmm12, xmm14
  punpcklqdq xmm4, xmm12
  punpcklqdq xmm5, xmm14
  GROUP_SUMS
ENDFRAG sample4
# One sample in lane 0, its fraction from u.
FRAG sample1
  movd xmm5, ebx
  pshuflw xmm5, xmm5, 0
  SAMPLE_PAIRS xmm0, xmm2
  pshufd xmm1, xmm0, 0x55
  pshufd xmm3, xmm2, 0x55
  BILINEAR_SUMS
ENDFRAG sample1
# The nearest pixel: column u >> 16 of the upper row.
.macro NEAREST lane
  mov rax, rbx
  sar rax, 16
  mov eax, [r11+rax*4]
  mov [rsi+4*\lane], eax
  add rbx, [rsp+8]
.endm
FRAG nearest4
  NEAREST 0
  NEAREST 1
  NEAREST 2
  NEAREST 3
ENDFRAG nearest4
FRAG nearest1
  NEAREST 0
ENDFRAG nearest1

# ---- the channel mask keeps the destination's other channels ----
FRAG ch_mask
  movdqa xmm4, xmm6
  pandn xmm4, xmm1
  pand xmm2, xmm6
  por xmm2, xmm4
ENDFRAG ch_mask

# ---- stores ----
FRAG st4
  movdqu [rdi], xmm2
ENDFRAG st4
FRAG st1
  movd dword ptr [rdi], xmm2
ENDFRAG st1
# A 32-bit copy of every channel, unblended, stores the source as it is.
FRAG st4_source
  movdqu [rdi], xmm0
ENDFRAG st4_source
FRAG st1_source
  movd dword ptr [rdi], xmm0
ENDFRAG st1_source
FRAG st8_4
  psrld xmm2, 24
  packssdw xmm2, xmm2
  packuswb xmm2, xmm2
  movd dword ptr [rdi], xmm2
ENDFRAG st8_4
FRAG st8_1
  psrld xmm2, 24
  movd eax, xmm2
  mov [rdi], al
ENDFRAG st8_1

# ---- advancing and the loop ----
FRAG adv_src16
  add rsi, 16
ENDFRAG adv_src16
FRAG adv_src4
  add rsi, 4
ENDFRAG adv_src4
FRAG adv_src1
  add rsi, 1
ENDFRAG adv_src1
FRAG adv_dst16
  add rdi, 16
ENDFRAG adv_dst16
FRAG adv_dst4
  add rdi, 4
ENDFRAG adv_dst4
FRAG adv_dst1
  add rdi, 1
ENDFRAG adv_dst1
FRAG test_aligned
  test dil, 7
ENDFRAG test_aligned
# Bits 2 and 3: a 4-byte pixel start is 16-byte aligned when both are clear.
FRAG test_aligned16
  test dil, 12
ENDFRAG test_aligned16
FRAG dec_count
  dec r10
ENDFRAG dec_count
# Thirty-two pixels of a plain fill or copy: nothing of the destination is read.
FRAG fill32
  movdqu [rdi], xmm8
  movdqu [rdi+16], xmm8
  movdqu [rdi+32], xmm8
  movdqu [rdi+48], xmm8
  movdqu [rdi+64], xmm8
  movdqu [rdi+80], xmm8
  movdqu [rdi+96], xmm8
  movdqu [rdi+112], xmm8
  sub rdi, -128
ENDFRAG fill32
FRAG copy32
  movdqu xmm0, [rsi]
  movdqu xmm1, [rsi+16]
  movdqu xmm2, [rsi+32]
  movdqu xmm3, [rsi+48]
  movdqu xmm4, [rsi+64]
  movdqu xmm5, [rsi+80]
  movdqu xmm12, [rsi+96]
  movdqu xmm14, [rsi+112]
  movdqu [rdi], xmm0
  movdqu [rdi+16], xmm1
  movdqu [rdi+32], xmm2
  movdqu [rdi+48], xmm3
  movdqu [rdi+64], xmm4
  movdqu [rdi+80], xmm5
  movdqu [rdi+96], xmm12
  movdqu [rdi+112], xmm14
  sub rsi, -128
  sub rdi, -128
ENDFRAG copy32
# The counted loops keep the count n short inside them (PixelGenerators.cpp).
.macro COUNT_BY n
FRAG sub_count\n
  sub r10, \n
ENDFRAG sub_count\n
FRAG add_count\n
  add r10, \n
ENDFRAG add_count\n
.endm
COUNT_BY 4
COUNT_BY 16
COUNT_BY 32
FRAG cmp_count4
  cmp r10, 4
ENDFRAG cmp_count4
FRAG cmp_count16
  cmp r10, 16
ENDFRAG cmp_count16
FRAG test_count
  test r10, r10
ENDFRAG test_count

# ---- the rows of a rectangle (SpanRows at [rbp+24]: +0 rows, +8 the destination's pitch, +16 the
# source's, +24 the mask's, +32 the position word's step) ----
# A row moves each pointer on by its count of pixels (r10 at the set-up): the destination by 4 or 1
# bytes a pixel, the source by 4, or 1 where it reads bytes, the mask by its step r8, the position
# word by 1 where the routine dissolves. The next row starts a pitch on from where the row started,
# so its skip is the pitch less that: [rsp+16] the destination's, [rsp+24] the source's, [rsp+32] the
# mask's, [rsp+40] the position word's; [rsp+8] counts the rows.
FRAG rows_setup
  mov rax, [rbp+24]
  mov rdx, [rax]
  mov [rsp+8], rdx
ENDFRAG rows_setup
# ROW_SKIP: the skip of the record's field into the slot, for \scale bytes a pixel (0: the mask step).
.macro ROW_SKIP name, field, slot, scale
FRAG \name
  .if \scale == 4
  lea rdx, [r10*4]
  .elseif \scale == 1
  mov rdx, r10
  .else
  mov rdx, r10
  imul rdx, r8
  .endif
  neg rdx
  add rdx, [rax+\field]
  mov [rsp+\slot], rdx
ENDFRAG \name
.endm
ROW_SKIP rows_dest_skip32, 8, 16, 4
ROW_SKIP rows_dest_skip8, 8, 16, 1
ROW_SKIP rows_source_skip32, 16, 24, 4
ROW_SKIP rows_source_skip8, 16, 24, 1
ROW_SKIP rows_mask_skip, 24, 32, 0
ROW_SKIP rows_position_skip, 32, 40, 1
# After a row (r10 is 0): the pointers to the next row's start, the count again; the flags tell
# whether a row is left.
.macro ROW_STEP name, reg, slot
FRAG \name
  add \reg, [rsp+\slot]
ENDFRAG \name
.endm
ROW_STEP row_dest, rdi, 16
ROW_STEP row_source, rsi, 24
ROW_STEP row_mask, rcx, 32
FRAG row_position
  mov eax, [rsp+40]
  add [rsp], eax
ENDFRAG row_position
FRAG row_next
  mov r10, [rbp+48]
  dec qword ptr [rsp+8]
ENDFRAG row_next

.att_syntax prefix
.popsection
)ASM");
