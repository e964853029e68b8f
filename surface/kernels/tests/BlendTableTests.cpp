// The blend model case by case, every expected value derived by hand from the formulas (the
// arithmetic is in the comments). s and d are the same in every channel unless the case says
// otherwise, so one derivation serves the four channels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "surface/kernels/BlendKernels.h"

using namespace blend;

namespace {

// These four bits are the channel field of pf: bit 0 alpha, bit 1 red, bit 2 green, bit 3 blue.
constexpr uint32_t kAll = 0xF;        // every channel
// kS with kD and kS2 with kD2 lie on opposite sides of the 128 thresholds: s is 200 and then 50, d
// is 100 and then 200. Between them they reach both branches of OVERLAY, SOFTLIGHT and HARDLIGHT.
constexpr uint32_t kS = 0xC8C8C8C8;   // 200 everywhere
constexpr uint32_t kD = 0x64646464;   // 100 everywhere
constexpr uint32_t kS2 = 0x32323232;  // 50
constexpr uint32_t kD2 = 0xC8C8C8C8;  // 200

// One pixel to blend and the pixel expected from it. The opacity and mask values count only when
// af carries kOpacity or kMaskPlane, so rows without those flags can hold 0 and -1.
struct Case32 {
  const char* name;
  uint32_t pf, af, s, d, opacity;
  // The -1 is a note to the reader: Blend turns it into a mask byte of 0. A row with kMaskPlane
  // therefore needs a real value here, or it would be blended with mask 0.
  int mask;  // -1: no mask byte
  uint32_t want;
};

// Gives every case its own mask byte and a counter starting at 0, so the rows do not influence one
// another and can be reordered. The counter's final value is dropped; the dissolve test below
// checks how it advances.
uint32_t Blend(const Case32& c) {
  uint8_t m = static_cast<uint8_t>(c.mask < 0 ? 0 : c.mask);
  uint32_t counter = 0;
  // The byte mask is derived from the same pf as the operation, so a row states its channels once,
  // in the low four bits.
  return BlendPixel32(c.pf, c.af, c.s, c.d, ChannelMaskOf(c.pf), c.opacity, &m, &counter);
}

}  // namespace

