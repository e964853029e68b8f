#include "zml/markup/ZmlInterpolation.h"

#include <cmath>

#include "framework/foundation/TString.h"
#include "framework/foundation/TextCompare.h"
#include "zml/markup/ZmlNumbers.h"

namespace zml_interpolation {
namespace {

constexpr double kPi = 3.14159265358979323846;

// from + trunc(d * f + 0.5) for every value, from the last to the first.
template <class Factor>
void Towards(int32_t* out, const int32_t* from, const int32_t* to, int32_t count, Factor f) {
  if (!out || !from || !to) return;
  for (int32_t i = count - 1; i >= 0; --i) {
    const double d = double(to[i]) - from[i];
    out[i] = static_cast<int32_t>(int64_t{from[i]} + TruncateToInt32(d * f + 0.5));
  }
}

// The height of a ball dropped from 1 onto the floor at 0 and caught at the end, as the fraction
// of the way still to go. In ease terms, e(u) = 1 - B(u) climbs 0 to 1 along four parabolas of one
// curvature k = 7.5625 (gravity) that meet the floor (e = 1) at u = 1/2.75, 2/2.75, 2.5/2.75 and
// 1: the fall e = k u^2 reaches 1 at u = 1/2.75 (k = 2.75^2); each rebound is a parabola
// 1 - h + k (u - c)^2 centred between its two floor contacts, whose peak height h = k w^2 follows
// from its half-width w: w = 0.5/2.75 gives h = 1/4, w = 0.25/2.75 gives 1/16, w = 0.125/2.75 gives
// 1/64 (each rebound a quarter the height of the one before).
double Bounce(double u) {
  constexpr double k = 7.5625, d = 2.75;
  double e = 0;
  if (u < 1 / d) {
    e = k * u * u;
  } else if (u < 2 / d) {
    u -= 1.5 / d;
    e = k * u * u + 0.75;
  } else if (u < 2.5 / d) {
    u -= 2.25 / d;
    e = k * u * u + 0.9375;
  } else {
    u -= 2.625 / d;
    e = k * u * u + 0.984375;
  }
  return 1 - e;
}

}  // namespace

// Entry i stands for t in [i/512, (i+1)/512); it takes the curve at i / 511 so that the first
// entry is exactly 1 (the start) and the last exactly 0 (the target).
const float* BounceTable() {
  static const struct Table {
    float factors[kBounceEntries];
    Table() {
      for (int i = 0; i < kBounceEntries; ++i)
        factors[i] = static_cast<float>(Bounce(double(i) / (kBounceEntries - 1)));
    }
  } table;
  return table.factors;
}

void Linear(int32_t* out, const int32_t* from, const int32_t* to, int32_t count, double t, intptr_t) {
  Towards(out, from, to, count, t);
}

void LinearAccel(int32_t* out, const int32_t* from, const int32_t* to, int32_t count, double t, intptr_t) {
  Towards(out, from, to, count, t * t);
}

void LinearDecel(int32_t* out, const int32_t* from, const int32_t* to, int32_t count, double t, intptr_t) {
  Towards(out, from, to, count, 1 - (1 - t) * (1 - t));
}

void LinearSmooth(int32_t* out, const int32_t* from, const int32_t* to, int32_t count, double t, intptr_t) {
  Towards(out, from, to, count, 0.5 - std::cos(kPi * t) * 0.5);
}

void LinearBounce(int32_t* out, const int32_t* from, const int32_t* to, int32_t count, double t, intptr_t) {
  if (!out || !from || !to) return;
  // trunc(t * 512) taken as unsigned: below 0 it wraps high and is held to the last entry.
  const double scaled = t * kBounceEntries;
  uint32_t index = scaled >= 0 && scaled < 4294967296.0 ? static_cast<uint32_t>(scaled) : kBounceEntries - 1;
  if (index > kBounceEntries - 1) index = kBounceEntries - 1;
  const double f = BounceTable()[index];
  for (int32_t i = count - 1; i >= 0; --i) {
    const double d = double(from[i]) - to[i];
    out[i] = static_cast<int32_t>(int64_t{to[i]} + TruncateToInt32(d * f + 0.5));
  }
}

}  // namespace zml_interpolation

InterpolationCallback ZmlFindInterpolationCurve(const unsigned short* name) {
  struct Row {
    const char* name;
    InterpolationCallback curve;
  };
  static const Row kCurves[] = {
      {"linear", &zml_interpolation::Linear},
      {"linear_accel", &zml_interpolation::LinearAccel},
      {"linear_decel", &zml_interpolation::LinearDecel},
      {"linear_smooth", &zml_interpolation::LinearSmooth},
      {"linear_bounce", &zml_interpolation::LinearBounce},
  };
  if (!name) return nullptr;
  const TString<unsigned short> text(name);
  for (const Row& row : kCurves)
    if (CompareTextWithA(text, row.name, TextCase::Ignore) == 0) return row.curve;
  return nullptr;
}
