// PixelFragments: the pieces of SSE2 machine code the span generators copy (PixelFragments.cpp).
//
// What the fragments share inside a routine (System V arguments: rdi destination, rsi source, edx
// opacity, rcx mask, r8 mask step, r9 KernelConstants; on the stack above the return address the
// position word [rbp+16], the span routine's rows (SpanRows) or the sampled span's scratch area
// [rbp+24], the palette [rbp+32], the 8-bit source [rbp+40] and the pixel count [rbp+48]):
//   rsi  the source (the 8-bit source when the destination is 8-bit or the source goes through
//        the palette), r11 the palette, r10 the pixels left, [rsp] the dissolve position word;
//   [rsp+8] the rows left and [rsp+16] to [rsp+40] the skips from one row's end to the next row's
//        start (rows_setup);
//   xmm0 the source pixels, xmm1 the destination pixels, xmm2 the result, xmm3 the alpha (0-255
//        per 32-bit lane); xmm6 the channel mask, xmm7 zero, xmm8 a constant source, xmm9 256 in
//        every word (the interpolation's byte mask where it interpolates by lanes), xmm10 the
//        opacity per lane, xmm11 255 per lane, xmm13 all ones;
//   rax, rdx, xmm4, xmm5, xmm12, xmm14, xmm15 are scratch.
// A sampled span's sampler also keeps rbx, r9, r11, xmm8, [rsp+8] to [rsp+80] and the 96 bytes below
// rsp (see sample_setup; in its run of groups inside, rsi), with 0x00FF in every word of xmm9; it
// runs no constant source. A copy blended by the source's alpha alone keeps 258 in every word of
// xmm10 (setup_alpha_weight).
// A fragment for one pixel works on lane 0 and leaves the other lanes to whatever they hold.
#pragma once

#include <cstdint>

struct Fragment {
  const uint8_t* begin;
  const uint8_t* end;
};

// The colourise family's factor f = y + (y >> 7) of each lane y of xmm4 (at most 65533), in every
// word of its pixel: xmm4 for the low two pixels, xmm12 for the high two (text for an asm statement).
#define ZB_COLOUR_FACTOR       \
  ".macro COLOUR_FACTOR\n"     \
  "  movdqa xmm12, xmm4\n"     \
  "  psrld xmm12, 7\n"         \
  "  paddd xmm4, xmm12\n"      \
  "  movdqa xmm12, xmm4\n"     \
  "  pslld xmm12, 16\n"        \
  "  por xmm4, xmm12\n"        \
  "  movdqa xmm12, xmm4\n"     \
  "  punpckldq xmm4, xmm4\n"   \
  "  punpckhdq xmm12, xmm12\n" \
  ".endm\n"

