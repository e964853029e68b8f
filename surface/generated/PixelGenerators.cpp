#include "surface/generated/PixelGenerators.h"

#include "surface/generated/BlendOpFragments.h"
#include "surface/generated/CodeAssembler.h"
#include "surface/generated/PixelFragments.h"
#include "surface/generated/SamplerGenerators.h"
#include "surface/kernels/BlendKernels.h"

using namespace blend;

namespace {

// The local area: [rsp] holds the dissolve position word, [rsp+8] to [rsp+40] the rows' count and
// skips. With all six registers saved above it the last save lies at 64 + 40, within the signed byte
// of its displacement.
constexpr uint32_t kFrameSize = 64;
// The sampled span's also holds the sampler's steps and row constants (PixelFragments.cpp); it saves
// all six registers, the last at 80 + 40, so that rsp is a multiple of 16 for the constants.
constexpr uint32_t kSampledFrameSize = 80;
constexpr uint32_t kAllSaved = kRegRax | kRegRbx | kRegRcx | kRegRdx | kRegRsi | kRegRdi;
// (rsp is 16-byte aligned after the return address and the saved rbp.)
static_assert((kSampledFrameSize + 8 * 6) % 16 == 0, "the sampled frame keeps rsp 16-byte aligned");

// What a pair of words makes of a span: every choice the routine does not test.
struct SpanShape {
  bool dest8, constant, table, masked, maskBytes;
  bool sampled;               // the source is what the sampler makes of each group
  bool bilinear;              // the sampler interpolates (else the nearest pixel)
  bool sampleInXmm0;          // the sampler leaves the source pixels in xmm0 (no load)
  bool laneMask;              // xmm9 holds 0x00FF in every word (a row sampler's, kept for the op)
  uint32_t srcMode, dstMode;  // 0 none
  bool srcInvert, dstInvert, fullMask, blended;
  uint32_t op, method, combine;
  bool alphaInvert, opacity, maskInvert;
};

SpanShape ShapeOf(uint32_t pf, uint32_t af) {
  SpanShape s{};
  s.dest8 = (af & kDestination8) != 0;
  s.constant = (af & kConstantSource) != 0;
  s.table = !s.dest8 && !s.constant && (af & kSourceThroughTable) != 0;
  s.masked = (af & kMaskPlane) != 0;
  s.maskBytes = s.masked && (af & kMaskByteStep) != 0;  // the mask step is one byte
  s.srcMode = (pf & kSrcAlphaField) >> 16;
  s.dstMode = (pf & kDstAlphaField) >> 24;
  s.srcInvert = (pf & kSrcInvert) != 0;
  s.dstInvert = (pf & kDstInvert) != 0;
  s.fullMask = (pf & kChannelField) == kChannelField;
  s.opacity = (af & kOpacity) != 0;
  s.blended = s.srcMode || s.dstMode || s.opacity || s.masked;
  s.op = pf & kOpField;
  s.method = af & kMethodField;
  s.combine = af & kCombineField;
  s.alphaInvert = (af & kAlphaInvert) != 0;
  s.maskInvert = (af & kMaskInvert) != 0;
  s.bilinear = (af & kSampleBilinear) != 0;
  return s;
}

// ---- the operations ----

struct OpRow {
  uint32_t op;
  Fragment fragment;
};

// The operations made of byte-wise or word-wide fragments; the rest (the normalised colourise pair,
// soft and hard light, dodge and burn) have theirs in BlendOpFragments.
const OpRow kOps[] = {
    {kOpOr, FRAGMENT(op_or)},
    {kOpAnd, FRAGMENT(op_and)},
    {kOpNand, FRAGMENT(op_nand)},
    {kOpNor, FRAGMENT(op_nor)},
    {kOpXor, FRAGMENT(op_xor)},
    {kOpAndNotDst, FRAGMENT(op_and_not_dst)},
    {kOpAndNotSrc, FRAGMENT(op_and_not_src)},
    {kOpSubSrc, FRAGMENT(op_sub_src)},
    {kOpSubDst, FRAGMENT(op_sub_dst)},
    {kOpAdd, FRAGMENT(op_add)},
    {kOpSatSubSrc, FRAGMENT(op_sat_sub_src)},
    {kOpSatSubDst, FRAGMENT(op_sat_sub_dst)},
    {kOpDifference, FRAGMENT(op_difference)},
    {kOpSatAdd, FRAGMENT(op_sat_add)},
    {kOpMultiply, FRAGMENT(op_multiply)},
    {kOpScreen, FRAGMENT(op_screen)},
    {kOpOverlay, FRAGMENT(op_overlay)},
    {kOpDarken, FRAGMENT(op_darken)},
    {kOpLighten, FRAGMENT(op_lighten)},
    {kOpExclusion, FRAGMENT(op_exclusion)},
    {kOpColorize, FRAGMENT(op_colorize)},
    {kOpColorize2x, FRAGMENT(op_colorize2x)},
    {kOpInvColorize, FRAGMENT(op_inv_colorize)},
    {kOpInvColorize2x, FRAGMENT(op_inv_colorize2x)},
};

bool IsColourise(uint32_t op) { return op >= kOpColorize && op <= kOpInvNormColorize; }

// COPY, every value the operations do not name, and (onto 8 bits) the colourise family write the
// source as it is.
bool ActsAsCopy(const SpanShape& s) { return s.op == kOpCopy || s.op > kOpExclusion || (s.dest8 && IsColourise(s.op)); }

const OpRow* OpRowOf(uint32_t op) {
  for (const OpRow& row : kOps)
    if (row.op == op) return &row;
  return nullptr;
}

bool Generated(const SpanShape& s, uint32_t af) {
  if ((af & kModeField) == 0) return false;  // mode 0: the portable kernels
  return ActsAsCopy(s) || OpRowOf(s.op) != nullptr || BlendOpFragment(s.op) != nullptr;
}

void Emit(CodeAssembler& a, const Fragment& f) { a.Emit(f.begin, f.end); }

// ---- the pixel operation, steps in the order of the portable kernel ----

// A constant source blended by its own alpha (and the opacity): one result and one alpha for the
// whole span, so their products are made once before the loops.
bool ConstantInterp(const SpanShape& s) {
  return s.constant && !s.dest8 && s.srcMode && !s.dstMode && !s.masked && s.method == kBlendInterp && ActsAsCopy(s);
}

bool BlendReadsDest(const SpanShape& s) {
  return s.blended &&
         (s.method == kBlendInterp || s.method == kBlendPs || s.method == kBlendSatAdd || s.method == kBlendDissolve);
}

bool ReadsDest(const SpanShape& s) {
  return s.dstMode || !ActsAsCopy(s) || BlendReadsDest(s) || (!s.dest8 && !s.fullMask);
}

// A 32-bit copy of every channel, unblended: the source is the result.
bool StoresSource(const SpanShape& s) { return !s.dest8 && s.fullMask && !s.blended && ActsAsCopy(s); }

// The registers a routine changes are saved, rax for the fragments that use it: every pixel
// operation but a plain fill or copy, which moves only rdi and (copying) rsi.
void EmitLoads(CodeAssembler& a, const SpanShape& s, bool four) {
  if (!StoresSource(s) || s.table) a.UseRegisters(kRegRax);
  if (s.sampleInXmm0) {
    // the sampler's pixels are there already
  } else if (s.constant) {
    Emit(a, FRAGMENT(ld_const));
  } else if (s.dest8) {
    Emit(a, four ? FRAGMENT(ld8_s4) : FRAGMENT(ld8_s1));
  } else if (s.table) {
    Emit(a, four ? FRAGMENT(ld_table4) : FRAGMENT(ld_table1));
  } else {
    Emit(a, four ? FRAGMENT(ld_s4) : FRAGMENT(ld_s1));
  }
  if (!ReadsDest(s)) return;
  if (s.dest8) {
    Emit(a, four ? FRAGMENT(ld8_d4) : FRAGMENT(ld8_d1));
  } else {
    Emit(a, four ? FRAGMENT(ld_d4) : FRAGMENT(ld_d1));
  }
}

void EmitCombine(CodeAssembler& a, uint32_t rule) {
  switch (rule) {
    case kCombineMul:
      Emit(a, FRAGMENT(a_mul));
      Emit(a, FRAGMENT(a_r255));
      break;
    case kCombineAdd:
      Emit(a, FRAGMENT(a_add));
      break;
    case kCombineAvg:
      Emit(a, FRAGMENT(a_avg));
      break;
    case kCombineDstMinusSrc:
      Emit(a, FRAGMENT(a_dst_minus_src));
      break;
    case kCombineSrcMinusDst:
      Emit(a, FRAGMENT(a_src_minus_dst));
      break;
    default:  // the source alpha as it is
      break;
  }
}

void EmitMaskLoad(CodeAssembler& a, const SpanShape& s, bool four) {
  a.UseRegisters(kRegRax | kRegRcx);
  Emit(a, !four ? FRAGMENT(mk1) : s.maskBytes ? FRAGMENT(mk4_bytes) : FRAGMENT(mk4));
  if (s.maskInvert) Emit(a, FRAGMENT(mk_invert));
}

// The alpha of a pixel by its mode: the luminance (2), the luminance times the alpha byte (3), else
// the alpha byte; onto 8 bits every mode is the value itself.
Fragment AlphaOfMode(const SpanShape& s, uint32_t mode, bool source) {
  if (!s.dest8 && mode == 2) return source ? FRAGMENT(a_src_lum) : FRAGMENT(a_dst_lum);
  if (!s.dest8 && mode == 3) return source ? FRAGMENT(a_src_lum_alpha) : FRAGMENT(a_dst_lum_alpha);
  return source ? FRAGMENT(a_src) : FRAGMENT(a_dst);
}

// The alpha in xmm3: the modes' alphas combined and inverted, the opacity, the mask.
void EmitAlpha(CodeAssembler& a, const SpanShape& s, bool four) {
  if (s.blended) a.UseRegisters(kRegRax);
  if (s.srcMode) {
    Emit(a, AlphaOfMode(s, s.srcMode, true));
    if (s.srcInvert) Emit(a, FRAGMENT(a_src_invert));
  }
  if (s.dstMode) {
    Emit(a, AlphaOfMode(s, s.dstMode, false));
    if (s.dstInvert) Emit(a, FRAGMENT(a_dst_invert));
    if (s.srcMode) {
      EmitCombine(a, s.combine);
    } else {
      Emit(a, FRAGMENT(a_dst_only));
    }
  }
  if (s.srcMode || s.dstMode) {
    if (s.alphaInvert) Emit(a, FRAGMENT(a_invert));
    if (s.opacity) Emit(a, FRAGMENT(a_opacity));
    if (s.masked) {
      EmitMaskLoad(a, s, four);
      Emit(a, FRAGMENT(a_mask));
      Emit(a, FRAGMENT(a_r255));
    }
  } else if (s.opacity) {
    Emit(a, FRAGMENT(a_opacity_only));
    if (s.masked) {
      EmitMaskLoad(a, s, four);
      Emit(a, FRAGMENT(a_opacity_mask));
    }
  } else if (s.masked) {
    EmitMaskLoad(a, s, four);
    Emit(a, FRAGMENT(a_mask_only));
  }
}

void EmitOperation(CodeAssembler& a, const SpanShape& s) {
  if (ActsAsCopy(s)) {
    Emit(a, FRAGMENT(op_copy));
  } else if (const OpRow* row = OpRowOf(s.op)) {
    Emit(a, row->fragment);
  } else if (const Fragment* fragment = BlendOpFragment(s.op)) {
    Emit(a, *fragment);
  }
}

// The lanes of the interpolation keep their byte mask in xmm9, whose 256 only the constant
// interpolation takes; the path samplers keep their own values there, the row sampler the mask.
bool InterpByLanes(const SpanShape& s) { return (!s.sampled || s.laneMask) && !ConstantInterp(s); }

// A copy interpolated by the source's alpha byte alone, by lanes: a' straight from the source, its
// weight in xmm10 (no opacity). The routines of the other kinds keep a constant source or scratch
// samples, never this shape.
bool SourceAlphaInterp(const SpanShape& s) {
  return InterpByLanes(s) && !s.constant && !s.dest8 && ActsAsCopy(s) && s.method == kBlendInterp && s.srcMode == 1 &&
         !s.srcInvert && !s.dstMode && !s.alphaInvert && !s.opacity && !s.masked;
}

void EmitInterp(CodeAssembler& a, const SpanShape& s) {
  if (InterpByLanes(s)) {
    Emit(a, FRAGMENT(b_interp_lanes));
  } else {
    Emit(a, FRAGMENT(b_spread));
    Emit(a, FRAGMENT(b_interp));
  }
}

void EmitBlend(CodeAssembler& a, const SpanShape& s, bool four) {
  if (!s.blended) return;
  switch (s.method) {
    case kBlendInterp:
      EmitInterp(a, s);
      break;
    case kBlendPs:  // onto 8 bits it interpolates
      if (s.dest8) {
        EmitInterp(a, s);
      } else {
        Emit(a, InterpByLanes(s) ? FRAGMENT(b_ps_lanes) : FRAGMENT(b_ps));
      }
      break;
    case kBlendSatAdd:
      Emit(a, FRAGMENT(b_spread));
      Emit(a, FRAGMENT(b_replace));
      Emit(a, FRAGMENT(b_sat_add));
      break;
    case kBlendReplace:
      Emit(a, FRAGMENT(b_spread));
      Emit(a, FRAGMENT(b_replace));
      break;
    case kBlendDissolve:
      a.UseRegisters(kRegRax | kRegRdx);
      Emit(a, four ? FRAGMENT(b_dissolve4) : FRAGMENT(b_dissolve1));
      break;
    default:  // the result as it is
      break;
  }
}

void EmitStoreAndAdvance(CodeAssembler& a, const SpanShape& s, bool four) {
  if (!s.dest8 && !s.fullMask) Emit(a, FRAGMENT(ch_mask));
  if (StoresSource(s)) {
    Emit(a, four ? FRAGMENT(st4_source) : FRAGMENT(st1_source));
  } else if (s.dest8) {
    Emit(a, four ? FRAGMENT(st8_4) : FRAGMENT(st8_1));
  } else {
    Emit(a, four ? FRAGMENT(st4) : FRAGMENT(st1));
  }
  a.UseRegisters(kRegRdi);
  if (!s.constant && !s.sampled) {
    a.UseRegisters(kRegRsi);
    if (s.dest8 || s.table) {
      Emit(a, four ? FRAGMENT(adv_src4) : FRAGMENT(adv_src1));
    } else {
      Emit(a, four ? FRAGMENT(adv_src16) : FRAGMENT(adv_src4));
    }
  }
  if (s.dest8) {
    Emit(a, four ? FRAGMENT(adv_dst4) : FRAGMENT(adv_dst1));
  } else {
    Emit(a, four ? FRAGMENT(adv_dst16) : FRAGMENT(adv_dst4));
  }
}

// One pixel (lane 0) or four: blitpixel_hybrid, blit8bitpixel, blit4pixels_mmx nested in the span.
void EmitPixelOp(CodeAssembler& a, const SpanShape& s, bool four) {
  a.SetName(four ? "blit4pixels_mmx" : s.dest8 ? "blit8bitpixel" : "blitpixel_hybrid");
  a.NewScope();
  if (ConstantInterp(s)) {
    Emit(a, four ? FRAGMENT(ld_d4) : FRAGMENT(ld_d1));
    Emit(a, FRAGMENT(b_const_interp));
  } else if (SourceAlphaInterp(s)) {
    EmitLoads(a, s, four);
    Emit(a, FRAGMENT(b_interp_src_alpha));
  } else {
    EmitLoads(a, s, four);
    EmitAlpha(a, s, four);
    if (!StoresSource(s)) EmitOperation(a, s);
    EmitBlend(a, s, four);
  }
  EmitStoreAndAdvance(a, s, four);
}

// A 32-bit fill or copy of whole pixels as they are: four pixels are one plain move.
bool PlainSixteen(const SpanShape& s) { return !s.dest8 && !s.table && !s.blended && ActsAsCopy(s) && !ReadsDest(s); }

// The constant pixel's result and alpha, and their products (ConstantInterp).
void EmitConstantPrepare(CodeAssembler& a, const SpanShape& s) {
  Emit(a, FRAGMENT(ld_const));
  EmitAlpha(a, s, true);
  EmitOperation(a, s);
  Emit(a, FRAGMENT(b_spread));
  Emit(a, FRAGMENT(b_const_prepare));
}

void EmitSetup(CodeAssembler& a, const SpanShape& s) {
  if (PlainSixteen(s)) {  // plain moves need the count alone (and the constant pixel)
    Emit(a, FRAGMENT(setup_count));
    if (s.constant) Emit(a, FRAGMENT(setup_const32));
    return;
  }
  a.UseRegisters(kRegRax | kRegRdx);
  Emit(a, FRAGMENT(setup));
  if (InterpByLanes(s) && s.blended) Emit(a, FRAGMENT(setup_lanes));
  if (SourceAlphaInterp(s)) Emit(a, FRAGMENT(setup_alpha_weight));
  if (s.dest8) {
    a.UseRegisters(kRegRsi);
    Emit(a, FRAGMENT(setup_bytes));
    if (s.constant) Emit(a, FRAGMENT(setup_const8));
  } else if (s.constant) {
    Emit(a, FRAGMENT(setup_const32));
    if (ConstantInterp(s)) EmitConstantPrepare(a, s);
  } else if (s.table) {
    a.UseRegisters(kRegRsi);
    Emit(a, FRAGMENT(setup_table));
  }
}

// The rest of a span pixel by pixel (each sampled first in a sampled span), to "NoMorePixels".
void EmitSinglePixels(CodeAssembler& a, const SpanShape& s, uint32_t scope) {
  Emit(a, FRAGMENT(test_count));
  a.Jump(scope, "NoMorePixels", "z");
  a.Label(scope, "SinglePixelLoop");
  if (s.sampled) Emit(a, s.bilinear ? FRAGMENT(sample1) : FRAGMENT(nearest1));
  EmitPixelOp(a, s, false);
  Emit(a, FRAGMENT(dec_count));
  a.Jump(scope, "SinglePixelLoop", "nz");
  a.Label(scope, "NoMorePixels");
}

// A loop of n pixels a turn while n are left. The count is kept n short inside it, so that each
// turn ends in one subtraction and one jump back.
template <class Body>
void EmitCountedLoop(CodeAssembler& a, uint32_t scope, const char* head, const char* past, int n, Body body) {
  const Fragment sub = n == 32 ? FRAGMENT(sub_count32) : n == 16 ? FRAGMENT(sub_count16) : FRAGMENT(sub_count4);
  Emit(a, sub);
  a.Jump(scope, past, "l");
  a.Label(scope, head);
  body();
  Emit(a, sub);
  a.Jump(scope, head, "ge");
  a.Label(scope, past);
  Emit(a, n == 32 ? FRAGMENT(add_count32) : n == 16 ? FRAGMENT(add_count16) : FRAGMENT(add_count4));
}

// The destination is brought to a multiple of 8 bytes (8-bit) or, in a 32-bit span of sixteen pixels
// or more, of 16 bytes (three pixels at most on their 4-byte boundary; any other start stops within
// three as well) by single pixels, then blended sixteen (32-bit) and four pixels at a time, then the
// rest one by one.
void EmitSpanLoops(CodeAssembler& a, const SpanShape& s, uint32_t scope) {
  if (s.dest8) {
    a.Label(scope, "Align8Bit");
    Emit(a, FRAGMENT(test_aligned));
    a.Jump(scope, "NoAlignment", "z");
    EmitPixelOp(a, s, false);
    Emit(a, FRAGMENT(dec_count));
    a.Jump(scope, "NoMorePixels", "z");
    a.Jump(scope, "Align8Bit", "mp");
    a.Label(scope, "NoAlignment");
  } else {
    Emit(a, FRAGMENT(cmp_count16));
    a.Jump(scope, "NoAlign", "l");
    a.Label(scope, "Align16");
    Emit(a, FRAGMENT(test_aligned16));
    a.Jump(scope, "NoAlign", "z");
    EmitPixelOp(a, s, false);
    Emit(a, FRAGMENT(dec_count));
    a.Jump(scope, "Align16", "mp");
    a.Label(scope, "NoAlign");
  }
  if (!s.dest8 && PlainSixteen(s)) {  // thirty-two pixels a turn: eight plain moves
    a.UseRegisters(kRegRdi);
    if (!s.constant) a.UseRegisters(kRegRsi);
    EmitCountedLoop(a, scope, "MainLoop", "MiddlePixel", 32,
                    [&] { Emit(a, s.constant ? FRAGMENT(fill32) : FRAGMENT(copy32)); });
  } else if (!s.dest8) {  // sixteen pixels a turn: four groups
    EmitCountedLoop(a, scope, "MainLoop", "MiddlePixel", 16, [&] {
      for (int group = 0; group < 4; ++group) EmitPixelOp(a, s, true);
    });
  }
  EmitCountedLoop(a, scope, "GroupLoop", "LastPixels", 4, [&] { EmitPixelOp(a, s, true); });
  EmitSinglePixels(a, s, scope);
}

// The dissolve step moves the position word along the row.
bool DissolvesAlong(const SpanShape& s) { return s.blended && s.method == kBlendDissolve; }

// The rows of the rectangle (SpanRows): the count of rows and the skip of each pointer that moves
// along a row, from the row's end to the next row's start.
void EmitRowsSetup(CodeAssembler& a, const SpanShape& s) {
  a.UseRegisters(kRegRax | kRegRdx);
  Emit(a, FRAGMENT(rows_setup));
  Emit(a, s.dest8 ? FRAGMENT(rows_dest_skip8) : FRAGMENT(rows_dest_skip32));
  if (!s.constant) Emit(a, (s.dest8 || s.table) ? FRAGMENT(rows_source_skip8) : FRAGMENT(rows_source_skip32));
  if (s.masked) Emit(a, FRAGMENT(rows_mask_skip));
  if (DissolvesAlong(s)) Emit(a, FRAGMENT(rows_position_skip));
}

// After a row: each pointer to the next row's start, and back to "RowLoop" while a row is left.
void EmitNextRow(CodeAssembler& a, const SpanShape& s, uint32_t scope) {
  Emit(a, FRAGMENT(row_dest));
  if (!s.constant) Emit(a, FRAGMENT(row_source));
  if (s.masked) Emit(a, FRAGMENT(row_mask));
  if (DissolvesAlong(s)) Emit(a, FRAGMENT(row_position));
  Emit(a, FRAGMENT(row_next));
  a.Jump(scope, "RowLoop", "nz");
}

// The sampled spans generated: bilinear or nearest samples of a 32-bit source row pair (the scaled
// copy's rows) onto a 32-bit destination; the gradient mode, wrapping and palettes run portably, and
// so does a constant source (the sampler keeps its own values where a constant pixel would lie).
bool SampledGenerated(const SpanShape& s, uint32_t af) {
  return !(af & (kGradientMode | kSampleWrap | kSourceThroughTable | kDestination8 | kConstantSource)) &&
         Generated(s, af);
}

// Groups of four samples (the bilinear ones in xmm0, the nearest through the scratch area), each
// blended by the four-pixel operation, then the rest one by one. A bilinear group whose columns all
// lie before the last one reads each row's two pixels at once: those known inside from the row's
// start run first without a test, the others test their first and last u, and a group at the right
// edge clamps each neighbour, out of the loop's way.
void EmitSampledLoops(CodeAssembler& a, const SpanShape& s, uint32_t scope) {
  a.SetName(s.bilinear ? "interpolatepixel_mmx" : "getpixel");
  // A test's fragment, and the jump its condition takes.
  const auto test = [&](const Fragment& f, const char* label, const char* condition) {
    Emit(a, f);
    a.Jump(scope, label, condition);
  };
  if (s.bilinear) {  // the groups known inside from the start, without a test each
    test(FRAGMENT(sample_u_sign), "Checked", "s");
    test(FRAGMENT(sample_du_sign), "Checked", "le");
    test(FRAGMENT(sample_room), "Checked", "le");
    test(FRAGMENT(sample_inside_groups), "Checked", "z");
    Emit(a, FRAGMENT(sample_run_start));
    a.Label(scope, "InsideLoop");
    Emit(a, FRAGMENT(sample4_run));
    EmitPixelOp(a, s, true);
    Emit(a, FRAGMENT(sample_inside_more));
    a.Jump(scope, "InsideLoop", "b");
    Emit(a, FRAGMENT(sample_run_end));
    a.Label(scope, "Checked");
  }
  EmitCountedLoop(a, scope, "MainLoop", "SingleLoop", 4, [&] {
    if (s.bilinear) {
      test(FRAGMENT(sample_first_inside), "EdgeGroup", "ae");
      test(FRAGMENT(sample_last_inside), "EdgeGroup", "ae");
      Emit(a, FRAGMENT(sample4_inside));
      a.Label(scope, "Sampled");
    } else {
      Emit(a, FRAGMENT(nearest4));
    }
    EmitPixelOp(a, s, true);
  });
  EmitSinglePixels(a, s, scope);
  if (s.bilinear) {
    a.Jump(scope, "Done", "mp");
    a.Label(scope, "EdgeGroup");
    Emit(a, FRAGMENT(sample4));
    a.Jump(scope, "Sampled", "mp");
    a.Label(scope, "Done");
  }
}

}  // namespace

