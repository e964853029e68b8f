// The portable kernels against a slow reference written here formula by formula (one channel at a
// time, no lanes, no tables but the reciprocal the blend names): 10^6 seeded random inputs per
// blend method, 32-bit and 8-bit. A checksum of all outputs is compared with a constant, so a change
// of any result shows at once; one failing round can be rerun alone with ZB2_BLEND_SEED=<seed>.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "surface/kernels/BlendKernels.h"

using namespace blend;

namespace ref {

// Works for all four channels because blue sits in the low byte: channel i starts at bit 8 * i,
// and the 0xFF drops the channels above it.
uint32_t Ch(uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }  // i: 0 blue, 1 green, 2 red, 3 alpha
// Rounds to nearest where the other products truncate: 20000 gives 78.43 + 0.5, so 78, and 32640
// gives exactly 128.
uint32_t Div255(uint32_t x) { return static_cast<uint32_t>(std::floor(x / 255.0 + 0.5)); }  // rounded x / 255
// The three terms are truncated separately before they are added. Grey 128 gives 75 + 38 + 14 =
// 127, while one division of the whole sum would give 128. White reaches 150 + 76 + 29 = 255.
uint32_t Lum(uint32_t p) { return (Ch(p, 1) + 1) * 150 / 256 + (Ch(p, 2) + 1) * 76 / 256 + (Ch(p, 0) + 1) * 29 / 256; }
uint32_t Clamp(int64_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
// The argument is at most 255 * 256 = 65280, which a double holds exactly, so the floor is
// reliable.
uint32_t Root(uint32_t x) { return static_cast<uint32_t>(std::floor(std::sqrt(static_cast<double>(x)))); }

// Takes one channel of each pixel, 0 to 255, as signed 64-bit values so that differences can go
// below zero before they are wrapped or clamped. Codes without a case return s, which is how COPY
// (0) and the codes past 0x1E00 get their result.
uint32_t ChannelOp(uint32_t op, int64_t s, int64_t d) {
  switch (op) {
    case 0x100:
      return static_cast<uint32_t>(s | d);
    case 0x200:
      return static_cast<uint32_t>(s & d);
    case 0x300:
      return static_cast<uint32_t>(255 - (s & d));
    case 0x400:
      return static_cast<uint32_t>(255 - (s | d));
    case 0x500:
      return static_cast<uint32_t>(s ^ d);
    case 0x600:
      return static_cast<uint32_t>(s & (255 - d));
    case 0x700:
      return static_cast<uint32_t>(d & (255 - s));
    case 0x800:
      // The 256 is added first because C++ gives a negative remainder for a negative operand: 100
      // - 200 + 256 = 156.
      return static_cast<uint32_t>((d - s + 256) % 256);
    case 0x900:
      return static_cast<uint32_t>((s - d + 256) % 256);
    case 0xA00:
      return static_cast<uint32_t>((s + d) % 256);
    case 0xB00:
      return Clamp(d - s);
    case 0xC00:
      return Clamp(s - d);
    case 0xD00:
      return static_cast<uint32_t>(std::abs(s - d));
    case 0xE00:
      return Clamp(s + d);
    case 0x1500:
      return static_cast<uint32_t>(s * d / 256);
    case 0x1600:
      return static_cast<uint32_t>(255 - (255 - s) * (255 - d) / 256);
    case 0x1700:
      return static_cast<uint32_t>(d < 128 ? s * d / 128 : 255 - (255 - s) * (255 - d) / 128);
    case 0x1800:
      // The order of the divisions matters, since each one truncates. For s = 50, d = 200: 40000 /
      // 256 = 156, 156 * 78 / 128 = 95, plus 10000 / 128 = 78, gives 173.
      return static_cast<uint32_t>(s <= 128
                                       ? (d * d / 256) * (128 - s) / 128 + s * d / 128
                                       : Root(static_cast<uint32_t>(d * 256)) * (s - 127) / 128 + (255 - s) * d / 128);
    case 0x1900:
      return static_cast<uint32_t>(s <= 128 ? s * d / 128 : 255 - (255 - d) * (511 - 2 * s) / 256);
    case 0x1A00:
      // The test for 255 keeps the divisor from being zero; it also makes the result 255 when d is
      // 0.
      return s == 255 ? 255 : Clamp(d * 255 / (255 - s));
    case 0x1B00:
      // The numerator is zero or negative because d * 255 is at most 65025. For s = 200, d = 100:
      // -39525 / 200 = -197 and the result is 58; rounding down would give 57.
      return s == 0 ? 0 : Clamp((d * 255 - 65025) / s + 255);  // C++ division truncates toward zero
    case 0x1C00:
      return static_cast<uint32_t>(std::min(s, d));
    case 0x1D00:
      return static_cast<uint32_t>(std::max(s, d));
    case 0x1E00:
      return static_cast<uint32_t>((s * (255 - d) + d * (255 - s)) / 256);
    default:
      return static_cast<uint32_t>(s);
  }
}

// Scales the four channels, alpha included, by y / 256. Clamping before the shift keeps an
// oversized product out of the next channel: 255 * 509 / 256 = 507 becomes 255.
uint32_t Scale(uint32_t p, uint32_t y) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) out |= Clamp(static_cast<int64_t>(Ch(p, i)) * y / 256) << (8 * i);
  return out;
}

