/*
 * Builds 256-entry colour ramps and gradient lookup tables. Ramps go through a small cache shared
 * by all threads: a lookup either moves a hit to the front or fills a new entry and pushes the
 * oldest one out, and one mutex guards the cache, the retired list and the use count. Gradient
 * tables touch none of that state; they sort and check the stops, then write into the caller's
 * buffer, either by straight interpolation or through a smooth curve run once per channel. A
 * drawing must take its RampUse before it asks for a ramp.
 */
#include "surface/ramps/ColorRamps.h"

#include <algorithm>
#include <cmath>

#include "framework/foundation/BasicErrors.h"

ColorRamps& ColorRamps::Instance() {
  static ColorRamps ramps;
  return ramps;
}

ColorRamps::RampUse::RampUse(ColorRamps& ramps) : m_ramps(ramps) {
  std::lock_guard<std::mutex> guard(m_ramps.m_lock);
  ++m_ramps.m_uses;
}

// The last use to end frees the retired ramps under the same lock that guards the count, so no new
// use can slip in between the test and the freeing.
ColorRamps::RampUse::~RampUse() {
  std::lock_guard<std::mutex> guard(m_ramps.m_lock);
  if (--m_ramps.m_uses == 0) m_ramps.FreeRetiredLocked();
}

// The caller must already hold m_lock; the mutex is not recursive, so locking here would deadlock.
void ColorRamps::FreeRetiredLocked() { m_retired.clear(); }

size_t ColorRamps::RetiredCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_retired.size();
}

namespace {

// t_i = i * 0x808081 / 2^31: i / 255, a hair above it, so that t_255 reaches 1.
double RampStep(int i) { return static_cast<double>(i) * 0x808081 / 2147483648.0; }

// Rounds down. The hair above 1 in t_255 is too small to lift 255 to 256, so a channel never
// spills into its neighbour.
uint32_t ScaledChannel(uint32_t colour, int shift, double t) {
  return static_cast<uint32_t>(std::floor(t * ((colour >> shift) & 0xFF))) << shift;
}

// An unknown kind is treated as the last branch, which scales all four channels. For 0xFF336699 at
// entry 51 (t = 0.2) the three branches give 0x33336699, 0xFF0A141E and 0x330A141E.
void FillRamp(uint32_t colour, int32_t kind, uint32_t* values) {
  for (int i = 0; i < 256; ++i) {
    double t = RampStep(i);
    uint32_t rgb = ScaledChannel(colour, 16, t) | ScaledChannel(colour, 8, t) | ScaledChannel(colour, 0, t);
    if (kind == kRampAlpha)
      values[i] = ScaledChannel(colour, 24, t) | (colour & 0x00FFFFFF);
    else if (kind == kRampColourKeepAlpha)
      values[i] = (colour & 0xFF000000) | rgb;
    else
      values[i] = ScaledChannel(colour, 24, t) | rgb;
  }
}

}  // namespace

const uint32_t* ColorRamps::GetRamp(uint32_t colour, int32_t kind) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
    if ((*it)->colour == colour && (*it)->kind == kind) {
      // Splicing relinks the node without moving the Entry, so pointers handed out earlier stay
      // valid.
      m_cache.splice(m_cache.begin(), m_cache, it);
      return m_cache.front()->values;
    }
  }
  auto entry = std::make_unique<Entry>();
  entry->colour = colour;
  entry->kind = kind;
  FillRamp(colour, kind, entry->values);
  m_cache.push_front(std::move(entry));
  // The new ramp is at the front, so the one evicted is never the one returned. Without a RampUse
  // the evicted ramp is freed at once, and a pointer to it dies here.
  if (m_cache.size() > kCachedRamps) {
    m_retired.push_back(std::move(m_cache.back()));
    m_cache.pop_back();
    if (m_uses == 0) FreeRetiredLocked();
  }
  return m_cache.front()->values;
}