bool BlitPixelsGenerated(uint32_t pf, uint32_t af) { return Generated(ShapeOf(pf, af), af); }

bool CopiesPixelsAsTheyAre(uint32_t pf, uint32_t af) {
  const SpanShape s = ShapeOf(pf, af);
  return StoresSource(s) && !s.table;
}

bool RotatePixelsGenerated(uint32_t pf, uint32_t af) { return SampledGenerated(ShapeOf(pf, af), af); }

uint8_t* GenerateRotatePixels(uint32_t pf, uint32_t af, size_t* length) {
  if (af & kSampledPathKey) return GenerateSampledPaths(pf, af, length);
  SpanShape s = ShapeOf(pf, af);
  if (!SampledGenerated(s, af)) return nullptr;
  s.sampled = true;
  s.sampleInXmm0 = s.bilinear;
  s.laneMask = true;
  CodeAssembler a;
  a.SetName("rotatepixels");
  a.Prologue(kSampledFrameSize);
  const uint32_t scope = a.NewScope();
  a.UseRegisters(kAllSaved);
  Emit(a, FRAGMENT(setup));
  if (SourceAlphaInterp(s)) Emit(a, FRAGMENT(setup_alpha_weight));
  Emit(a, FRAGMENT(sample_setup));
  EmitSampledLoops(a, s, scope);
  a.Epilogue();
  uint8_t* code = a.Finish();
  if (code && length) *length = a.Length();
  return code;
}