#define ZB_FRAGMENT(name) extern "C" const uint8_t zbf_##name[], zbf_##name##_end[];
ZB_FRAGMENT(setup)
ZB_FRAGMENT(setup_regs)
ZB_FRAGMENT(setup_count)
ZB_FRAGMENT(setup_const32)
ZB_FRAGMENT(setup_table)
ZB_FRAGMENT(setup_bytes)
ZB_FRAGMENT(setup_const8)
ZB_FRAGMENT(ld_s4)
ZB_FRAGMENT(ld_s1)
ZB_FRAGMENT(ld_const)
ZB_FRAGMENT(ld_table4)
ZB_FRAGMENT(ld_table1)
ZB_FRAGMENT(ld_d4)
ZB_FRAGMENT(ld_d1)
ZB_FRAGMENT(ld8_s4)
ZB_FRAGMENT(ld8_s1)
ZB_FRAGMENT(ld8_d4)
ZB_FRAGMENT(ld8_d1)
ZB_FRAGMENT(a_src)
ZB_FRAGMENT(a_src_invert)
ZB_FRAGMENT(a_dst)
ZB_FRAGMENT(a_dst_invert)
ZB_FRAGMENT(a_dst_only)
ZB_FRAGMENT(a_mul)
ZB_FRAGMENT(a_r255)
ZB_FRAGMENT(a_src_lum)
ZB_FRAGMENT(a_src_lum_alpha)
ZB_FRAGMENT(a_dst_lum)
ZB_FRAGMENT(a_dst_lum_alpha)
ZB_FRAGMENT(a_add)
ZB_FRAGMENT(a_avg)
ZB_FRAGMENT(a_dst_minus_src)
ZB_FRAGMENT(a_src_minus_dst)
ZB_FRAGMENT(a_invert)
ZB_FRAGMENT(a_opacity)
ZB_FRAGMENT(a_opacity_only)
ZB_FRAGMENT(mk4)
ZB_FRAGMENT(mk4_bytes)
ZB_FRAGMENT(mk1)
ZB_FRAGMENT(mk_invert)
ZB_FRAGMENT(a_mask)
ZB_FRAGMENT(a_opacity_mask)
ZB_FRAGMENT(a_mask_only)
ZB_FRAGMENT(op_copy)
ZB_FRAGMENT(op_or)
ZB_FRAGMENT(op_and)
ZB_FRAGMENT(op_nand)
ZB_FRAGMENT(op_nor)
ZB_FRAGMENT(op_xor)
ZB_FRAGMENT(op_and_not_dst)
ZB_FRAGMENT(op_and_not_src)
ZB_FRAGMENT(op_sub_src)
ZB_FRAGMENT(op_sub_dst)
ZB_FRAGMENT(op_add)
ZB_FRAGMENT(op_sat_sub_src)
ZB_FRAGMENT(op_sat_sub_dst)
ZB_FRAGMENT(op_difference)
ZB_FRAGMENT(op_sat_add)
ZB_FRAGMENT(op_darken)
ZB_FRAGMENT(op_lighten)
ZB_FRAGMENT(op_multiply)
ZB_FRAGMENT(op_screen)
ZB_FRAGMENT(op_overlay)
ZB_FRAGMENT(op_exclusion)
ZB_FRAGMENT(op_colorize)
ZB_FRAGMENT(op_colorize2x)
ZB_FRAGMENT(op_inv_colorize)
ZB_FRAGMENT(op_inv_colorize2x)
ZB_FRAGMENT(b_spread)
ZB_FRAGMENT(b_interp)
ZB_FRAGMENT(setup_lanes)
ZB_FRAGMENT(b_interp_lanes)
ZB_FRAGMENT(setup_alpha_weight)
ZB_FRAGMENT(b_interp_src_alpha)
ZB_FRAGMENT(b_replace)
ZB_FRAGMENT(b_sat_add)
ZB_FRAGMENT(b_const_prepare)
ZB_FRAGMENT(b_const_interp)
ZB_FRAGMENT(b_dissolve4)
ZB_FRAGMENT(b_dissolve1)
ZB_FRAGMENT(b_ps)
ZB_FRAGMENT(b_ps_lanes)
ZB_FRAGMENT(sample_setup)
ZB_FRAGMENT(sample_u_sign)
ZB_FRAGMENT(sample_du_sign)
ZB_FRAGMENT(sample_room)
ZB_FRAGMENT(sample_inside_groups)
ZB_FRAGMENT(sample_inside_more)
ZB_FRAGMENT(sample_run_start)
ZB_FRAGMENT(sample_run_end)
ZB_FRAGMENT(sample4_run)
ZB_FRAGMENT(sample_first_inside)
ZB_FRAGMENT(sample_last_inside)
ZB_FRAGMENT(sample4_inside)
ZB_FRAGMENT(sample4)
ZB_FRAGMENT(sample1)
ZB_FRAGMENT(nearest4)
ZB_FRAGMENT(nearest1)
ZB_FRAGMENT(ch_mask)
ZB_FRAGMENT(st4)
ZB_FRAGMENT(st1)
ZB_FRAGMENT(st4_source)
ZB_FRAGMENT(st1_source)
ZB_FRAGMENT(st8_4)
ZB_FRAGMENT(st8_1)
ZB_FRAGMENT(adv_src16)
ZB_FRAGMENT(adv_src4)
ZB_FRAGMENT(adv_src1)
ZB_FRAGMENT(adv_dst16)
ZB_FRAGMENT(adv_dst4)
ZB_FRAGMENT(adv_dst1)
ZB_FRAGMENT(test_aligned)
ZB_FRAGMENT(test_aligned16)
ZB_FRAGMENT(dec_count)
ZB_FRAGMENT(sub_count4)
ZB_FRAGMENT(add_count4)
ZB_FRAGMENT(sub_count16)
ZB_FRAGMENT(add_count16)
ZB_FRAGMENT(sub_count32)
ZB_FRAGMENT(add_count32)
ZB_FRAGMENT(fill32)
ZB_FRAGMENT(copy32)
ZB_FRAGMENT(cmp_count4)
ZB_FRAGMENT(cmp_count16)
ZB_FRAGMENT(test_count)
ZB_FRAGMENT(rows_setup)
ZB_FRAGMENT(rows_dest_skip32)
ZB_FRAGMENT(rows_dest_skip8)
ZB_FRAGMENT(rows_source_skip32)
ZB_FRAGMENT(rows_source_skip8)
ZB_FRAGMENT(rows_mask_skip)
ZB_FRAGMENT(rows_position_skip)
ZB_FRAGMENT(row_dest)
ZB_FRAGMENT(row_source)
ZB_FRAGMENT(row_mask)
ZB_FRAGMENT(row_position)
ZB_FRAGMENT(row_next)
#undef ZB_FRAGMENT

#define FRAGMENT(name) (Fragment{zbf_##name, zbf_##name##_end})

// The assembler macros of a file of fragments (text for its asm statement): FRAG name ... ENDFRAG
// name put zbf_<name> and zbf_<name>_end around the instructions.
#define ZB_FRAGMENT_MACROS         \
  ".macro FRAG name\n"             \
  "  .globl zbf_\\name\n"          \
  "  .hidden zbf_\\name\n"         \
  "zbf_\\name:\n"                  \
  ".endm\n"                        \
  ".macro ENDFRAG name\n"          \
  "  .globl zbf_\\name\\()_end\n"  \
  "  .hidden zbf_\\name\\()_end\n" \
  "zbf_\\name\\()_end:\n"          \
  ".endm\n"
