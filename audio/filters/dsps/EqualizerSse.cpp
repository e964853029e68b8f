// The equalizer's wavefront routine (see EqualizerKernel.h): per channel, the
// active bands' coefficients and histories in lanes, one step per frame plus
// count - 1 steps to drain the wavefront.
//
// Step s, lane b (band b) works on frame s - b. Its running value arrives in
// the lane from lane b - 1 of the step before (lane 0 takes the new sample);
// the last band's lane gives the finished sample of frame s - (count - 1).
// Lanes with s - b outside 0 .. frames - 1 compute on nothing and keep their
// histories: for the first count - 1 steps the bands above s, for the last
// count - 1 steps the bands below s - frames + 1. Padding lanes above the
// last band have zero coefficients and never feed a band.
#include <emmintrin.h>

#include "audio/filters/dsps/EqualizerKernel.h"
#include "audio/filters/dsps/EqualizerSampleIo.h"

namespace {

struct Lanes {
  __m128 v;
  Lanes() = default;
  explicit Lanes(__m128 x) : v(x) {}
};
inline Lanes operator+(Lanes a, Lanes b) { return Lanes(_mm_add_ps(a.v, b.v)); }
inline Lanes operator-(Lanes a, Lanes b) { return Lanes(_mm_sub_ps(a.v, b.v)); }
inline Lanes operator*(Lanes a, Lanes b) { return Lanes(_mm_mul_ps(a.v, b.v)); }

inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// [previous lane 3, current lanes 0, 1, 2]: the running values one lane up.
inline __m128 ShiftUp(__m128 previous, __m128 current) {
  __m128 t = _mm_shuffle_ps(previous, current, _MM_SHUFFLE(0, 0, 3, 3));  // p3 p3 c0 c0
  return _mm_shuffle_ps(t, current, _MM_SHUFFLE(2, 1, 2, 0));             // p3 c0 c1 c2
}

void Gather(WavefrontLanes& lanes, const ActiveBands& bands, int channel, int padded) {
  for (int b = 0; b < padded; ++b) {
    const bool real = b < bands.count;
    const EqualizerBand* band = real ? bands.band[b] : nullptr;
    const BandHistory h = real ? band->history[size_t(channel)] : BandHistory();
    lanes.a0[b] = real ? band->a0f : 0.0f;
    lanes.b1[b] = real ? band->b1f : 0.0f;
    lanes.b2[b] = real ? band->b2f : 0.0f;
    lanes.gain[b] = real ? band->gainSingle : 0.0f;
    lanes.x1[b] = h.fx1;
    lanes.x2[b] = h.fx2;
    lanes.y1[b] = h.fy1;
    lanes.y2[b] = h.fy2;
  }
}

void Scatter(const WavefrontLanes& lanes, const ActiveBands& bands, int channel) {
  for (int b = 0; b < bands.count; ++b) {
    BandHistory& h = bands.band[b]->history[size_t(channel)];
    h.fx1 = lanes.x1[b];
    h.fx2 = lanes.x2[b];
    h.fy1 = lanes.y1[b];
    h.fy2 = lanes.y2[b];
  }
}

// One step over every register of lanes: out[k] the running values after
// each lane's band. kAll: every lane works on a frame (no masks).
template <bool kAll>
inline void Step(WavefrontLanes& lanes, const __m128* pipe, __m128* out, int registers, __m128 first, __m128 last) {
  const __m128 four = _mm_set1_ps(4.0f);
  __m128 index = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
  for (int k = 0; k < registers; ++k, index = _mm_add_ps(index, four)) {
    const int at = k * WavefrontLanes::kLanes;
    Lanes x1(_mm_load_ps(lanes.x1 + at)), x2(_mm_load_ps(lanes.x2 + at));
    Lanes y1(_mm_load_ps(lanes.y1 + at)), y2(_mm_load_ps(lanes.y2 + at));
    const Lanes oldX1 = x1, oldX2 = x2, oldY1 = y1, oldY2 = y2;
    const Lanes d(pipe[k]);
    const Lanes y = BandStep(d, x1, x2, y1, y2, Lanes(_mm_load_ps(lanes.a0 + at)), Lanes(_mm_load_ps(lanes.b1 + at)),
                             Lanes(_mm_load_ps(lanes.b2 + at)));
    out[k] = (d + y * Lanes(_mm_load_ps(lanes.gain + at))).v;
    if (!kAll) {
      const __m128 working = _mm_and_ps(_mm_cmpge_ps(index, first), _mm_cmple_ps(index, last));
      x1.v = Select(working, x1.v, oldX1.v);
      x2.v = Select(working, x2.v, oldX2.v);
      y1.v = Select(working, y1.v, oldY1.v);
      y2.v = Select(working, y2.v, oldY2.v);
    }
    _mm_store_ps(lanes.x1 + at, x1.v);
    _mm_store_ps(lanes.x2 + at, x2.v);
    _mm_store_ps(lanes.y1 + at, y1.v);
    _mm_store_ps(lanes.y2 + at, y2.v);
  }
}

template <class Io>
void Channel(typename Io::Sample* data, int64_t frames, int channels, int count, int registers, WavefrontLanes& lanes) {
  constexpr int kRegisters = WavefrontLanes::kCapacity / WavefrontLanes::kLanes;
  __m128 pipe[kRegisters];
  __m128 out[kRegisters];
  for (int k = 0; k < registers; ++k) pipe[k] = _mm_setzero_ps();
  const int lastRegister = (count - 1) / WavefrontLanes::kLanes;
  const int lastLane = (count - 1) % WavefrontLanes::kLanes;
  pipe[0] = _mm_set1_ps(Io::Load(data[0]));
  const int64_t steps = frames + count - 1;
  for (int64_t s = 0; s < steps; ++s) {
    const int64_t first = s - frames + 1 > 0 ? s - frames + 1 : 0;  // the lowest band on a frame
    const int64_t last = s < count - 1 ? s : count - 1;             // the highest
    if (first == 0 && last == count - 1)
      Step<true>(lanes, pipe, out, registers, __m128(), __m128());
    else
      Step<false>(lanes, pipe, out, registers, _mm_set1_ps(float(first)), _mm_set1_ps(float(last)));
    if (s >= count - 1) {
      alignas(16) float finished[WavefrontLanes::kLanes];
      _mm_store_ps(finished, out[lastRegister]);
      data[(s - (count - 1)) * channels] = Io::Store(finished[lastLane]);
    }
    const float next = s + 1 < frames ? Io::Load(data[(s + 1) * channels]) : 0.0f;
    for (int k = registers - 1; k > 0; --k) pipe[k] = ShiftUp(out[k - 1], out[k]);
    pipe[0] = ShiftUp(_mm_set1_ps(next), out[0]);
  }
}

}  // namespace

template <class Io>
void EqualizeWavefront(typename Io::Sample* data, int64_t frames, int channels, const ActiveBands& bands,
                       WavefrontLanes& lanes) {
  const int registers = (bands.count + WavefrontLanes::kLanes - 1) / WavefrontLanes::kLanes;
  for (int j = 0; j < channels; ++j) {
    Gather(lanes, bands, j, registers * WavefrontLanes::kLanes);
    Channel<Io>(data + j, frames, channels, bands.count, registers, lanes);
    Scatter(lanes, bands, j);
  }
}

template void EqualizeWavefront<FloatIo>(float*, int64_t, int, const ActiveBands&, WavefrontLanes&);
template void EqualizeWavefront<Signed16Io>(int16_t*, int64_t, int, const ActiveBands&, WavefrontLanes&);
template void EqualizeWavefront<Unsigned16Io>(uint16_t*, int64_t, int, const ActiveBands&, WavefrontLanes&);
template void EqualizeWavefront<Signed8Io>(int8_t*, int64_t, int, const ActiveBands&, WavefrontLanes&);
template void EqualizeWavefront<Unsigned8Io>(uint8_t*, int64_t, int, const ActiveBands&, WavefrontLanes&);