uint8_t* GenerateBlitPixels(uint32_t pf, uint32_t af, size_t* length) {
  const SpanShape s = ShapeOf(pf, af);
  if (!Generated(s, af)) return nullptr;
  CodeAssembler a;
  a.SetName("blitpixels");
  a.Prologue(kFrameSize);
  const uint32_t scope = a.NewScope();
  EmitSetup(a, s);
  EmitRowsSetup(a, s);
  a.Label(scope, "RowLoop");
  EmitSpanLoops(a, s, scope);
  EmitNextRow(a, s, scope);
  a.Epilogue();
  uint8_t* code = a.Finish();
  if (code && length) *length = a.Length();
  return code;
}

// ---- the pixel operation in the loops of the other kinds ----

namespace pixelop {

namespace {

SpanShape ShapeFrom(uint32_t pf, uint32_t af, From from) {
  SpanShape s = ShapeOf(pf, af);
  s.constant = from == From::kConstant;
  s.sampled = from == From::kScratch;
  s.table = false;
  s.maskBytes = false;  // bit 29 is the kind's own: the mask steps by the mask step
  return s;
}

}  // namespace

bool Builds(uint32_t pf, uint32_t af) { return Generated(ShapeOf(pf, af), af); }

bool Dissolves(uint32_t pf, uint32_t af) { return DissolvesAlong(ShapeOf(pf, af)); }

void EmitSetup(CodeAssembler& a, uint32_t pf, uint32_t af, From from) {
  const SpanShape s = ShapeFrom(pf, af, from);
  a.UseRegisters(kRegRax | kRegRdx);
  Emit(a, FRAGMENT(setup_regs));
  // A constant source's interpolation by lanes keeps its byte mask in xmm9; an operation on scratch
  // pixels never does, so a loop may keep its own values in xmm8 and xmm9 around it.
  if (InterpByLanes(s) && s.blended) Emit(a, FRAGMENT(setup_lanes));
  if (!s.constant) return;
  if (s.dest8) {
    Emit(a, FRAGMENT(setup_const8));
    return;
  }
  Emit(a, FRAGMENT(setup_const32));
  if (ConstantInterp(s)) EmitConstantPrepare(a, s);
}

void EmitPixel(CodeAssembler& a, uint32_t pf, uint32_t af, From from) {
  EmitPixelOp(a, ShapeFrom(pf, af, from), false);
}

void EmitFourPixels(CodeAssembler& a, uint32_t pf, uint32_t af) {
  EmitPixelOp(a, ShapeFrom(pf, af, From::kScratch), true);
}

void EmitSampled(CodeAssembler& a, uint32_t pf, uint32_t af, bool four) {
  SpanShape s = ShapeOf(pf, af & ~(kConstantSource | kSourceThroughTable));
  s.sampled = true;
  EmitPixelOp(a, s, four);
}

}  // namespace pixelop
