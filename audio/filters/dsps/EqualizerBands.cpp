/*
 * Turns stored or default band settings into the band records an equalizer filters with. Layout
 * and ReadBandSettings supply centre, width and gain alone; a band stays inactive until
 * ComputeCoefficients has run for the stream's format, since IsActive needs its channel count.
 * When a list is replaced, InheritHistories must come after ComputeCoefficients on the new list,
 * because computing clears the histories and sets the channel count that the match compares.
 */
#include "audio/filters/dsps/EqualizerBands.h"

#include <cmath>

#include "framework/foundation/BasicErrors.h"
#include "ioworks/prefs/IPrefs.h"

// The magnitude counts, so a gain of -0.5 is active too; a NaN gain compares false and leaves the
// band off.
bool EqualizerBand::IsActive() const { return channels > 0 && std::fabs(double(gainSingle)) >= kActivityThreshold; }

void EqualizerBand::ClearHistory() {
  for (BandHistory& h : history) h = BandHistory();
}

namespace {

template <class T>
BandList Layout(int32_t n, T topEdge) {
  BandList bands(size_t(n > 0 ? n : 0));
  // With n 3 and a top edge of 22050, band 2 spans 11025 to 22050 (centre 16537.5), band 1 spans
  // 8268.75 to 16537.5 (centre 12403.125) and band 0 spans 0 to 12403.125 (centre 6201.5625).
  T a = topEdge;
  for (int32_t i = n - 1; i >= 0; --i) {
    const T b = i == 0 ? T(0) : a / T(2);
    const T width = a - b;
    EqualizerBand& band = bands[size_t(i)];
    band.width = double(width);
    band.frequency = double(a - width / T(2));
    a = (a + b) / T(2);
  }
  return bands;
}

// One list of exactly n values into each band's field; false when the list
// is missing or of another length.
template <class Apply>
bool ReadList(IPrefs* prefs, const char16_t* name, BandList& bands, Apply apply) {
  TArray<double> values;
  if (prefs->GetDoubleList(W(name), values) != kOk || size_t(values.Count()) != bands.size()) return false;
  for (size_t i = 0; i < bands.size(); ++i) apply(bands[i], values[int(i)]);
  return true;
}

}  // namespace

BandList DefaultLayout(int32_t n, float topEdge) { return Layout<float>(n, topEdge); }
BandList DefaultLayout(int32_t n, double topEdge) { return Layout<double>(n, topEdge); }

BandList ReadBandSettings(IPrefs* prefs) {
  int32_t n = 0;
  if (!prefs || prefs->GetLong(W(u"NumBands"), n) != kOk) return DefaultLayout(kDefaultBands, kDefaultTopEdge);
  n = n < kMinBands ? kMinBands : n > kMaxBands ? kMaxBands : n;
  BandList bands(static_cast<size_t>(n));
  // One failed list discards what the earlier ones filled in, so stored widths are never mixed
  // with default centres.
  const bool complete = ReadList(prefs, u"BandWidth", bands, [](EqualizerBand& b, double v) { b.width = v; }) &&
                        ReadList(prefs, u"Frequency", bands, [](EqualizerBand& b, double v) { b.frequency = v; }) &&
                        ReadList(prefs, u"Gain", bands, [](EqualizerBand& b, double v) { b.SetGain(v); });
  return complete ? bands : DefaultLayout(n, kDefaultTopEdge);
}

bool IsAcceptableFormat(const AudioFormatFields& f) {
  if (!f.IsPcm() || f.channels <= 0 || f.sampleRate <= 0) return false;
  if (f.isFloat) return f.bitsPerSample == 32 || f.bitsPerSample == 64;
  return f.bitsPerSample == 8 || f.bitsPerSample == 16;
}

bool ComputeCoefficients(EqualizerBand& band, const AudioFormatFields& format, double pi) {
  if (!IsAcceptableFormat(format)) return false;
  const double rate = double(format.sampleRate);
  // Width 11025 at rate 44100 gives tan(pi/4), so c is 1, a0 is 0.5 and b2 is 0; a centre of
  // 16537.5 then makes b1 about 0.707.
  const double c = 1.0 / std::tan(pi * band.width / rate);
  band.a0 = 1.0 / (c + 1.0);
  band.b1 = -(c * 2.0 * std::cos(2.0 * pi * band.frequency / rate) * band.a0);
  band.b2 = band.a0 * (c - 1.0);
  band.a0f = float(band.a0);
  band.b1f = float(band.b1);
  band.b2f = float(band.b2);
  band.history.assign(size_t(format.channels), BandHistory());
  // A width or centre that gives no finite filter (a damaged store: width 0
  // makes c infinite) leaves the band inactive instead of filling the stream
  // with NaN.
  const bool finite = std::isfinite(band.a0) && std::isfinite(band.b1) && std::isfinite(band.b2) &&
                      std::isfinite(band.a0f) && std::isfinite(band.b1f) && std::isfinite(band.b2f);
  band.channels = finite ? format.channels : 0;
  return true;
}

void InheritHistories(BandList& fresh, BandList& old) {
  for (EqualizerBand& band : fresh) {
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
      // The match is exact: a band moved by even one rounding step keeps its cleared history.
      if (it->frequency == band.frequency && it->width == band.width && it->channels == band.channels &&
          it->history.size() == band.history.size()) {
        band.history = it->history;
        break;
      }
    }
  }
}
