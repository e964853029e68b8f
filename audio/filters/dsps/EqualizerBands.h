// The equalizer's bands: one record per band (centre, width, gain, the
// band-pass coefficients in both precisions and a history per channel), the
// default layout, the reading of the band settings and the coefficients.
//
// Threading: none of its own; the equalizer holds its filter lock around
// every use.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/filters/dsps/IDspControlPeer.h"
#include "audio/system/contract/AudioPacket.h"

class IPrefs;

// The band count the settings may ask for, the control object's limit too: a
// damaged store's count is brought into this range.
constexpr int32_t kMinBands = kMinControlBands;
constexpr int32_t kMaxBands = kMaxControlBands;
// The band count when the store has none.
constexpr int32_t kDefaultBands = 20;
// The top edge of the default layout read from the settings, in Hz.
constexpr float kDefaultTopEdge = 22050.0f;
// A band is active when its single-precision gain has at least this
// magnitude (compared in double precision, so a stored 0.01, whose single
// value is 0.0099999998, is not).
constexpr double kActivityThreshold = 0.01;

// x[n-1], x[n-2], y[n-1], y[n-2] of one channel, in both precisions: the
// double ones serve 64-bit float data, the single ones every other format.
struct BandHistory {
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  float fx1 = 0, fx2 = 0, fy1 = 0, fy2 = 0;
};

struct EqualizerBand {
  double frequency = 0;  // centre, Hz
  double width = 0;      // Hz
  double gain = 0;       // mix gain, -1 .. 1 (0: off)
  float gainSingle = 0;
  double a0 = 0, b1 = 0, b2 = 0;
  float a0f = 0, b1f = 0, b2f = 0;
  std::vector<BandHistory> history;  // one per channel
  int32_t channels = 0;              // 0 until the coefficients are computed

  void SetGain(double g) {
    gain = g;
    gainSingle = float(g);
  }
  // Coefficients computed (for a format whose values make a finite filter)
  // and the gain loud enough to matter.
  bool IsActive() const;
  void ClearHistory();
};

using BandList = std::vector<EqualizerBand>;

// n bands from the top edge down: the top band spans T/2 to T with its
// centre at 3T/4, every next band's top edge is the previous band's centre,
// and band 0 reaches down to 0 Hz; gains 0. The edges are computed in the
// precision of T (single for the stored layout, double for "numbands").
BandList DefaultLayout(int32_t n, float topEdge);
BandList DefaultLayout(int32_t n, double topEdge);

// The bands the settings in the open section describe (see IEqualizerModule.h):
// "NumBands" brought into kMinBands..kMaxBands, and the three lists of exactly
// that many values; the default layout of 20 bands without a count, of that
// many bands when a list is missing or of another length.
BandList ReadBandSettings(IPrefs* prefs);

// The formats the equalizer processes: PCM, integer with 8 or 16 bits (signed
// or unsigned) or floating point with 32 or 64 bits, any rate and channels.
bool IsAcceptableFormat(const AudioFormatFields& format);

// The band-pass section of the bilinear-transform kind, with its zeros at DC
// and at the Nyquist frequency, for the format's rate (pi computed once by the
// caller as 4 atan(1)):
//   c  = 1 / tan(pi w / rate)
//   a0 = 1 / (c + 1);  b1 = -(c 2 cos(2 pi f / rate) a0);  b2 = a0 (c - 1)
// so y[n] = a0 (x[n] - x[n-2]) - b1 y[n-1] - b2 y[n-2]. Histories are sized
// for the format's channels and cleared. False (nothing computed) for a
// format the equalizer does not process.
bool ComputeCoefficients(EqualizerBand& band, const AudioFormatFields& format, double pi);

// Each band of fresh takes the histories of the last band of old with the
// same centre, width and channel count, so a change of gains alone goes on
// without a click.
void InheritHistories(BandList& fresh, BandList& old);
