#include "surface/kernels/LookupTables.h"

#include <cpuid.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

LookupTables g_tables;
ProcessorFeatures g_features{false, false};
std::once_flag g_built;
std::once_flag g_seedBuilt;
std::atomic<int> g_builds{0};

ProcessorFeatures Detect() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return ProcessorFeatures{false, false};
  return ProcessorFeatures{(edx & (1u << 23)) != 0, (edx & (1u << 25)) != 0};
}

void BuildSqrtSeed(LookupTables& t) {
  for (int i = 0; i < 256; ++i) {
    double r = std::sqrt(static_cast<double>(i + 1));
    t.sqrtSeed[i] = static_cast<uint8_t>(r < 1 ? 1 : static_cast<int>(r));
  }
}

// The seed on its own, since IntSqrt needs it while the other tables are built.
const uint8_t* Seed() {
  std::call_once(g_seedBuilt, [] { BuildSqrtSeed(g_tables); });
  return g_tables.sqrtSeed;
}

// Full coverage at and inside the band's edge (negative distances), a quadratic fall over the first
// pixel outside it (255 at 0, 224 at 100, 132 at 200, 57 at 254), then none. Every negative
// distance is full: a lone empty entry there would punch a hole into a thick band.
void BuildRingFalloff(LookupTables& t) {
  uint8_t* base = t.ringFalloff + 1024;
  for (int d = -1024; d < 0; ++d) base[d] = 255;
  for (int d = 0; d < 255; ++d) {
    double v = 255.0 - static_cast<double>(d) * d * 1.198422490310669e-05 * 255.0;
    base[d] = static_cast<uint8_t>(v > 0 ? v : 0);
  }
  for (int d = 255; d < 768; ++d) base[d] = 0;
  for (int i = 0; i < 512; ++i) t.clamp255[i] = static_cast<uint8_t>(i < 255 ? i : 255);
}

// The arctangents of the conical fill, built with the others (once, under the library's one-time
// lock), so no drawing thread ever sees the table half built.
void BuildArctangent(LookupTables& t) {
  constexpr double kPi = 3.14159265358979323846;
  for (int i = 0; i <= 256; ++i) t.arctangent[i] = static_cast<uint8_t>(std::atan(i / 256.0) * 128.0 / (kPi / 2));
}

void Build() {
  ++g_builds;
  LookupTables& t = g_tables;
  g_features = Detect();
  Seed();
  for (int i = 0; i < 256; ++i) {
    t.lumaRed[i] = static_cast<uint8_t>((299 * i + 500) / 1000);
    t.lumaGreen[i] = static_cast<uint8_t>((587 * i + 500) / 1000);
    t.lumaBlue[i] = static_cast<uint8_t>((114 * i + 500) / 1000);
  }
  for (int i = 0; i < 512; ++i) {
    t.saturateAdd[i] = static_cast<uint8_t>(i < 255 ? i : 255);
    t.saturateSub[i] = static_cast<uint8_t>(i < 256 ? 0 : i - 256);
  }
  for (int i = 0; i < 256; ++i) {
    uint64_t a = static_cast<uint64_t>(i + (i >> 7));
    t.alphaPairs[i] = a * 0x0001000100010001ull;
    t.alphaPairs[256 + i] = (256 - a) * 0x0001000100010001ull;
  }
  // The coverage curve: the mean of a square-root curve and the identity.
  for (int i = 0; i <= 256; ++i) t.coverageCurve[i] = static_cast<uint16_t>((std::sqrt(i / 256.0) * 256.0 + i) / 2.0);
  for (int i = 0; i < 512; ++i) t.reciprocal32[i] = i == 0 ? 0xFFFFu : 0xFFFFu / static_cast<uint32_t>(i);
  BuildRingFalloff(t);
  for (int i = 0; i < 256; ++i)
    t.reciprocal16[i] = static_cast<uint16_t>(i == 0 ? 0xFFFFu : 0xFF00u / static_cast<uint32_t>(i));
  for (int i = 0; i < 256; ++i) {
    t.squareCurve[i] = static_cast<uint8_t>((i * i) >> 8);
    t.squareCurve[256 + i] = static_cast<uint8_t>(IntSqrt(static_cast<uint32_t>(i) << 8));
  }
  BuildArctangent(t);
}

}  // namespace

void InitLookupTables() { std::call_once(g_built, &Build); }

int LookupTableBuilds() { return g_builds.load(); }

const LookupTables& Tables() {
  InitLookupTables();
  return g_tables;
}

ProcessorFeatures DetectedFeatures() {
  InitLookupTables();
  return g_features;
}

uint32_t DefaultProcessorModeHigh() {
  ProcessorFeatures f = DetectedFeatures();
  return f.sse ? kModeSse : f.mmx ? kModeMmx : kModePentium;
}

// A first estimate from the seed by magnitude, then two Newton steps.
uint32_t IntSqrt(uint32_t x) {
  if (x == 0) return 0;
  const uint8_t* seed = Seed();
  uint32_t s = x < 0x100u       ? seed[x]
               : x < 0x10000u   ? seed[x >> 8] << 4
               : x < 0x1000000u ? seed[x >> 16] << 8
                                : seed[x >> 24] << 12;
  uint32_t s1 = (x / s + s) >> 1;
  return (x / s1 + s1) >> 1;
}

uint32_t ChannelMaskOf(uint32_t pixelFlags) {
  return ((pixelFlags & 1) ? 0xFF000000u : 0) | ((pixelFlags & 2) ? 0x00FF0000u : 0) |
         ((pixelFlags & 4) ? 0x0000FF00u : 0) | ((pixelFlags & 8) ? 0x000000FFu : 0);
}

void SetupKernelConstants(uint32_t pixelFlags, uint32_t, uint32_t opacity, KernelConstants* out) {
  const LookupTables& t = Tables();
  uint64_t mask = ChannelMaskOf(pixelFlags);
  out->opacityLanes = static_cast<uint64_t>(opacity) * 0x0001000100010001ull;
  out->opacityBytes = static_cast<uint32_t>(opacity) * 0x01010101u;
  out->channelMask = mask | (mask << 32);
  out->inverseMask = ~out->channelMask;
  out->alphaPairs = t.alphaPairs;
  out->reciprocals = t.reciprocal32;
  out->squares = t.squareCurve;
  out->saturatingSubtract = t.saturateSub;
  out->saturatingAdd = t.saturateAdd;
  out->shortReciprocals = t.reciprocal16;
}
