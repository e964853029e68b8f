// What the tests of the generated routines share: random flag-word pairs and inputs, and the fixture
// of the drawings through the processor modes.
#pragma once

#include <cstdint>
#include <random>

#include "surface/ProcessorMode.h"
#include "surface/generated/PixelRoutineCache.h"
#include "surface/kernels/BlendKernels.h"
#include "surface/tests/SurfaceTestSupport.h"

namespace pixeltest {

using namespace blend;

constexpr uint32_t kModes[] = {0x4000000, 0x8000000, 0xC000000};

struct Pair {
  uint32_t pf, af, opacity;
  int maskStep;
};

// Flag words with every field drawn from its defined values most of the time and from any bits
// now and then; the mode bits always ask for a generated routine.
inline Pair RandomPair(std::mt19937& rng) {
  auto pick = [&](uint32_t n) { return rng() % n; };
  Pair p{};
  const uint32_t channels = pick(2) ? 0xF : pick(16);
  const uint32_t op = pick(8) ? pick(0x1F) << 8 : (rng() & 0xFF) << 8;
  const uint32_t src = pick(4) ? pick(4) : rng() & 0x7F, dst = pick(3) ? (pick(2) ? 0 : pick(4)) : rng() & 0x7F;
  p.pf = channels | op | (src << 16) | (pick(4) ? 0 : kSrcInvert) | (dst << 24) | (pick(4) ? 0 : kDstInvert);
  const uint32_t combine = pick(8) ? pick(6) : rng() & 0x7F;
  const uint32_t method = pick(8) ? pick(5) << 8 : (rng() & 0xF) << 8;
  p.af = combine | (pick(4) ? 0 : kAlphaInvert) | method | (pick(2) ? kOpacity : 0) | (pick(3) ? 0 : kMaskInvert) |
         (pick(3) ? 0 : kSourceThroughTable) | (pick(3) ? 0 : kConstantSource) | kModes[pick(3)];
  p.opacity = pick(4) ? pick(256) : (pick(2) ? 0 : 255);
  const int steps[] = {1, 1, 0, 2, 4};
  p.maskStep = steps[pick(5)];
  return p;
}

// Extremes of alpha and of the mask appear often: they take the shortcuts of the blends.
inline uint8_t RandomByte(std::mt19937& rng) {
  const uint32_t r = rng();
  return (r & 3) == 0 ? 0 : (r & 3) == 1 ? 255 : static_cast<uint8_t>(r >> 8);
}

// Drawings through the library in a processor mode of their choice: the caches start empty, so that
// every routine made shows, and the mode is put back afterwards.
class FreshRoutineCaches : public surfacetest::Bound {
 protected:
  void SetUp() override {
    DestroyDrawingRoutineCaches();
    DestroyEffectRoutineCaches();
    CreateDrawingRoutineCaches();
    CreateEffectRoutineCaches();
    m_mode = ProcessorMode::Instance().GetProcessorMode();
  }
  void TearDown() override { ProcessorMode::Instance().SetProcessorMode(0, static_cast<uint32_t>(m_mode >> 32)); }
  uint64_t m_mode = 0;
};

}  // namespace pixeltest