namespace gradient {

bool SortedStops(const TArray<GradientStop>* stops, std::vector<GradientStop>* out) {
  if (!stops || stops->Count() == 0) return false;
  out->assign(stops->begin(), stops->end());
  // The stable sort keeps stops at equal positions in the order given, which decides the colours
  // on each side of a hard edge.
  std::stable_sort(out->begin(), out->end(), [](const GradientStop& a, const GradientStop& b) {
    return std::trunc((b.position - a.position) * 1073741824.0) > 0;
  });
  return out->front().position == 0.0 && out->back().position == 1.0;
}

// Needs at least two points. Each segment blends the tangent line leaving its first point with the
// one arriving at its second, weighted cos^2 and sin^2. For points (0, 0), (128, 128), (256, 256),
// entry 64 is 64 * 0.5 + (128 - 64) * 0.5 = 64.
void Curve(const std::vector<double>& xs, const std::vector<double>& vs, uint32_t count,
           void (*write)(void* dest, uint32_t index, uint32_t value), void* dest) {
  const size_t n = xs.size();
  // Indexes one step outside the points are extrapolated in a straight line, so the end tangents
  // equal the slope of the first and last segments.
  auto x = [&](long k) {
    return k < 0                       ? 2 * xs[0] - xs[1]
           : k >= static_cast<long>(n) ? 2 * xs[n - 1] - xs[n - 2]
                                       : xs[static_cast<size_t>(k)];
  };
  auto v = [&](long k) {
    return k < 0                       ? 2 * vs[0] - vs[1]
           : k >= static_cast<long>(n) ? 2 * vs[n - 1] - vs[n - 2]
                                       : vs[static_cast<size_t>(k)];
  };
  const double quarter = M_PI / 2;
  for (long k = 0; k + 1 < static_cast<long>(n); ++k) {
    double t0 = std::atan2(v(k) - v(k - 1), x(k) - x(k - 1));
    double t1 = std::atan2(v(k + 1) - v(k), x(k + 1) - x(k));
    double t2 = std::atan2(v(k + 2) - v(k + 1), x(k + 2) - x(k + 1));
    // The tangent at a point halves the angle between its neighbouring chords; averaging angles
    // rather than slopes copes with a vertical chord.
    double s1 = std::tan((t0 + t1) / 2), s2 = std::tan((t1 + t2) / 2);
    long from = static_cast<long>(std::floor(x(k))), to = static_cast<long>(std::floor(x(k + 1)));
    // Stops within the sorting tolerance may stand slightly out of order, so the floors can come
    // out reversed.
    if (from > to) std::swap(from, to);
    const long length = to - from;
    for (long at = from, c = 0; at <= to; ++at, ++c) {
      if (at < 0) continue;
      if (at >= static_cast<long>(count)) break;
      double o = length > 0 ? static_cast<double>(c) / static_cast<double>(length) : 0.0;
      double cs = std::cos(o * quarter), sn = std::sin(o * quarter);
      double value = (c * s1 + v(k)) * cs * cs + (v(k + 1) - s2 * static_cast<double>(length - c)) * sn * sn;
      // cos^2 + sin^2 is 1 only up to rounding: a hair more keeps a constant channel from losing 1
      // to the truncation.
      value += 1e-9;
      if (!(value >= 0)) value = 0;  // also a value that is not a number
      write(dest, static_cast<uint32_t>(at), static_cast<uint32_t>(std::min(value, 255.0)));
    }
  }
}

}  // namespace gradient

namespace {

// The segment of entry i for mode 0 and the weight of its end stop in 16.16.
struct Step {
  size_t j;    // the segment's first stop (for the end entry: the stop itself)
  uint32_t l;  // the end stop's weight, 0 to 65536
  bool end;
};

template <class Emit>
void Linear(const std::vector<GradientStop>& s, uint32_t count, Emit emit) {
  size_t j = 0;
  // Comparing i + 1 keeps a count of 0 from wrapping, and the division by count - 1 is reached
  // only for counts of 2 or more. As t only grows, j never has to go back.
  for (uint32_t i = 0; i + 1 < count; ++i) {
    double t = static_cast<double>(i) / static_cast<double>(count - 1);
    while (j + 2 < s.size() && t >= s[j + 1].position) ++j;
    double span = s[j + 1].position - s[j].position;
    uint32_t l = span > 0 ? static_cast<uint32_t>(std::floor((t - s[j].position) / span * 65536.0)) : 0;
    emit(i, Step{j, std::min(l, 65536u), false});
  }
  // The last entry (the only one for a count of 1) is the end stop of the last segment reached.
  if (count > 0) emit(count - 1, Step{j + 1, 0, true});
}

void WriteChannel(void* dest, uint32_t index, uint32_t value, int shift) {
  uint32_t* d = static_cast<uint32_t*>(dest);
  d[index] = (d[index] & ~(0xFFu << shift)) | (value << shift);
}

// Curve takes a plain function pointer, which cannot carry a shift, so the shift is fixed at
// compile time.
template <int Shift>
void WriteChannelOf(void* dest, uint32_t index, uint32_t value) {
  WriteChannel(dest, index, value, Shift);
}

void WriteByte(void* dest, uint32_t index, uint32_t value) {
  static_cast<uint8_t*>(dest)[index] = static_cast<uint8_t>(value);
}

}  // namespace

