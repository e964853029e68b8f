#include "audio/sources/mp3/Layer3Reconstruction.h"

#include <cmath>

namespace {

struct Tables {
  float cs[8], ca[8];            // antialias butterfly coefficients
  float mpeg1Intensity[7][2];    // MPEG-1 position -> (left, right) factor
  float lsfIntensity[2][32][2];  // MPEG-2/2.5: [intensity_scale][position] -> (left, right)
};

const Tables& GetTables() {
  static const Tables tables = [] {
    Tables t;
    // cs = 1 / sqrt(1 + c^2), ca = c / sqrt(1 + c^2).
    static const double kC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
      double root = std::sqrt(1.0 + kC[i] * kC[i]);
      t.cs[i] = static_cast<float>(1.0 / root);
      t.ca[i] = static_cast<float>(kC[i] / root);
    }
    // MPEG-1: k = tan(position * pi / 12); left = x k / (1 + k), right =
    // x / (1 + k). With k = sin / cos: left = sin / (sin + cos), right =
    // cos / (sin + cos), which stays finite at position 6 (k infinite:
    // left 1, right 0).
    const double kPi = 3.14159265358979323846;
    for (int p = 0; p < 7; ++p) {
      double s = std::sin(p * kPi / 12), c = std::cos(p * kPi / 12);
      if (p == 6) c = 0.0;
      t.mpeg1Intensity[p][0] = static_cast<float>(s / (s + c));
      t.mpeg1Intensity[p][1] = static_cast<float>(c / (s + c));
    }
    // MPEG-2/2.5: io = 2^-1/4 (intensity_scale 0) or 2^-1/2 (1). Position 0:
    // (1, 1); odd p: (io^((p + 1) / 2), 1); even p: (1, io^(p / 2)).
    for (int scale = 0; scale < 2; ++scale) {
      double io = scale ? std::pow(2.0, -0.5) : std::pow(2.0, -0.25);
      for (int p = 0; p < 32; ++p) {
        double l = 1.0, r = 1.0;
        if (p & 1)
          l = std::pow(io, (p + 1) / 2);
        else
          r = std::pow(io, p / 2);
        t.lsfIntensity[scale][p][0] = static_cast<float>(l);
        t.lsfIntensity[scale][p][1] = static_cast<float>(r);
      }
    }
    return t;
  }();
  return tables;
}

void MidSide(float* l, float* r, int from, int to) {
  // left = (m + s) / sqrt(2), right = (m - s) / sqrt(2)
  const float k = 0.70710677f;
  for (int i = from; i < to; ++i) {
    float m = l[i], s = r[i];
    l[i] = (m + s) * k;
    r[i] = (m - s) * k;
  }
}

// A band's intensity position and the largest legal one (MPEG-2/2.5).
struct IntensityPosition {
  int position;
  int maxPosition;
};

// MPEG-2/2.5: the position of a band that has no scale factor to carry one,
// 0 (factors 1 and 1), taken as legal.
constexpr IntensityPosition kDefaultPosition = {0, 255};

struct Intensity {
  const Tables& t;
  bool mpeg1, ms;
  int scale;
  // Lines outside intensity coding: mid/side when it is on, else unchanged.
  void MidSideOnly(float* l, float* r, int from, int count, int step) const {
    if (!ms) return;
    for (int j = 0; j < count; ++j) {
      int i = from + j * step;
      float m = l[i], s = r[i];
      l[i] = (m + s) * 0.70710677f;
      r[i] = (m - s) * 0.70710677f;
    }
  }
  // The top band (long 21, short 12) has no scale factor of its own: it
  // takes the position of the band below it. In MPEG-2/2.5 it does so only
  // when that band is itself inside the intensity region; when the band below
  // is coded normally its scale factor is no position, and the top band
  // takes the default position instead.
  IntensityPosition TopBand(bool belowIsIntensity, int belowPosition, int belowMaxPosition) const {
    if (mpeg1 || belowIsIntensity) return {belowPosition, belowMaxPosition};
    return kDefaultPosition;
  }
  // Applies the band's position to lines [from, to) taken with `step`
  // (1 long, 3 short); an illegal position leaves the band to mid/side.
  void Band(float* l, float* r, int from, int count, int step, int position, int maxPosition) const {
    bool illegal = mpeg1 ? position >= 7 : position >= maxPosition;
    if (illegal) {
      MidSideOnly(l, r, from, count, step);
      return;
    }
    const float* f = mpeg1 ? t.mpeg1Intensity[position] : t.lsfIntensity[scale][position & 31];
    for (int j = 0; j < count; ++j) {
      int i = from + j * step;
      float x = l[i];
      l[i] = x * f[0];
      r[i] = x * f[1];
    }
  }
};

constexpr int kNoBand = -1;

