// spectrum.zvp, the visual the player ships: a first-version module "Spectrum and Scope".
//
// The upper part of the picture holds the spectrum as bars over a logarithmic frequency axis (from
// the block's second bin, some 86 Hz at 44.1 kHz, to the top), each bar a gradient from sea green
// through gold to rose with a peak cap that lingers and then falls; a faint mirror of the bars lies
// under them. The lower part holds both channels' waveforms as glowing traces (left cyan, right
// amber) over a fading copy of the frames before, so movement leaves short trails.
//
// Levels: a bin's magnitude m (0 to 255) is weighted by the square root of its frequency (music
// holds less energy up high) and shown on a logarithmic scale; bars rise at once and fall by a fixed
// step per frame. The falling state is shared by the renderers of every player (the interface
// gives a first-version module no per-renderer state), kept apart by a lock.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "visual/ZvpPlugin.h"

namespace {

constexpr int kMaxBars = 96;
constexpr float kFallPerFrame = 0.022f;  // of the bar area's height
constexpr float kCapFallPerFrame = 0.009f;
constexpr int kCapHoldFrames = 14;

struct BarState {
  float level = 0;
  float cap = 0;
  int capHold = 0;
};

std::mutex g_lock;
BarState g_bars[kMaxBars];

struct Colour {
  float r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint32_t Pack(const Colour& c) {
  auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
  return 0xFF000000u | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

Colour Unpack(uint32_t p) { return {float((p >> 16) & 0xFF), float((p >> 8) & 0xFF), float(p & 0xFF)}; }

// The bar gradient at height t (0 bottom, 1 top).
Colour BarColour(float t) {
  const Colour low{24, 196, 160}, middle{246, 196, 64}, high{238, 72, 120};
  return t < 0.55f ? Mix(low, middle, t / 0.55f) : Mix(middle, high, (t - 0.55f) / 0.45f);
}

// The background at row y of height h: deep blue-violet, a little lighter towards the middle.
Colour Background(int32_t y, int32_t h) {
  const float t = h > 1 ? float(y) / float(h - 1) : 0.0f;
  const float glow = 1.0f - std::fabs(t - 0.62f) * 1.6f;
  const Colour edge{8, 9, 22}, centre{22, 20, 44};
  return Mix(edge, centre, std::clamp(glow, 0.0f, 1.0f));
}

// A bin's level from 0 to 1.
float BinLevel(const VisData* data, float bin) {
  const int low = std::clamp(int(bin), 1, VIS_SPECTRUM_BINS - 1);
  const int high = std::min(low + 1, VIS_SPECTRUM_BINS - 1);
  const float t = std::clamp(bin - float(low), 0.0f, 1.0f);
  auto at = [&](int k) { return 0.5f * (float(data->spectrum[0][k]) + float(data->spectrum[1][k])); };
  const float magnitude = at(low) + (at(high) - at(low)) * t;
  const float weighted = magnitude * (0.7f + bin / 160.0f);
  return std::clamp((std::log2(1.0f + weighted) - 1.0f) / 7.4f, 0.0f, 1.0f);
}

// Blends colour c over pixel p with weight a (0 to 1), adding light.
void AddLight(uint32_t* p, const Colour& c, float a) {
  const Colour old = Unpack(*p);
  *p = Pack({old.r + c.r * a, old.g + c.g * a, old.b + c.b * a});
}

void DrawBars(uint32_t* pixels, int32_t width, int32_t pitch, int32_t top, int32_t height, const VisData* data) {
  if (height < 4 || width < 8) return;
  const int bars = std::clamp(width / 9, 8, kMaxBars);
  const float slot = float(width) / float(bars);
  const float gap = std::max(1.0f, slot * 0.22f);
  const int32_t base = top + height * 86 / 100;  // the bars stand on this row; the mirror lies below
  const int32_t barHeight = base - top;
  std::lock_guard<std::mutex> guard(g_lock);
  for (int i = 0; i < bars; ++i) {
    // Bins 1 to 255 spread logarithmically over the bars; each bar takes the loudest of its span.
    const float from = std::pow(255.0f, float(i) / float(bars));
    const float to = std::pow(255.0f, float(i + 1) / float(bars));
    float level = BinLevel(data, from);
    for (float b = std::ceil(from); b < to; b += 1.0f) level = std::max(level, BinLevel(data, b));
    BarState& s = g_bars[i];
    s.level = std::max(level, s.level - kFallPerFrame);
    if (s.level >= s.cap) {
      s.cap = s.level;
      s.capHold = kCapHoldFrames;
    } else if (s.capHold > 0) {
      --s.capHold;
    } else {
      s.cap = std::max(s.level, s.cap - kCapFallPerFrame);
    }
    const int32_t left = int32_t(float(i) * slot + gap * 0.5f);
    const int32_t right = std::min(width, int32_t(float(i + 1) * slot - gap * 0.5f));
    const int32_t filled = int32_t(s.level * float(barHeight));
    for (int32_t y = base - filled; y < base; ++y) {
      const float t = float(base - y) / float(barHeight);
      const uint32_t colour = Pack(BarColour(t));
      uint32_t* row = pixels + int64_t(y) * pitch;
      for (int32_t x = left; x < right; ++x) row[x] = colour;
    }
    // The mirror: the lowest part of the bar, dimmer with distance.
    for (int32_t d = 1; base + d < top + height && d <= filled; ++d) {
      const float t = float(d) / float(barHeight);
      const float a = 0.32f * (1.0f - float(d) / float(top + height - base));
      uint32_t* row = pixels + int64_t(base + d) * pitch;
      for (int32_t x = left; x < right; ++x) AddLight(row + x, BarColour(t), a);
    }
    // The cap: two rows of near white over the bar's colour at that height.
    const int32_t capY = std::clamp(base - int32_t(s.cap * float(barHeight)) - 3, top, base - 2);
    const Colour capColour = Mix(BarColour(s.cap), Colour{255, 255, 255}, 0.7f);
    for (int32_t y = capY; y < capY + 2; ++y) {
      uint32_t* row = pixels + int64_t(y) * pitch;
      for (int32_t x = left; x < right; ++x) row[x] = Pack(capColour);
    }
  }
}

// One trace: the samples over the width, joined column by column, with a soft glow either side.
void DrawTrace(uint32_t* pixels, int32_t width, int32_t pitch, int32_t top, int32_t height, const int8_t* samples,
               const Colour& colour) {
  const float middle = float(top) + float(height) * 0.5f;
  const float scale = float(height) * 0.9f / 128.0f;  // louder music reaches the lane's edges
  auto yAt = [&](int32_t x) {
    const int index = int(int64_t(x) * VIS_BLOCK_FRAMES / width);
    return middle - float(samples[std::min(index, VIS_BLOCK_FRAMES - 1)]) * scale;
  };
  float previous = yAt(0);
  for (int32_t x = 0; x < width; ++x) {
    const float y = yAt(x);
    const float low = std::min(previous, y), high = std::max(previous, y);
    previous = y;
    const int32_t from = std::max(top, int32_t(std::floor(low - 3)));
    const int32_t to = std::min(top + height - 1, int32_t(std::ceil(high + 3)));
    for (int32_t row = from; row <= to; ++row) {
      const float distance = std::max(0.0f, std::max(low - float(row), float(row) - high));
      const float a = distance < 0.75f ? 1.0f : std::exp(-(distance - 0.5f) * 1.3f) * 0.6f;
      AddLight(pixels + int64_t(row) * pitch + x, colour, a);
    }
  }
}

void DrawScope(uint32_t* pixels, int32_t width, int32_t pitch, int32_t top, int32_t height, const VisData* data) {
  if (height < 8 || width < 2) return;
  // The frames before fade towards the background, leaving trails.
  for (int32_t y = top; y < top + height; ++y) {
    const Colour back = Background(y, top + height);
    uint32_t* row = pixels + int64_t(y) * pitch;
    for (int32_t x = 0; x < width; ++x) row[x] = Pack(Mix(back, Unpack(row[x]), 0.5f));
  }
  // Two lanes, the left channel above the right, each with its centre line.
  const int32_t lane = height / 2;
  for (int32_t i = 0; i < 2; ++i) {
    uint32_t* centre = pixels + int64_t(top + i * lane + lane / 2) * pitch;
    for (int32_t x = 0; x < width; ++x) AddLight(centre + x, Colour{60, 60, 110}, 0.3f);
  }
  DrawTrace(pixels, width, pitch, top, lane, data->waveform[0], Colour{64, 220, 255});
  DrawTrace(pixels, width, pitch, top + lane, height - lane, data->waveform[1], Colour{255, 170, 60});
}

void Render(uint32_t* pixels, int32_t width, int32_t height, int32_t pitch, VisData* data) {
  if (!pixels || width <= 0 || height <= 0) return;
  const int32_t split = height * 60 / 100;
  for (int32_t y = 0; y < split; ++y) {
    const uint32_t colour = Pack(Background(y, height));
    uint32_t* row = pixels + int64_t(y) * pitch;
    for (int32_t x = 0; x < width; ++x) row[x] = colour;
  }
  DrawBars(pixels, width, pitch, 0, split, data);
  DrawScope(pixels, width, pitch, split, height - split, data);
}

void Initialize() {
  std::lock_guard<std::mutex> guard(g_lock);
  for (BarState& s : g_bars) s = BarState();
}

const VisModuleRecord kRecord = {
    1,       "Spectrum and Scope", VIS_FLAG_SPECTRUM, &Initialize, &Render, nullptr, nullptr, nullptr, nullptr,
    nullptr, ZVP_ABI_VERSION};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VisModuleRecord* QueryModule() { return &kRecord; }
