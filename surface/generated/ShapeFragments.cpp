// The fragments of the generated fill, anti-aliased line and ring routines: what each computes per
// pixel ahead of the span routines' pixel operation (PixelFragments.cpp), kept as data like those.
// The value of a pixel is made with scalar instructions in the order of the portable kernel, so it
// is the same value; branches stay inside a fragment. See ShapeGenerators.h for the records the
// routines read and PixelFragments.h for the registers the pixel operation uses.
//
// Beside the pixel operation's registers: r9 the routine's record, rbx the running column (fills)
// or minor index (lines), r11 the running reciprocal address (angle fill), the squared column
// distance (distance fill) or the bytes from one pixel to the next (lines and rings); rcx and r8
// are free where no mask plane is read. The local area: [rsp] the position word, [rsp+8] onwards
// the kind's running values.
asm(R"ASM(
.pushsection .rodata.zb_shape_fragments, "a"
.intel_syntax noprefix
.macro FRAG name
  .globl zbf_\name
  .hidden zbf_\name
zbf_\name:
.endm
.macro ENDFRAG name
  .globl zbf_\name\()_end
  .hidden zbf_\name\()_end
zbf_\name\()_end:
.endm

# The sample of a lane into the scratch area: the byte itself onto 8 bits, else the table entry of
# the value in eax (the table's address at [r9+\table]).
.macro PUT_SAMPLE lane, bytes, table
  .if \bytes
  mov [rsi+\lane], al
  .else
  mov eax, eax
  mov rdx, [r9+\table]
  mov eax, [rdx+rax*4]
  mov [rsi+4*\lane], eax
  .endif
.endm

# ---- the angle fill (radialfill): the record AngleFillRow ----
# +0 lower, +8 upper, +16 a0, +24 k, +32 x, +40 dy, +48 table, +56 reciprocals, +64 arctangent,
# +72 ry, +80 the position word out. rbx the column, r11 the column's reciprocal.
FRAG angle_setup
  mov r9, rsi
  mov rsi, [rbp+24]
  mov rbx, [r9+32]
  mov r11, [r9+56]
ENDFRAG angle_setup

# The table entry of the ratio product in rax: T[clamp(rax >> 16, 0, 256)] x 128 into eax.
.macro ARCTANGENT
  sar rax, 16
  xor edx, edx
  test rax, rax
  cmovs rax, rdx
  mov edx, 256
  cmp rax, rdx
  cmovg rax, rdx
  mov rdx, [r9+64]
  movzx eax, byte ptr [rdx+rax]
  shl eax, 7
.endm
# The products Y rX and X rY (rX the column's reciprocal, rY the row's), negated with \neg.
.macro Y_RX neg
  mov rax, [r9+40]
  movsxd rdx, dword ptr [r11]
  imul rax, rdx
  .if \neg
  neg rax
  .endif
.endm
.macro X_RY neg
  mov rax, rbx
  imul rax, [r9+72]
  .if \neg
  neg rax
  .endif
.endm
# The angle of (X, Y) = (rbx, dy) in 1/65536 turn into eax, octant by octant.
.macro ANGLE
  mov rdx, [r9+40]
  test rbx, rbx
  jz 80f
  js 20f
  test rdx, rdx
  js 12f
  cmp rbx, rdx
  jl 11f
  Y_RX 0
  ARCTANGENT
  jmp 90f
11:
  X_RY 0
  ARCTANGENT
  neg eax
  add eax, 0x4000
  jmp 90f
12:
  neg rdx
  cmp rbx, rdx
  jge 13f
  X_RY 1
  ARCTANGENT
  add eax, 0xC000
  jmp 90f
13:
  Y_RX 1
  ARCTANGENT
  neg eax
  add eax, 0xFFFF
  jmp 90f
20:
  mov rax, rbx
  neg rax
  test rdx, rdx
  js 22f
  cmp rax, rdx
  jge 21f
  X_RY 1
  ARCTANGENT
  add eax, 0x4000
  jmp 90f
21:
  Y_RX 1
  ARCTANGENT
  neg eax
  add eax, 0x8000
  jmp 90f
22:
  neg rdx
  cmp rax, rdx
  jl 23f
  Y_RX 0
  ARCTANGENT
  add eax, 0x8000
  jmp 90f
23:
  X_RY 0
  ARCTANGENT
  neg eax
  add eax, 0xC000
  jmp 90f
80:
  mov eax, 0x4000
  test rdx, rdx
  jns 90f
  mov eax, 0xC000
90:
.endm
# The value of the angle in rax: spread over the window, min(((A - a0) & 0xFFFF) k >> 20, 255),
# or A >> 8.
.macro ANGLE_VALUE spread
  .if \spread
  sub rax, [r9+16]
  and eax, 0xFFFF
  imul rax, [r9+24]
  sar rax, 20
  mov edx, 255
  cmp rax, rdx
  cmovg rax, rdx
  .else
  shr eax, 8
  .endif
.endm
# One pixel: inside the window (lower < A < upper), or outside it with \outside, the angle's value;
# elsewhere 255. The column and its reciprocal move on.
.macro ANGLE_SAMPLE lane, outside, spread, bytes
  ANGLE
  cmp rax, [r9]
  jle 30f
  cmp rax, [r9+8]
  jge 30f
  .if \outside
  mov eax, 255
  .else
  ANGLE_VALUE \spread
  .endif
  jmp 40f
30:
  .if \outside
  ANGLE_VALUE \spread
  .else
  mov eax, 255
  .endif
40:
  PUT_SAMPLE \lane, \bytes, 48
  inc rbx
  add r11, 4
.endm
.macro ANGLE_FRAGMENTS name, outside, spread, bytes
FRAG \name\()4
  ANGLE_SAMPLE 0, \outside, \spread, \bytes
  ANGLE_SAMPLE 1, \outside, \spread, \bytes
  ANGLE_SAMPLE 2, \outside, \spread, \bytes
  ANGLE_SAMPLE 3, \outside, \spread, \bytes
ENDFRAG \name\()4
FRAG \name\()1
  ANGLE_SAMPLE 0, \outside, \spread, \bytes
ENDFRAG \name\()1
.endm
ANGLE_FRAGMENTS angle_in, 0, 0, 0
ANGLE_FRAGMENTS angle_in_spread, 0, 1, 0
ANGLE_FRAGMENTS angle_out, 1, 0, 0
ANGLE_FRAGMENTS angle_out_spread, 1, 1, 0
ANGLE_FRAGMENTS angle8_in, 0, 0, 1
ANGLE_FRAGMENTS angle8_in_spread, 0, 1, 1
ANGLE_FRAGMENTS angle8_out, 1, 0, 1
ANGLE_FRAGMENTS angle8_out_spread, 1, 1, 1

# ---- the distance fill (circularfill): the record DistanceFillRow ----
# +0 c, +16 q, +24 r2, +32 f, +40 g, +48 h, +56 table, +64 the position word out. rbx the column
# l, r11 q, [rsp+8] f (twice the distance of the pixel before), [rsp+16] the divisor.
FRAG distance_setup
  mov r9, rsi
  mov rsi, [rbp+24]
  mov rbx, [r9]
  mov r11, [r9+16]
  mov rax, [r9+32]
  mov [rsp+8], rax
ENDFRAG distance_setup

# m: one Newton step, d = max(f / 2, 1) (the quotient truncated), m = d + (r2 + q) / d, f = m; or on
# the centre row 2 |l|. The value: 255 beyond twice the radius, else min((h m) >> 9, 255).
.macro DISTANCE_SAMPLE lane, newton, bytes
  .if \newton
  mov rax, [rsp+8]
  cqo
  sub rax, rdx
  sar rax, 1
  mov edx, 1
  cmp rax, rdx
  cmovl rax, rdx
  mov [rsp+16], rax
  mov rax, [r9+24]
  add rax, r11
  cqo
  idiv qword ptr [rsp+16]
  add rax, [rsp+16]
  mov [rsp+8], rax
  .else
  mov rax, rbx
  mov rdx, rbx
  neg rdx
  cmovns rax, rdx
  add rax, rax
  .endif
  mov rdx, [r9+40]
  add rdx, rdx
  cmp rdx, rax
  jl 50f
  imul rax, [r9+48]
  sar rax, 9
  mov edx, 255
  cmp rax, rdx
  cmovg rax, rdx
  jmp 60f
50:
  mov eax, 255
60:
  PUT_SAMPLE \lane, \bytes, 56
  .if \newton
  lea r11, [r11+rbx*2+1]
  .endif
  inc rbx
.endm
.macro DISTANCE_FRAGMENTS name, newton, bytes
FRAG \name\()4
  DISTANCE_SAMPLE 0, \newton, \bytes
  DISTANCE_SAMPLE 1, \newton, \bytes
  DISTANCE_SAMPLE 2, \newton, \bytes
  DISTANCE_SAMPLE 3, \newton, \bytes
ENDFRAG \name\()4
FRAG \name\()1
  DISTANCE_SAMPLE 0, \newton, \bytes
ENDFRAG \name\()1
.endm
DISTANCE_FRAGMENTS distance, 1, 0
DISTANCE_FRAGMENTS distance_centre, 0, 0
DISTANCE_FRAGMENTS distance8, 1, 1
DISTANCE_FRAGMENTS distance8_centre, 0, 1

# ---- the anti-aliased line (aaline): the record AaLineRow ----
# +0 first, +8 last, +16 numerator, +24 scale, +32 start, +40 end1, +48 end2, +56 endStep,
# +64 halfWidth, +72 pointerStep (32-bit), +76 dissolveStep, +80 the coverage curve, +88 the
# position word out. rbx the minor index i, r11 the pointer step in bytes, [rsp+8] end1, [rsp+16]
# end2, [rsp+24] the opacity. No mask plane: rcx and r8 are scratch.
FRAG aa_setup
  mov r9, [rbp+24]
  mov [rsp+24], edx
  mov rbx, [r9]
  movsxd r11, dword ptr [r9+72]
  shl r11, 2
  mov rax, [r9+40]
  mov [rsp+8], rax
  mov rax, [r9+48]
  mov [rsp+16], rax
ENDFRAG aa_setup

# The coverage g: b = |numerator - (i & 0xFFFFFF) 2048|, l = ((b scale) >> 11) + 1024 - halfWidth;
# 0 from l = 2048, else curve[(2048 - max(l, 0)) >> 3]; with the end caps times
# (min(o, 0) + min(t, 0) + 0x10000) >> 16, o = ((start - end1) scale) >> 11 and
# t = ((end2 - start) scale) >> 11, and 0 when either is below -0xFFFF or the factor is not above
# 0. The pixel's opacity (opacity g) >> 8 goes to lane 0 of xmm10; ZF is set when g is 0.
# One end cap's term min(((\from - \to) scale) >> 11, 0) into rdx (rcx holds 0); a term below
# -0xFFFF leaves the pixel empty (the enclosing macro's label 8).
.macro AA_CAP_TERM from, to
  mov rdx, \from
  sub rdx, \to
  imul rdx, [r9+24]
  sar rdx, 11
  cmp rdx, -0xFFFF
  jl 8f
  test rdx, rdx
  cmovg rdx, rcx
.endm
.macro AA_COVERAGE caps
  mov rax, rbx
  and eax, 0xFFFFFF
  shl rax, 11
  mov rdx, [r9+16]
  sub rdx, rax
  mov rax, rdx
  neg rax
  cmovs rax, rdx
  imul rax, [r9+24]
  sar rax, 11
  add rax, 1024
  sub rax, [r9+64]
  cmp rax, 2048
  jge 8f
  xor edx, edx
  test rax, rax
  cmovs rax, rdx
  mov edx, 2048
  sub rdx, rax
  shr rdx, 3
  mov rax, [r9+80]
  movzx eax, word ptr [rax+rdx*2]
  .if \caps
  xor ecx, ecx
  AA_CAP_TERM [r9+32], [rsp+8]
  mov r8, rdx
  AA_CAP_TERM [rsp+16], [r9+32]
  add r8, rdx
  add r8, 0x10000
  jle 8f
  imul rax, r8
  sar rax, 16
  .endif
  mov edx, eax
  imul edx, [rsp+24]
  shr edx, 8
  movd xmm10, edx
  test eax, eax
  jmp 9f
8:
  xor eax, eax
9:
.endm
FRAG aa_coverage
  AA_COVERAGE 0
ENDFRAG aa_coverage
FRAG aa_coverage_caps
  AA_COVERAGE 1
ENDFRAG aa_coverage_caps

# ---- the anti-aliased ring (aacircle): the record RingRow ----
# +0 radius, +8 innerOffset, +16 c, +24 sq, +32 f, +40 sqd, +48 across2, +56 squeeze (doubles),
# +64 pointerStep (32-bit), +68 dissolveStep, +72 RingFalloff (the entry of distance 0), +80 the
# position word out. rbx the pixel index i, r11 the pointer step in bytes, [rsp+24] the opacity;
# the integer form keeps sq in rcx, f in r8 and 2 c + 256 at [rsp+32]; the double form sqd at
# [rsp+8] and c 512 at [rsp+32]. No mask plane: rcx and r8 are free.
FRAG ring_setup
  mov r9, [rbp+24]
  mov [rsp+24], edx
  xor ebx, ebx
  movsxd r11, dword ptr [r9+64]
ENDFRAG ring_setup
FRAG ring_step32
  shl r11, 2
ENDFRAG ring_step32
FRAG ring_setup_int
  mov rcx, [r9+24]
  mov r8, [r9+32]
  mov eax, 1
  cmp r8, rax
  cmovl r8, rax
  mov rax, [r9+16]
  add rax, rax
  add rax, 256
  mov [rsp+32], rax
ENDFRAG ring_setup_int
# A double constant by its bits (rdx scratch).
.macro DOUBLE reg, bits
  mov rdx, \bits
  movq \reg, rdx
.endm
FRAG ring_setup_precise
  mov rax, [r9+40]
  mov [rsp+8], rax
  cvtsi2sd xmm0, qword ptr [r9+16]
  DOUBLE xmm1, 0x4080000000000000
  mulsd xmm0, xmm1
  movsd [rsp+32], xmm0
ENDFRAG ring_setup_precise

# The ring distance g into rax, integer form: f = max((f + sq / f) >> 1, 1), taken down while
# f > 1 and f f > sq; g = |radius - 16 f| - innerOffset; then sq += 2 c + 512 i + 256.
FRAG ring_distance
  mov rax, rcx
  cqo
  idiv r8
  add rax, r8
  sar rax, 1
  mov edx, 1
  cmp rax, rdx
  cmovl rax, rdx
  mov r8, rax
1:
  cmp r8, 1
  jle 2f
  mov rax, r8
  imul rax, r8
  cmp rax, rcx
  jle 2f
  dec r8
  jmp 1b
2:
  mov rax, r8
  shl rax, 4
  mov rdx, [r9]
  sub rdx, rax
  mov rax, rdx
  neg rax
  cmovs rax, rdx
  sub rax, [r9+8]
  mov rdx, rbx
  shl rdx, 9
  add rdx, [rsp+32]
  add rcx, rdx
ENDFRAG ring_distance
# Double form: d = sqrt(sqd); stretch = d > 0 ? sqrt(max(sqd - across2 + squeeze across2, 0)) / d
# : 1; g = (int64) min(|radius - d| / (stretch > 0 ? stretch : 1), 4096) - innerOffset; then
# sqd += (c 512 + (double) (i << 17)) + 65536. Each operation as the portable kernel's, in its
# order (maxsd and minsd with their operands so, NaNs and signed zeros fall alike).
FRAG ring_distance_precise
  movsd xmm0, [rsp+8]
  sqrtsd xmm1, xmm0
  xorpd xmm2, xmm2
  ucomisd xmm1, xmm2
  jbe 3f
  movapd xmm3, xmm0
  subsd xmm3, [r9+48]
  movsd xmm4, [r9+56]
  mulsd xmm4, [r9+48]
  addsd xmm3, xmm4
  xorpd xmm4, xmm4
  maxsd xmm4, xmm3
  sqrtsd xmm4, xmm4
  divsd xmm4, xmm1
  jmp 4f
3:
  DOUBLE xmm4, 0x3FF0000000000000
4:
  xorpd xmm2, xmm2
  ucomisd xmm4, xmm2
  ja 5f
  DOUBLE xmm4, 0x3FF0000000000000
5:
  cvtsi2sd xmm5, qword ptr [r9]
  subsd xmm5, xmm1
  DOUBLE xmm2, 0x7FFFFFFFFFFFFFFF
  andpd xmm5, xmm2
  divsd xmm5, xmm4
  DOUBLE xmm2, 0x40B0000000000000
  minsd xmm2, xmm5
  cvttsd2si rax, xmm2
  sub rax, [r9+8]
  mov rdx, rbx
  shl rdx, 17
  cvtsi2sd xmm3, rdx
  movsd xmm2, [rsp+32]
  addsd xmm2, xmm3
  DOUBLE xmm3, 0x40F0000000000000
  addsd xmm2, xmm3
  addsd xmm0, xmm2
  movsd [rsp+8], xmm0
ENDFRAG ring_distance_precise
# g clamped to the band's fall (0 to 255), or to the table (-1024 to 767).
.macro CLAMP name, lo, hi
FRAG \name
  mov rdx, \lo
  cmp rax, rdx
  cmovl rax, rdx
  mov edx, \hi
  cmp rax, rdx
  cmovg rax, rdx
ENDFRAG \name
.endm
CLAMP ring_clamp_band, 0, 255
CLAMP ring_clamp, -1024, 767
# The coverage (opacity RingFalloff[g]) >> 8 into lane 0 of xmm10; ZF set when it is 0.
FRAG ring_coverage
  mov rdx, [r9+72]
  movzx eax, byte ptr [rdx+rax]
  imul eax, [rsp+24]
  shr eax, 8
  movd xmm10, eax
  test eax, eax
ENDFRAG ring_coverage

# ---- after the pixel operation, and the step to the next pixel (lines and rings) ----
# The pixel operation moved the destination by one pixel: taken back, the step below moves it by the
# run's own amount. The position word of a drawn pixel moves by one less than the run's step (one of
# which a dissolving pixel operation has already added), as the portable kernel moves it.
FRAG put_back4
  sub rdi, 4
ENDFRAG put_back4
FRAG put_back1
  sub rdi, 1
ENDFRAG put_back1
FRAG put_back_position
  sub dword ptr [rsp], 1
ENDFRAG put_back_position
# The destination by the pointer step, the position word by the dissolve step (at [r9+\offset]),
# the index by one.
.macro STEP name, offset
FRAG \name
  add rdi, r11
  mov eax, [r9+\offset]
  add [rsp], eax
  inc rbx
ENDFRAG \name
.endm
STEP aa_step, 76
STEP ring_step, 68
FRAG aa_step_caps
  mov rax, [r9+56]
  sub [rsp+8], rax
  sub [rsp+16], rax
ENDFRAG aa_step_caps
FRAG aa_test_last
  cmp rbx, [r9+8]
ENDFRAG aa_test_last

# The position word after the span, into the kind's record.
.macro STORE_POSITION name, offset
FRAG \name
  mov eax, [rsp]
  mov [r9+\offset], eax
ENDFRAG \name
.endm
STORE_POSITION angle_done, 80
STORE_POSITION distance_done, 64
STORE_POSITION aa_done, 88
STORE_POSITION ring_done, 80

.att_syntax prefix
.popsection
)ASM");