// With af at 0 and no alpha mode in pf, nothing is blended and the full channel field lets the
// whole pixel through. The expected value is therefore the bare result of the operation.
TEST(BlendTable, Operations32) {
  // In the first SOFTLIGHT row the 160 is the integer root of 100 * 256 = 25600 and the 73 is 200
  // - 127; 91 + 42 = 133 is 0x85. The first COLORBURN row divides -39525 by 200, which truncates
  // toward zero to -197, and -197 + 255 = 58 is 0x3A. The rows at 0, 128 and 255 pin the guarded
  // divisors and the exact side of a threshold.
  const Case32 cases[] = {
      // s = 200 (0xC8), d = 100 (0x64), written unblended (no alpha mode, opacity or mask).
      {"COPY", kOpCopy | kAll, 0, kS, kD, 0, -1, 0xC8C8C8C8},
      {"OR 0xC8|0x64 = 0xEC", kOpOr | kAll, 0, kS, kD, 0, -1, 0xECECECEC},
      {"AND 0xC8&0x64 = 0x40", kOpAnd | kAll, 0, kS, kD, 0, -1, 0x40404040},
      {"NAND 255-0x40", kOpNand | kAll, 0, kS, kD, 0, -1, 0xBFBFBFBF},
      {"NOR 255-0xEC", kOpNor | kAll, 0, kS, kD, 0, -1, 0x13131313},
      {"XOR 0xC8^0x64", kOpXor | kAll, 0, kS, kD, 0, -1, 0xACACACAC},
      {"AND_NDST 0xC8&0x9B", kOpAndNotDst | kAll, 0, kS, kD, 0, -1, 0x88888888},
      {"AND_NSRC 0x64&0x37", kOpAndNotSrc | kAll, 0, kS, kD, 0, -1, 0x24242424},
      {"SUBSRC 100-200 wraps to 156", kOpSubSrc | kAll, 0, kS, kD, 0, -1, 0x9C9C9C9C},
      {"SUBDST 200-100", kOpSubDst | kAll, 0, kS, kD, 0, -1, 0x64646464},
      {"ADD 200+100 wraps to 44", kOpAdd | kAll, 0, kS, kD, 0, -1, 0x2C2C2C2C},
      {"SATSUBSRC max(100-200,0)", kOpSatSubSrc | kAll, 0, kS, kD, 0, -1, 0},
      {"SATSUBDST 100", kOpSatSubDst | kAll, 0, kS, kD, 0, -1, 0x64646464},
      {"DIFFERENCE 100", kOpDifference | kAll, 0, kS, kD, 0, -1, 0x64646464},
      {"SATADD 300 -> 255", kOpSatAdd | kAll, 0, kS, kD, 0, -1, 0xFFFFFFFF},
      {"MULTIPLY 20000>>8 = 78", kOpMultiply | kAll, 0, kS, kD, 0, -1, 0x4E4E4E4E},
      {"SCREEN 255-(55*155>>8 = 33)", kOpScreen | kAll, 0, kS, kD, 0, -1, 0xDEDEDEDE},
      {"OVERLAY d<128: 20000>>7 = 156", kOpOverlay | kAll, 0, kS, kD, 0, -1, 0x9C9C9C9C},
      {"SOFTLIGHT s>128: 160*73/128 = 91, + 5500>>7 = 42", kOpSoftLight | kAll, 0, kS, kD, 0, -1, 0x85858585},
      {"HARDLIGHT s>128: 255-(155*111>>8 = 67)", kOpHardLight | kAll, 0, kS, kD, 0, -1, 0xBCBCBCBC},
      {"COLORDODGE 25500/55 clamps", kOpColorDodge | kAll, 0, kS, kD, 0, -1, 0xFFFFFFFF},
      {"COLORBURN (25500-65025)/200 = -197, +255", kOpColorBurn | kAll, 0, kS, kD, 0, -1, 0x3A3A3A3A},
      {"DARKEN", kOpDarken | kAll, 0, kS, kD, 0, -1, 0x64646464},
      {"LIGHTEN", kOpLighten | kAll, 0, kS, kD, 0, -1, 0xC8C8C8C8},
      {"EXCLUSION (31000+5500)>>8", kOpExclusion | kAll, 0, kS, kD, 0, -1, 0x8E8E8E8E},
      {"beyond EXCLUSION acts as COPY", 0x1F00 | kAll, 0, kS, kD, 0, -1, 0xC8C8C8C8},
      {"0xFF00 acts as COPY", 0xFF00 | kAll, 0, kS, kD, 0, -1, 0xC8C8C8C8},
      // s = 50, d = 200: the other branches.
      {"OVERLAY d>=128: 255-(205*55>>7 = 88)", kOpOverlay | kAll, 0, kS2, kD2, 0, -1, 0xA7A7A7A7},
      {"SOFTLIGHT s<=128: 156*78>>7 = 95, + 10000/128 = 78", kOpSoftLight | kAll, 0, kS2, kD2, 0, -1, 0xADADADAD},
      {"HARDLIGHT s<=128: 10000/128", kOpHardLight | kAll, 0, kS2, kD2, 0, -1, 0x4E4E4E4E},
      {"COLORDODGE 51000/205 = 248", kOpColorDodge | kAll, 0, kS2, kD2, 0, -1, 0xF8F8F8F8},
      {"COLORBURN (51000-65025)/50 = -280, +255 < 0", kOpColorBurn | kAll, 0, kS2, kD2, 0, -1, 0},
      {"SATSUBSRC 200-50", kOpSatSubSrc | kAll, 0, kS2, kD2, 0, -1, 0x96969696},
      {"SUBDST 50-200 wraps to 106", kOpSubDst | kAll, 0, kS2, kD2, 0, -1, 0x6A6A6A6A},
      {"MULTIPLY 10000>>8", kOpMultiply | kAll, 0, kS2, kD2, 0, -1, 0x27272727},
      {"SCREEN 255-(205*55>>8 = 44)", kOpScreen | kAll, 0, kS2, kD2, 0, -1, 0xD3D3D3D3},
      {"EXCLUSION (2750+41000)>>8", kOpExclusion | kAll, 0, kS2, kD2, 0, -1, 0xAAAAAAAA},
      {"SATSUBSRC of s = 100, d = 50", kOpSatSubSrc | kAll, 0, 0x64646464, 0x32323232, 0, -1, 0},
      {"COLORDODGE s = 255", kOpColorDodge | kAll, 0, 0xFFFFFFFF, 0x10101010, 0, -1, 0xFFFFFFFF},
      {"COLORBURN s = 0", kOpColorBurn | kAll, 0, 0, 0x10101010, 0, -1, 0},
      {"HARDLIGHT s = 128: 128 d / 128 = d", kOpHardLight | kAll, 0, 0x80808080, 0x37373737, 0, -1, 0x37373737},
      {"OVERLAY d = 128 takes the upper branch: 255-(127*127>>7 = 126)", kOpOverlay | kAll, 0, 0x80808080, 0x80808080,
       0, -1, 0x81818181},
      // Channels do not carry into each other; alpha follows the same rule.
      {"ADD per channel: 01+02, FF+01, 80+02, 40+03", kOpAdd | kAll, 0, 0x01FF8040, 0x02010203, 0, -1, 0x03008243},
      {"SUBSRC per channel: 02-01, 01-FF, 02-80, 03-40", kOpSubSrc | kAll, 0, 0x01FF8040, 0x02010203, 0, -1,
       0x010282C3},
      {"DARKEN per channel", kOpDarken | kAll, 0, 0x10FF2080, 0x20104040, 0, -1, 0x10102040},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the name printed with it carries the
  // arithmetic to compare with.
  for (const Case32& c : cases) EXPECT_EQ(c.want, Blend(c)) << c.name;
}

// The field's bits run opposite to the bytes of the pixel: bit 0 is the top byte and bit 3 the
// lowest. So 0x6 takes 22 and 33 from the source and keeps AA and DD of the destination.
TEST(BlendTable, ChannelMask) {
  // s and d differ in every byte of the COPY rows, so a channel taken from the wrong place shows
  // in the result. In the last row the blend gives 255 * 129 >> 8 = 128 in each channel, and the
  // mask then lets the alpha byte alone through.
  const Case32 cases[] = {
      {"COPY of the alpha channel only", kOpCopy | 1, 0, 0x11223344, 0xAABBCCDD, 0, -1, 0x11BBCCDD},
      {"COPY of the colour channels", kOpCopy | 0xE, 0, 0x11223344, 0xAABBCCDD, 0, -1, 0xAA223344},
      {"COPY of red and green", kOpCopy | 0x6, 0, 0x11223344, 0xAABBCCDD, 0, -1, 0xAA2233DD},
      {"COPY of blue", kOpCopy | 0x8, 0, 0x11223344, 0xAABBCCDD, 0, -1, 0xAABBCC44},
      {"no channel: the destination stays", kOpCopy | 0, 0, 0x11223344, 0xAABBCCDD, 0, -1, 0xAABBCCDD},
      {"blended, then masked: INTERP at opacity 128 of alpha only", kOpCopy | 1, kOpacity, 0xFFFFFFFF, 0, 128, -1,
       0x80000000},
  };
  for (const Case32& c : cases) EXPECT_EQ(c.want, Blend(c)) << c.name;
}

// Follows alpha through its stages: where it comes from, how source and destination are combined,
// the inversions, and then opacity and mask. The order matters, because each stage works on the
// rounded or truncated value of the one before.
TEST(BlendTable, AlphaSourcesAndCombinations) {
  // With COPY the operation's result is the source itself, so the expected values depend on the
  // alpha arithmetic alone.
  const uint32_t copy = kOpCopy | kAll;
  // Two rows look alike but differ by a rounding rule. Source alpha 255 at opacity 128 truncates
  // to 127, so a = 127 and 255 * 127 >> 8 = 0x7E; with mask 128 it rounds to 128, so a = 129 and
  // the result is 0x80. In the MUL row the destination's alpha byte is 128 like the source's, so
  // blending leaves it at 0x80 while the colours become 255 * 64 >> 8 = 0x3F.
  const Case32 cases[] = {
      // INTERP: each channel (p a + d (256 - a)) >> 8, a = alpha + (alpha >> 7).
      {"source alpha 255: a = 256, the result exactly", copy | kSrcAlpha, 0, 0xFF102030, 0x00405060, 0, -1, 0xFF102030},
      {"source alpha 0: the destination exactly", copy | kSrcAlpha, 0, 0x00102030, 0x00405060, 0, -1, 0x00405060},
      {"source alpha 128: a = 129; A 128*129>>8, R 255*129>>8, B 255*127>>8", copy | kSrcAlpha, 0, 0x80FF0000,
       0x000000FF, 0, -1, 0x4080007E},
      {"inverted source alpha 127: A 128*127>>8, R 255*127>>8, B 255*129>>8", copy | kSrcAlpha | kSrcInvert, 0,
       0x80FF0000, 0x000000FF, 0, -1, 0x3F7E0080},
      {"opacity alone 128: 255*129>>8", copy, kOpacity, 0xFFFFFFFF, 0, 128, -1, 0x80808080},
      {"opacity 200 and mask 128: alpha (200*128)>>8 = 100", copy, kOpacity | kMaskPlane, 0xFFFFFFFF, 0, 200, 128,
       0x63636363},
      {"mask alone 64: 255*64>>8", copy, kMaskPlane, 0xFFFFFFFF, 0, 0, 64, 0x3F3F3F3F},
      {"inverted mask 64 -> 191, a = 192", copy, kMaskPlane | kMaskInvert, 0xFFFFFFFF, 0, 0, 64, 0xBFBFBFBF},
      {"source alpha 255 at opacity 128: (128*255)>>8 = 127", copy | kSrcAlpha, kOpacity, 0xFFFFFFFF, 0, 128, -1,
       0x7E7E7E7E},
      {"source alpha 255 with mask 128: R255(32640) = 128", copy | kSrcAlpha, kMaskPlane, 0xFFFFFFFF, 0, 0, 128,
       0x80808080},
      {"destination alpha 128: A (255*129 + 128*127)>>8", copy | kDstAlpha, 0, 0xFFFFFFFF, 0x80000000, 0, -1,
       0xBF808080},
      {"MUL R255(128*128) = 64", copy | kSrcAlpha | kDstAlpha, kCombineMul, 0x80FFFFFF, 0x80000000, 0, -1, 0x803F3F3F},
      {"ADD min(256, 255)", copy | kSrcAlpha | kDstAlpha, kCombineAdd, 0x80FFFFFF, 0x80000000, 0, -1, 0x80FFFFFF},
      {"AVG 128", copy | kSrcAlpha | kDstAlpha, kCombineAvg, 0x80FFFFFF, 0x80000000, 0, -1, 0x80808080},
      {"destination minus source 0", copy | kSrcAlpha | kDstAlpha, kCombineDstMinusSrc, 0x80FFFFFF, 0x80000000, 0, -1,
       0x80000000},
      {"source minus destination 0", copy | kSrcAlpha | kDstAlpha, kCombineSrcMinusDst, 0x80FFFFFF, 0x80000000, 0, -1,
       0x80000000},
      {"another combine takes the source alpha", copy | kSrcAlpha | kDstAlpha, 9, 0x80FFFFFF, 0x80000000, 0, -1,
       0x80808080},
      {"ALPHA_INVERT of 255", copy | kSrcAlpha, kAlphaInvert, 0xFF102030, 0x00405060, 0, -1, 0x00405060},
      {"luminance of white is 255", copy | kSrcLum, 0, 0x00FFFFFF, 0x11223344, 0, -1, 0x00FFFFFF},
      {"luminance of black is 0", copy | kSrcLum, 0, 0xFF000000, 0x11223344, 0, -1, 0x11223344},
      {"luminance times alpha of 0x80FFFFFF: R255(128*255) = 128", copy | kSrcLumAlpha, 0, 0x80FFFFFF, 0, 0, -1,
       0x40808080},
      {"luminance times alpha of white is 255", copy | kSrcLumAlpha, 0, 0xFFFFFFFF, 0, 0, -1, 0xFFFFFFFF},
      {"destination luminance of white, inverted: 0", copy | kDstLum | kDstInvert, 0, 0x12345678, 0xFFFFFFFF, 0, -1,
       0xFFFFFFFF},
  };
  for (const Case32& c : cases) EXPECT_EQ(c.want, Blend(c)) << c.name;
}

// The default method, INTERP, needs no flag of its own in af, so the rows near the end that give
// kOpacity alone test it. The other rows name their method.
TEST(BlendTable, Methods) {
  const uint32_t copy = kOpCopy | kAll;
  // In the first PS row the out alpha is 255, the reciprocal is 65535 / 255 = 257 and e = 255 *
  // 257 >> 8 = 255. The colour is then 255 * 255 >> 8 = 254, so this method does not return a full
  // 255 even at full alpha. In the last row the two products are added before the shift: 5676 +
  // 12700 = 18376, and 18376 >> 8 = 71 = 0x47.
  const Case32 cases[] = {
      // PS: out alpha aD + ((256 - aD) alpha >> 8); e = alpha Reciprocal32[out] >> 8; colour (d (255-e) + p e) >> 8.
      {"PS 255 onto transparent: alpha 255, 255 -> 254", copy | kSrcAlpha, kBlendPs, 0xFFFFFFFF, 0, 0, -1, 0xFFFEFEFE},
      {"PS 128 onto opaque: e = 128*257>>8 = 128, 255*128>>8", copy | kSrcAlpha, kBlendPs, 0x80FFFFFF, 0xFF000000, 0,
       -1, 0xFF7F7F7F},
      {"PS 0: e = 0, d 255 >> 8", copy | kSrcAlpha, kBlendPs, 0x00FFFFFF, 0x00102030, 0, -1, 0x000F1F2F},
      // SATADD: min(d + (p a >> 8), 255).
      {"SATADD at 128: 255 + 128 clamps", copy, kBlendSatAdd | kOpacity, 0xFFFFFFFF, 0x80808080, 128, -1, 0xFFFFFFFF},
      {"SATADD at 128: 64*129>>8 = 32 added", copy, kBlendSatAdd | kOpacity, 0x40404040, 0x10203040, 128, -1,
       0x30405060},
      // REPLACE: p a >> 8.
      {"REPLACE at 128", copy, kBlendReplace | kOpacity, 0xFFFFFFFF, 0x12345678, 128, -1, 0x80808080},
      {"REPLACE at 0", copy, kBlendReplace | kOpacity, 0xFFFFFFFF, 0x12345678, 0, -1, 0},
      // Methods beyond DISSOLVE write the result unblended.
      {"method 0x500", copy, 0x500 | kOpacity, 0xFFFFFFFF, 0x12345678, 10, -1, 0xFFFFFFFF},
      {"method 0xF00", copy, 0xF00 | kOpacity, 0xFFFFFFFF, 0x12345678, 10, -1, 0xFFFFFFFF},
      {"INTERP at opacity 255: a = 256", copy, kOpacity, 0x12345678, 0x9ABCDEF0, 255, -1, 0x12345678},
      {"INTERP at opacity 0", copy, kOpacity, 0x12345678, 0x9ABCDEF0, 0, -1, 0x9ABCDEF0},
      {"an operation result blended: ADD at 128, 44*129>>8 + 100*127>>8 = 22 + 49", kOpAdd | kAll, kOpacity, kS, kD,
       128, -1, 0x47474747},
  };
  for (const Case32& c : cases) EXPECT_EQ(c.want, Blend(c)) << c.name;
}

// One pixel supplies the luminance and the other is scaled by it. The alpha byte of the first
// plays no part, which is why 0xFF000000 still counts as black, but the alpha of the scaled pixel
// is multiplied like its colours.
TEST(BlendTable, Colourise) {
  // Grey 64 has luminance 38 + 19 + 7 = 64; doubled, with 1 added for reaching 128, the factor is
  // 129 and white becomes 255 * 129 >> 8 = 0x80. In the last row the black source skips the
  // division, so its alpha is scaled by the plain luminance: 255 * 127 >> 8 = 126 = 0x7E.
  const Case32 cases[] = {
      // L = ((G+1)150 >> 8) + ((R+1)76 >> 8) + ((B+1)29 >> 8); L(0x808080) = 75 + 38 + 14 = 127.
      {"COLORIZE onto white: Y = 255 + 1, S unchanged", kOpColorize | kAll, 0, 0x80402010, 0xFFFFFFFF, 0, -1,
       0x80402010},
      {"COLORIZE onto black: 0", kOpColorize | kAll, 0, 0x80402010, 0xFF000000, 0, -1, 0},
      {"COLORIZE onto grey 128: 255*127>>8", kOpColorize | kAll, 0, 0xFFFFFFFF, 0x00808080, 0, -1, 0x7E7E7E7E},
      {"COLORIZE2X onto luminance >= 128 leaves S", kOpColorize2x | kAll, 0, 0x12345678, 0x00FFFFFF, 0, -1, 0x12345678},
      {"COLORIZE2X onto grey 64: L = 64, Y = 128 + 1", kOpColorize2x | kAll, 0, 0xFFFFFFFF, 0x00404040, 0, -1,
       0x80808080},
      {"INV_COLORIZE scales D by L(S) = 127", kOpInvColorize | kAll, 0, 0x00808080, 0xFFFFFFFF, 0, -1, 0x7E7E7E7E},
      {"INV_COLORIZE2X scales D by 2 L(S) + 1", kOpInvColorize2x | kAll, 0, 0x00404040, 0xFFFFFFFF, 0, -1, 0x80808080},
      {"INV_COLORIZE2X with L(S) >= 128 leaves D", kOpInvColorize2x | kAll, 0, 0x00FFFFFF, 0x12345678, 0, -1,
       0x12345678},
      {"NORM_COLORIZE: Y = 127*255/64 = 506, +3; 64*509>>8 = 127", kOpNormColorize | kAll, 0, 0x00404040, 0x00808080, 0,
       -1, 0x007F7F7F},
      {"NORM_COLORIZE clamps: alpha 255*509>>8 = 507 -> 255", kOpNormColorize | kAll, 0, 0xFF404040, 0x00808080, 0, -1,
       0xFF7F7F7F},
      {"INV_NORM_COLORIZE: the same with S and D exchanged", kOpInvNormColorize | kAll, 0, 0x00808080, 0xFF404040, 0,
       -1, 0xFF7F7F7F},
      {"NORM_COLORIZE of a black source: M = 0, Y = L(D) + 0", kOpNormColorize | kAll, 0, 0xFF000000, 0x00808080, 0, -1,
       0x7E000000},
  };
  for (const Case32& c : cases) EXPECT_EQ(c.want, Blend(c)) << c.name;
}

// The dissolve choice: h(n) = (((n * 0x78A71B47) ^ n) * 0x13B27D78) >> 24 against alpha, the counter
// seeded x + 1024 y and advanced per pixel. For n = 3077 ... 3084 (x 5, y 3) h is 1, 120, 170, 82,
// 53, 83, 74, 94; for n = 0 ... 7 it is 0, 79, 158, 60, 61, 42, 121, 23.
TEST(BlendTable, DissolveSequence) {
  struct Case {
    uint32_t seed, alpha;
    // One entry for each pixel of the span: 1 where h(n) is at most alpha and the source is
    // written, 0 where the destination stays.
    std::vector<int> takesSource;
  };
  // The comparison includes equality. At seed 0 and alpha 60 the fourth pixel has h = 60 and takes
  // the source. At alpha 0 the first pixel still does, because h(0) is 0, while alpha 255 takes
  // the source everywhere.
  const Case cases[] = {
      {5 + 1024 * 3, 100, {1, 0, 0, 1, 1, 1, 1, 1}},
      {5 + 1024 * 3, 128, {1, 1, 0, 1, 1, 1, 1, 1}},
      {0, 60, {1, 0, 0, 1, 0, 1, 0, 1}},
      {0, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
      {0, 255, {1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    // A new state for every case, so that no counter is carried over from the case before.
    KernelState state{};
    // The channel field, the flags and the opacity are the same ones given to BlendSpan below;
    // keep the two calls in step.
    SetupKernelConstants(kAll, kBlendDissolve | kOpacity, c.alpha, &state.constants);
    // The counter lives in the state, not in the arguments, so the seed has to be in place before
    // the span starts.
    state.dissolve = c.seed;
    // The two fill values have no byte in common, so each pixel shows clearly which side it was
    // taken from.
    std::vector<uint32_t> dest(8, 0x11111111), source(8, 0xEEEEEEEE);
    BlendSpan(kOpCopy | kAll, kBlendDissolve | kOpacity, dest.data(), source.data(), c.alpha, nullptr, 0, &state,
              nullptr, nullptr, 8);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(c.takesSource[static_cast<size_t>(i)] ? 0xEEEEEEEEu : 0x11111111u, dest[static_cast<size_t>(i)])
          << "seed " << c.seed << " alpha " << c.alpha << " pixel " << i;
    // The counter moves by one per pixel, including those that kept the destination, so a
    // following span would go on with the next n.
    EXPECT_EQ(c.seed + 8, state.dissolve);
  }
}

// In the 8-bit rules a pixel is one byte, which also serves as its own alpha, and the colourise
// operations have no luminance to work with. The rows show where this departs from the 32-bit
// results.
TEST(BlendTable, EightBitRules) {
  // The same layout as Case32, but s, d and want are single values from 0 to 255 and pf carries no
  // channel bits.
  struct Case8 {
    const char* name;
    uint32_t pf, af, s, d, opacity;
    int mask;
    uint32_t want;
  };
  // The alpha mode's kind makes no difference for a byte: kDstLum reads the destination byte 100
  // just as kDstAlpha would. For MUL, a is 78 and (200 * 78 + 100 * 178) >> 8 = 130. PS gives the
  // same 178 as the plain source alpha row.
  const Case8 cases[] = {
      {"COPY", kOpCopy, 0, 200, 100, 0, -1, 200},
      {"ADD wraps", kOpAdd, 0, 200, 100, 0, -1, 44},
      {"SATADD", kOpSatAdd, 0, 200, 100, 0, -1, 255},
      {"NAND 255-(200&100)", kOpNand, 0, 200, 100, 0, -1, 191},
      {"NOR 255-(200|100)", kOpNor, 0, 200, 100, 0, -1, 19},
      {"MULTIPLY", kOpMultiply, 0, 200, 100, 0, -1, 78},
      {"COLORBURN", kOpColorBurn, 0, 200, 100, 0, -1, 58},
      {"a colourise acts as COPY", kOpColorize, 0, 200, 100, 0, -1, 200},
      {"INV_NORM_COLORIZE acts as COPY", kOpInvNormColorize, 0, 200, 100, 0, -1, 200},
      {"the source byte is its alpha: a = 201, (40200 + 5500)>>8", kOpCopy | kSrcAlpha, 0, 200, 100, 0, -1, 178},
      {"inverted: a = 55, (11000 + 20100)>>8", kOpCopy | kSrcAlpha | kSrcInvert, 0, 200, 100, 0, -1, 121},
      {"the destination byte is its alpha: a = 100, (20000 + 15600)>>8", kOpCopy | kDstLum, 0, 200, 100, 0, -1, 139},
      {"MUL R255(20000) = 78: (15600 + 17800)>>8", kOpCopy | kSrcAlpha | kDstAlpha, kCombineMul, 200, 100, 0, -1, 130},
      {"another combine takes the source alpha", kOpCopy | kSrcAlpha | kDstAlpha, 9, 200, 100, 0, -1, 178},
      {"PS is INTERP", kOpCopy | kSrcAlpha, kBlendPs, 200, 100, 0, -1, 178},
      {"SATADD at 128: 100 + 200*129>>8", kOpCopy, kBlendSatAdd | kOpacity, 200, 100, 128, -1, 200},
      {"REPLACE at 128", kOpCopy, kBlendReplace | kOpacity, 200, 100, 128, -1, 100},
      {"method 0x500 unblended", kOpCopy, 0x500 | kOpacity, 200, 100, 128, -1, 200},
      {"mask 128: (200*129 + 100*127)>>8", kOpCopy, kMaskPlane, 200, 100, 0, 128, 150},
      {"source alpha with mask 255: R255(200*255) = 200", kOpCopy | kSrcAlpha, kMaskPlane, 200, 100, 0, 255, 178},
  };
  for (const Case8& c : cases) {
    // As in Blend, -1 becomes a mask byte of 0, which matters only to rows with kMaskPlane.
    uint8_t m = static_cast<uint8_t>(c.mask < 0 ? 0 : c.mask);
    uint32_t counter = 0;
    EXPECT_EQ(c.want, BlendPixel8(c.pf, c.af, c.s, c.d, c.opacity, &m, &counter)) << c.name;
  }
}

// Checks how a span finds its source pixels and mask bytes. One state serves all the calls, and
// some buffers are reused, so the order of the calls is part of the expected values.
TEST(BlendTable, SpanSources) {
  KernelState state{};
  // Opacity is 0 here, and the 32-bit spans that follow do not use kOpacity; they do need the full
  // channel field.
  SetupKernelConstants(kAll, 0, 0, &state.constants);
  // A constant source, a table source, and the mask stepping.
  uint32_t dest[3] = {1, 2, 3};
  const uint32_t one = 0xABCDEF01;
  // With kConstantSource a single source pixel serves the whole span, so a pointer to one value is
  // enough for three pixels.
  BlendSpan(kOpCopy | kAll, kConstantSource, dest, &one, 0, nullptr, 0, &state, nullptr, nullptr, 3);
  EXPECT_EQ((std::vector<uint32_t>{one, one, one}), std::vector<uint32_t>(dest, dest + 3));
  uint32_t table[256];
  // Opaque greys: the index is copied into red, green and blue, so entry 7 is 0xFF070707 and a
  // wrong index is easy to read off the result.
  for (int i = 0; i < 256; ++i) table[i] = 0xFF000000u | static_cast<uint32_t>(i) * 0x010101u;
  const uint8_t indices[3] = {0, 7, 255};
  // The source pointer can be null because the pixels come from the table, picked by the index
  // bytes. The destination still holds the pixels of the constant span, and COPY replaces them.
  BlendSpan(kOpCopy | kAll, kSourceThroughTable, dest, nullptr, 0, nullptr, 0, &state, table, indices, 3);
  EXPECT_EQ((std::vector<uint32_t>{0xFF000000u, 0xFF070707u, 0xFFFFFFFFu}), std::vector<uint32_t>(dest, dest + 3));
  const uint32_t white[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  // The 99s are traps: with a step of 1 the second pixel would read 99 instead of 128.
  const uint8_t mask[6] = {0, 99, 128, 99, 255, 99};  // every second byte is skipped with step 2
  uint32_t black[3] = {0, 0, 0};
  // The mask is the alpha here: 0 keeps black, 128 gives a = 129 and 255 * 129 >> 8 = 0x80, and
  // 255 gives a = 256 and pure white.
  BlendSpan(kOpCopy | kAll, kMaskPlane, black, white, 0, mask, 2, &state, nullptr, nullptr, 3);
  EXPECT_EQ((std::vector<uint32_t>{0, 0x80808080u, 0xFFFFFFFFu}), std::vector<uint32_t>(black, black + 3));
  // An 8-bit destination takes bytes, one constant with bit 30.
  uint8_t bytes[3] = {10, 20, 30};
  const uint8_t src8[3] = {1, 2, 3};
  // For an 8-bit destination the source bytes are passed in the last pointer, where the table span
  // above had its indices; the 32-bit source stays null.
  BlendSpan(kOpAdd, kDestination8, bytes, nullptr, 0, nullptr, 0, &state, nullptr, src8, 3);
  EXPECT_EQ((std::vector<uint8_t>{11, 22, 33}), std::vector<uint8_t>(bytes, bytes + 3));
  // Starts from the 11, 22 and 33 left by the previous span and adds the first source byte, 1, to
  // each of them. Had the source advanced, the result would be 12, 24 and 36.
  BlendSpan(kOpAdd, kDestination8 | kConstantSource, bytes, nullptr, 0, nullptr, 0, &state, nullptr, src8, 3);
  EXPECT_EQ((std::vector<uint8_t>{12, 23, 34}), std::vector<uint8_t>(bytes, bytes + 3));
  // The single pixel ignores the mask plane.
  uint32_t d = 0x00000000, s = 0xFFFFFFFF;
  // Opacity 128 gives a = 129 and so 0x80 in each channel. The call both returns the pixel and
  // stores it in d, which the next check confirms.
  EXPECT_EQ(0x80808080u, BlendSinglePixel(kOpCopy | kAll, kOpacity | kMaskPlane, &d, &s, 128, &state));
  EXPECT_EQ(0x80808080u, d);
}