// Highest short band (from firstBand) with a nonzero right line in window w;
// kNoBand when there is none.
int LastNonzeroShortBand(const Layer3BandTable& bands, const float* r, int w, int firstBand) {
  for (int b = 12; b >= firstBand; --b) {
    int start = bands.shortStart[b], width = bands.shortStart[b + 1] - start;
    for (int j = 0; j < width; ++j)
      if (r[3 * start + 3 * j + w] != 0.0f) return b;
  }
  return kNoBand;
}

}  // namespace

void Layer3Stereo(const MpegFrameHeader& header, const Layer3GranuleInfo& g, const Layer3ScaleFactors& sf,
                  const Layer3BandTable& bands, float* l, float* r, int* countLeft, int* countRight) {
  if (header.channels != 2 || header.mode != 1) return;
  bool ms = header.modeExtension & 2;
  bool is = header.modeExtension & 1;
  int limit = *countLeft > *countRight ? *countLeft : *countRight;
  *countLeft = *countRight = limit;
  if (!is) {
    if (ms) MidSide(l, r, 0, limit);
    return;
  }
  const Intensity in{GetTables(), header.version == 0, ms, sf.intensityScale ? 1 : 0};
  bool shortBlock = g.windowSwitching && g.blockType == 2;

  if (!shortBlock) {
    int last = limit - 1;
    while (last >= 0 && r[last] == 0.0f) --last;
    int first = 0;  // first intensity band: the one after the right channel's last nonzero line
    while (first < 22 && bands.longStart[first] <= last) ++first;
    if (ms) MidSide(l, r, 0, bands.longStart[first]);
    for (int b = first; b < 21; ++b)
      in.Band(l, r, bands.longStart[b], bands.longStart[b + 1] - bands.longStart[b], 1, sf.longBand[b],
              sf.longMaxPosition[b]);
    if (first <= 21) {
      const IntensityPosition top = in.TopBand(first <= 20, sf.longBand[20], sf.longMaxPosition[20]);
      in.Band(l, r, bands.longStart[21], 576 - bands.longStart[21], 1, top.position, top.maxPosition);
    }
    *countLeft = *countRight = 576;
    return;
  }

  int firstShort = 0;
  int longBands = 0;
  if (g.mixedBlock) {
    while (firstShort < 13 && 3 * bands.shortStart[firstShort] < 36) ++firstShort;
    while (longBands < 22 && bands.longStart[longBands + 1] <= 36) ++longBands;
  }
  bool shortNonzero = false;
  for (int w = 0; w < 3; ++w) {
    int last = LastNonzeroShortBand(bands, r, w, firstShort);
    if (last != kNoBand) shortNonzero = true;
    int first = last != kNoBand ? last + 1 : firstShort;
    for (int b = firstShort; b < 13; ++b) {
      int start = 3 * bands.shortStart[b] + w, width = bands.shortStart[b + 1] - bands.shortStart[b];
      if (b < first) {
        in.MidSideOnly(l, r, start, width, 3);
        continue;
      }
      const IntensityPosition p = b < 12 ? IntensityPosition{sf.shortBand[b][w], sf.shortMaxPosition[b]}
                                         : in.TopBand(first <= 11, sf.shortBand[11][w], sf.shortMaxPosition[11]);
      in.Band(l, r, start, width, 3, p.position, p.maxPosition);
    }
  }
  if (g.mixedBlock) {
    int gapFrom = bands.longStart[longBands], gapTo = 3 * bands.shortStart[firstShort];
    if (ms) MidSide(l, r, gapFrom, gapTo);
    int first = longBands;  // with nonzero short lines, the long part is below the intensity region
    if (!shortNonzero) {
      int last = bands.longStart[longBands] - 1;
      while (last >= 0 && r[last] == 0.0f) --last;
      first = 0;
      while (first < longBands && bands.longStart[first] <= last) ++first;
    }
    if (ms) MidSide(l, r, 0, bands.longStart[first]);
    for (int b = first; b < longBands; ++b)
      in.Band(l, r, bands.longStart[b], bands.longStart[b + 1] - bands.longStart[b], 1, sf.longBand[b],
              sf.longMaxPosition[b]);
  }
  *countLeft = *countRight = 576;
}

int Layer3Antialias(const Layer3GranuleInfo& g, float* xr, int count) {
  const Tables& t = GetTables();
  bool shortBlock = g.windowSwitching && g.blockType == 2;
  if (shortBlock && !g.mixedBlock) return count;
  int boundaries = shortBlock ? 1 : 31;
  int end = count;
  // Boundary sb joins lines 18 sb - 8 .. 18 sb + 7; it matters only when the
  // lower side holds a nonzero line.
  for (int sb = 1; sb <= boundaries && 18 * sb - 8 < count; ++sb) {
    float* lower = xr + 18 * sb - 1;
    float* upper = xr + 18 * sb;
    for (int i = 0; i < 8; ++i) {
      float bu = lower[-i], bd = upper[i];
      lower[-i] = bu * t.cs[i] - bd * t.ca[i];
      upper[i] = bd * t.cs[i] + bu * t.ca[i];
    }
    if (18 * sb + 8 > end) end = 18 * sb + 8;
  }
  return end > 576 ? 576 : end;
}