bool ColorRamps::GradientTable(uint32_t* dest, uint32_t count, const TArray<GradientStop>* stops, int32_t mode) {
  std::vector<GradientStop> s;
  if (!dest || !gradient::SortedStops(stops, &s)) return false;
  if (s.size() < 2) return false;
  if (mode == kGradientCurve && s.size() < 3) mode = kGradientLinear;
  if (mode == kGradientLinear) {
    Linear(s, count, [&](uint32_t i, Step st) {
      if (st.end) {
        dest[i] = s[st.j].colour;
        return;
      }
      uint32_t m = 65536 - st.l, out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t a = (s[st.j].colour >> shift) & 0xFF, b = (s[st.j + 1].colour >> shift) & 0xFF;
        // Both terms are rounded on their own; near 255 their sum can reach 256, which clamps.
        uint32_t c = ((a * m + 0x8000) >> 16) + ((b * st.l + 0x8000) >> 16);
        // With a = b = 255 and both weights 32768, each term is (8355840 + 32768) >> 16 = 128;
        // unclamped, the 256 would set a bit of the next channel.
        out |= std::min(c, 255u) << shift;
      }
      dest[i] = out;
    });
    return true;
  }
  if (mode != kGradientCurve) return false;
  std::vector<double> xs, vs;
  // Scaled by count, not count - 1: position 1.0 lands one past the last entry, so the curve's
  // last entry stops just short of the end stop.
  for (const GradientStop& g : s) xs.push_back(g.position * count);
  void (*writers[4])(void*, uint32_t, uint32_t) = {&WriteChannelOf<0>, &WriteChannelOf<8>, &WriteChannelOf<16>,
                                                   &WriteChannelOf<24>};
  // Each pass replaces one byte of every entry and keeps the other three; the writers' order must
  // match the shift 8 * c.
  for (int c = 0; c < 4; ++c) {
    vs.clear();
    for (const GradientStop& g : s) vs.push_back(static_cast<double>((g.colour >> (8 * c)) & 0xFF));
    gradient::Curve(xs, vs, count, writers[c], dest);
  }
  return true;
}

// Here a stop's colour is one whole number, not four channels.
bool ColorRamps::GradientTable8(uint8_t* dest, uint32_t count, const TArray<GradientStop>* stops, int32_t mode) {
  std::vector<GradientStop> s;
  if (!dest || !gradient::SortedStops(stops, &s)) return false;
  if (s.size() < 2) return false;
  if (mode == kGradientCurve && s.size() < 3) mode = kGradientLinear;
  if (mode == kGradientLinear) {
    Linear(s, count, [&](uint32_t i, Step st) {
      if (st.end) {
        dest[i] = static_cast<uint8_t>(s[st.j].colour);
        return;
      }
      // 64 bits, because a full 32-bit value times 65536 would overflow. From 10 to 110 at weight
      // 16384: (10 * 49152 + 110 * 16384) >> 16 = 35.
      uint64_t v =
          (static_cast<uint64_t>(s[st.j].colour) * (65536 - st.l) + static_cast<uint64_t>(s[st.j + 1].colour) * st.l) >>
          16;
      dest[i] = static_cast<uint8_t>(v);
    });
    return true;
  }
  if (mode != kGradientCurve) return false;
  std::vector<double> xs, vs;
  for (const GradientStop& g : s) {
    xs.push_back(g.position * count);
    vs.push_back(static_cast<double>(g.colour));
  }
  gradient::Curve(xs, vs, count, &WriteByte, dest);
  return true;
}