// The codes 0xF00 to 0x1400 are taken first because they need the luminance of a whole pixel; the
// rest go through ChannelOp one channel at a time. The inverse forms reuse the same lambdas with s
// and d exchanged.
uint32_t Operation(uint32_t op, uint32_t s, uint32_t d) {
  auto colorize = [](uint32_t a, uint32_t b) {
    uint32_t y = Lum(b);
    // Adding y / 128 turns 255 into 256, so a white b leaves a unchanged.
    return Scale(a, y + y / 128);
  };
  auto colorize2 = [](uint32_t a, uint32_t b) {
    uint32_t y = 2 * Lum(b);
    // From luminance 128 the doubled factor reaches 256 and a is returned as it is, so this
    // operation never brightens.
    return y < 256 ? Scale(a, y + y / 128) : a;
  };
  auto norm = [](uint32_t a, uint32_t b) {
    uint32_t y = Lum(b), m = std::max({Ch(a, 0), Ch(a, 1), Ch(a, 2)});
    // A black a has no largest colour to divide by, so y then stays the plain luminance. Otherwise
    // luminance 127 with m = 64 gives 506, and 509 after the next step.
    if (m > 0) y = y * 255 / m;
    return Scale(a, y + y / 128);
  };
  switch (op) {
    case 0xF00:
      return colorize(s, d);
    case 0x1000:
      return colorize2(s, d);
    case 0x1100:
      return colorize(d, s);
    case 0x1200:
      return colorize2(d, s);
    case 0x1300:
      return norm(s, d);
    case 0x1400:
      return norm(d, s);
    default: {
      uint32_t out = 0;
      for (int i = 0; i < 4; ++i) out |= ChannelOp(op, Ch(s, i), Ch(d, i)) << (8 * i);
      return out;
    }
  }
}

// Callers pass a nonzero mode; mode 1 and modes above 3 read the alpha byte.
uint32_t ModeAlpha(uint32_t p, uint32_t mode) {
  if (mode == 2) return Lum(p);
  if (mode == 3) return Div255(Ch(p, 3) * Lum(p));
  return Ch(p, 3);
}

// The comparisons in rules 3 and 4 stop the unsigned subtraction from wrapping. Rules from 5 up
// ignore ad.
uint32_t Combine(uint32_t rule, uint32_t as, uint32_t ad) {
  switch (rule) {
    case 0:
      return Div255(as * ad);
    case 1:
      return std::min(as + ad, 255u);
    case 2:
      return (as + ad) / 2;
    case 3:
      return ad > as ? ad - as : 0;
    case 4:
      return as > ad ? as - ad : 0;
    default:
      return as;
  }
}

// The products wrap at 32 bits and the top byte is kept, so the result is 0 to 255. Hash(0) is 0,
// which passes the dissolve test even at alpha 0.
uint32_t Hash(uint32_t n) { return (((n * 0x78A71B47u) ^ n) * 0x13B27D78u) >> 24; }

// Answers whether the pixel is blended, and its alpha.
bool Alpha(bool sm, bool dm, uint32_t as, uint32_t ad, uint32_t af, uint32_t o, uint32_t m, uint32_t* alpha) {
  // Has no effect on the result unless 0x2000 also brings the mask in.
  if (af & 0x4000) m = 255 - m;
  if (sm || dm) {
    uint32_t a = sm && dm ? Combine(af & 0x7F, as, ad) : sm ? as : ad;
    // The inversion comes before opacity and mask, so those two still reduce the inverted alpha.
    if (af & 0x80) a = 255 - a;
    if (af & 0x1000) a = o * a / 256;
    // The mask product is rounded but the opacity product above is truncated: with a = 255,
    // opacity 128 gives 127 and mask 128 gives 128.
    if (af & 0x2000) a = Div255(a * m);
    *alpha = a;
    return true;
  }
  if (af & 0x1000) {
    *alpha = (af & 0x2000) ? o * m / 256 : o;
    return true;
  }
  if (af & 0x2000) {
    *alpha = m;
    return true;
  }
  // No alpha, opacity or mask takes part: the caller writes the operation's result as it is, and
  // *alpha is left untouched.
  return false;
}

uint32_t Pixel32(uint32_t pf, uint32_t af, uint32_t s, uint32_t d, uint32_t o, uint32_t m, uint32_t* counter) {
  // The masks leave out the invert bits 23 and 31, so an invert bit without a mode does not switch
  // alpha on.
  bool sm = pf & 0x7F0000, dm = pf & 0x7F000000;
  uint32_t as = sm ? ModeAlpha(s, (pf >> 16) & 0x7F) : 0, ad = dm ? ModeAlpha(d, (pf >> 24) & 0x7F) : 0;
  if (sm && (pf & 0x800000)) as = 255 - as;
  if (dm && (pf & 0x80000000)) ad = 255 - ad;
  uint32_t alpha = 0;
  bool blended = Alpha(sm, dm, as, ad, af, o, m, &alpha);
  // Because out starts as p, methods above 0x400 write the result unblended.
  uint32_t p = Operation(pf & 0xFF00, s, d), out = p;
  if (blended) {
    // Stretches 0..255 to 0..256, so alpha 255 gives exactly p and alpha 0 exactly d.
    uint32_t a = alpha + alpha / 128;
    uint32_t method = af & 0xF00;
    if (method == 0x100) {
      uint32_t aD = Ch(d, 3), outA = aD + (256 - aD) * alpha / 256;
      // outA is never below alpha, so e stays within 255 and 255 - e cannot wrap. When outA is 0,
      // alpha is 0 too and e becomes 0.
      uint32_t e = alpha * (outA == 0 ? 0xFFFFu : 0xFFFFu / outA) / 256;
      out = outA << 24;
      for (int i = 0; i < 3; ++i) out |= ((Ch(d, i) * (255 - e) + Ch(p, i) * e) / 256) << (8 * i);
    } else if (method == 0x400) {
      out = Hash(*counter) <= alpha ? p : d;
      // The counter moves in this method alone, whether p or d was chosen.
      ++*counter;
    } else if (method <= 0x300) {
      out = 0;
      for (int i = 0; i < 4; ++i) {
        uint32_t pc = Ch(p, i), dc = Ch(d, i), v;
        if (method == 0)
          v = (pc * a + dc * (256 - a)) / 256;
        else if (method == 0x200)
          v = std::min(dc + pc * a / 256, 255u);
        else
          v = pc * a / 256;
        out |= v << (8 * i);
      }
    }
  }
  uint32_t mask = 0;
  for (int i = 0; i < 4; ++i)
    if (pf & (1u << (3 - i))) mask |= 0xFFu << (8 * i);  // bit 0 alpha ... bit 3 blue
  // The channel field is applied after blending, so channels that are switched off keep the
  // destination's bits.
  return (pf & 0xF) == 0xF ? out : (out & mask) | (d & ~mask);
}

uint32_t Pixel8(uint32_t pf, uint32_t af, uint32_t s, uint32_t d, uint32_t o, uint32_t m, uint32_t* counter) {
  bool sm = pf & 0x7F0000, dm = pf & 0x7F000000;
  // A byte serves as its own alpha, so any nonzero mode means the same here.
  uint32_t as = sm ? ((pf & 0x800000) ? 255 - s : s) : 0, ad = dm ? ((pf & 0x80000000) ? 255 - d : d) : 0;
  uint32_t alpha = 0;
  bool blended = Alpha(sm, dm, as, ad, af, o, m, &alpha);
  uint32_t op = pf & 0xFF00;
  // A single byte has no colours to take a luminance from, so the six colourise codes act as COPY.
  uint32_t p = op >= 0xF00 && op <= 0x1400 ? s : ChannelOp(op, s, d), out = p;
  if (blended) {
    uint32_t a = alpha + alpha / 128, method = af & 0xF00;
    if (method == 0 || method == 0x100)
      out = (p * a + d * (256 - a)) / 256;
    else if (method == 0x200)
      out = std::min(d + p * a / 256, 255u);
    else if (method == 0x300)
      out = p * a / 256;
    else if (method == 0x400) {
      out = Hash(*counter) <= alpha ? p : d;
      ++*counter;
    }
  }
  return out;
}

}  // namespace ref

namespace {

constexpr int kRounds = 1000000;

// One method's rounds from a seed; answers a checksum of the outputs, and the first disagreement.
uint64_t RunMethod(uint32_t method, uint32_t seed, std::string* failure) {
  // All inputs come from this one stream, so adding or removing a draw changes the later inputs
  // and with them the checksum.
  std::mt19937 rng(seed);
  uint64_t sum = 0;
  for (int i = 0; i < kRounds && failure->empty(); ++i) {
    // Gives 33 codes, 0 to 0x2000; the last is replaced by 0xFF00 so that a code far beyond the
    // defined ones is tried too.
    uint32_t op = (rng() % 33) << 8;
    if (op == 0x2000) op = 0xFF00;
    uint32_t pf =
        op | (rng() % 16) | ((rng() % 4) << 16) | ((rng() % 2) << 23) | ((rng() % 4) << 24) | ((rng() % 2) << 31);
    uint32_t af =
        (rng() % 7) | ((rng() % 2) << 7) | method | ((rng() % 2) << 12) | ((rng() % 2) << 13) | ((rng() % 2) << 14);
    uint32_t s = rng(), d = rng(), o = rng() % 256, counter = rng();
    uint8_t m = static_cast<uint8_t>(rng());
    uint32_t c1 = counter, c2 = counter;
    uint32_t got = BlendPixel32(pf, af, s, d, ChannelMaskOf(pf), o, &m, &c1);
    uint32_t want = ref::Pixel32(pf, af, s, d, o, m, &c2);
    // The counters are compared as well, so a kernel that returns the right pixel but advances its
    // counter wrongly still fails.
    if (got != want || c1 != c2) {
      char text[200];
      std::snprintf(text, sizeof text, "32-bit round %d: pf %08X af %08X s %08X d %08X o %u m %u: %08X, want %08X", i,
                    pf, af, s, d, o, m, got, want);
      *failure = text;
    }
    uint32_t s8 = s & 0xFF, d8 = d & 0xFF;
    uint32_t got8 = BlendPixel8(pf & ~0xFu, af, s8, d8, o, &m, &c1);
    uint32_t want8 = ref::Pixel8(pf & ~0xFu, af, s8, d8, o, m, &c2);
    // A 32-bit failure in the same round is kept rather than overwritten.
    if (failure->empty() && got8 != want8) {
      char text[200];
      std::snprintf(text, sizeof text, "8-bit round %d: pf %08X af %08X s %u d %u o %u m %u: %u, want %u", i, pf, af,
                    s8, d8, o, m, got8, want8);
      *failure = text;
    }
    // The multiplication makes the order of the outputs count; got8 goes into the upper half,
    // clear of got.
    sum = sum * 1000003u + got + (static_cast<uint64_t>(got8) << 32);
  }
  return sum;
}

}  // namespace

TEST(BlendReference, KernelsAgreeWithTheFormulas) {
  const uint32_t methods[] = {kBlendInterp, kBlendPs, kBlendSatAdd, kBlendReplace, kBlendDissolve, 0x500};
  // Zero means that no seed was given, so a variable set to 0 or to text without leading digits
  // runs the default seeds.
  uint32_t only = 0;
  if (const char* s = std::getenv("ZB2_BLEND_SEED")) only = static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
  uint64_t total = 0;
  for (uint32_t method : methods) {
    uint32_t seed = only ? only : 1000 + method;
    std::string failure;
    total ^= RunMethod(method, seed, &failure);
    // Ends the test at the first method that disagrees, before the checksum is looked at.
    ASSERT_EQ("", failure) << "method " << std::hex << method << " seed " << std::dec << seed;
  }
  // Every output of the default rounds, as the kernels give them now.
  constexpr uint64_t kChecksum = 0xC5297BEE37D98C9Dull;
  // The constant belongs to the default seeds, so a rerun with a chosen seed checks agreement with
  // the reference alone.
  if (!only) {
    EXPECT_EQ(kChecksum, total) << std::hex << total;
  }
}
