// The equalizer module: its band layouts from the settings, what reaches
// downstream in every accepted format (untouched without an active band, a
// double-precision model's result otherwise, saturated at the edges of the
// range), how histories go on across reloads and restart on format changes,
// seeks and flushes, and its pins and properties.
#include <cmath>
#include <memory>

#include "audio/filters/dsps/Equalizer.h"
#include "audio/filters/dsps/tests/DspTestSupport.h"
#include "framework/foundation/FormatW.h"

namespace {

using dsptest::Pcm;
using testsupport::QueuedPacketPin;

constexpr double kPi = 3.14159265358979323846;

// The equalizer's arithmetic in double precision for every format: the model the
// single-precision routines are held to.
class ModelEqualizer {
 public:
  // Takes the bands by copy, so the model's histories advance apart from those of the equalizer
  // under test. Bands read from settings are not yet fitted to a format, so the coefficients are
  // worked out here for the given one, with pi as four times the arctangent of 1.
  ModelEqualizer(const BandList& bands, const AudioFormatFields& f) : m_bands(bands) {
    for (EqualizerBand& b : m_bands) ComputeCoefficients(b, f, 4.0 * std::atan2(1.0, 1.0));
  }
  // Changes the gain alone. Coefficients and histories stay, which is how a gain-only reload is
  // expected to behave.
  void SetGain(size_t band, double gain) { m_bands[band].SetGain(gain); }
  // The double result of one sample before it is converted back.
  double Step(double x, int channel) {
    // The bands work in series: d is the running sample, and each active band filters what the
    // bands before it left. With a fresh history, an a0 of 0.1 and a gain of 0.5, an input of 1000
    // gives y = 100 and leaves d = 1050 for the next band.
    double d = x;
    for (EqualizerBand& b : m_bands) {
      // A skipped band neither changes the sample nor advances its history.
      if (!b.IsActive()) continue;
      // Each channel has its own history, so interleaved samples must be passed in playing order,
      // each with its own channel number.
      BandHistory& h = b.history[size_t(channel)];
      const double y = b.a0 * (d - h.x2) - b.b1 * h.y1 - b.b2 * h.y2;
      // The older value moves down before the newer one is overwritten. x1 takes d before this
      // band's share is added below, since the recursion needs the band's input and not its
      // output.
      h.x2 = h.x1;
      h.x1 = d;
      h.y2 = h.y1;
      h.y1 = y;
      d = d + y * b.gain;
    }
    return d;
  }

 private:
  BandList m_bands;
};

// Channel c is shifted by c radians, so left and right differ and swapped channels would show.
// Each call starts again at phase zero, so packets queued one after another usually have a jump at
// the join; that does no harm, as the model is fed the same samples.
std::vector<int16_t> Sine(int frames, int channels, double hz, double amplitude, int rate = 44100) {
  std::vector<int16_t> s(size_t(frames * channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[size_t(i * channels + c)] = int16_t(std::lrint(amplitude * std::sin(2 * kPi * hz * i / rate + c)));
  return s;
}

// Copies the samples in the machine's own byte order, the layout in which the packets carry them.
template <class T>
std::vector<uint8_t> Bytes(const std::vector<T>& v) {
  std::vector<uint8_t> b(v.size() * sizeof(T));
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}
// Copying instead of casting the pointer avoids any question of alignment or aliasing when bytes
// are read as wider samples.
template <class T>
std::vector<T> Samples(const std::vector<uint8_t>& b) {
  std::vector<T> v(b.size() / sizeof(T));
  std::memcpy(v.data(), b.data(), b.size());
  return v;
}

// Picks one member out of every band, in band order, so the result can be passed to WriteBands as
// a list or compared whole.
std::vector<double> Field(const BandList& bands, double EqualizerBand::*field) {
  std::vector<double> v;
  for (const EqualizerBand& b : bands) v.push_back(b.*field);
  return v;
}

// The tests store their bands under separate section paths, so one test does not read what another
// wrote.
class EqualizerTest : public dsptest::DspTest {
 protected:
  // A new equalizer wired to the pin, with its settings loaded from section
  // when given.
  QorPtr<Equalizer> Make(QueuedPacketPin& pin, IPrefs* section = nullptr,
                         EqualizerFastPath path = EqualizerDefaultFastPath()) {
    // A reference is taken before the equalizer is wired and loaded, so it is already counted
    // while other code handles it.
    Equalizer* eq = new Equalizer(path);
    eq->AddRef();
    Connect(eq, &pin);
    // Without a section no settings are loaded, which is enough for the tests of pins, formats and
    // properties.
    if (section) {
      EXPECT_EQ(kOk, eq->LoadSettings(section));
    }
    return QorPtr<Equalizer>(eq);
  }
  // The default layout of 20 bands with the given gains (others 0).
  QorPtr<IPrefs> LayoutWithGains(const char16_t* path, const std::vector<std::pair<int, double>>& gains,
                                 int count = kDefaultBands) {
    // All three lists are written at full length because ReadBandSettings falls back to a default
    // layout with zero gains when one is short. Every band named in gains must be below count, as
    // it indexes the list directly.
    QorPtr<IPrefs> prefs = Section(path);
    BandList layout = DefaultLayout(count, kDefaultTopEdge);
    std::vector<double> g(size_t(count), 0.0);
    for (auto [band, gain] : gains) g[size_t(band)] = gain;
    WriteBands(prefs.Get(), Field(layout, &EqualizerBand::width), Field(layout, &EqualizerBand::frequency), g);
    return prefs;
  }
};

// Each band but the lowest runs from half its top edge up to that edge, with its centre at three
// quarters, and that centre is the top edge of the band below. Band 18 so ends at 16537.5, starts
// at 8268.75 and is centred on 12403.125, where band 17 ends.
TEST_F(EqualizerTest, TheDefaultLayoutHalvesDownFromTheTopEdge) {
  const BandList bands = DefaultLayout(kDefaultBands, kDefaultTopEdge);
  ASSERT_EQ(20u, bands.size());
  struct Row {
    int band;
    double low, high, centre;
  } const rows[] = {
      {19, 11025.0, 22050.0, 16537.5},
      {18, 8268.75, 16537.5, 12403.125},
      {17, 6201.5625, 12403.125, 9302.34375},
  };
  for (const Row& r : rows) {
    const EqualizerBand& b = bands[size_t(r.band)];
    // Exact comparison works here because the first few steps of three quarters down from 22050
    // have exact binary values.
    EXPECT_EQ(r.centre, b.frequency) << r.band;
    EXPECT_EQ(r.high - r.low, b.width) << r.band;
    EXPECT_EQ(r.high, b.frequency + b.width / 2) << r.band;
  }
  // Band 0 breaks the halving rule: it is stretched to zero so that no gap is left at the bottom.
  EXPECT_EQ(0.0, bands[0].frequency - bands[0].width / 2) << "band 0 reaches down to 0 Hz";
  // Compared in single precision, since rounding may build up over the many steps down to the
  // lowest bands.
  for (size_t i = 1; i < bands.size(); ++i)
    EXPECT_FLOAT_EQ(float(bands[i - 1].frequency + bands[i - 1].width / 2), float(bands[i].frequency))
        << "band " << i - 1 << " reaches up to the centre of the band above";
  for (const EqualizerBand& b : bands) EXPECT_EQ(0.0, b.gain);
}

TEST_F(EqualizerTest, SettingsGiveTheStoredBandsOrADefaultLayout) {
  // The stored lists count only when a band count is present and no list falls short of it.
  // Otherwise the whole layout is the default one, not just the missing part: a count of 3 with
  // two gains gives three default bands at gain 0. The count itself is brought into the range 1 to
  // 200, and is 20 when absent.
  struct Case {
    const char* what;
    bool count;
    int32_t numBands;
    int widths, centres, gains;  // list lengths, -1 for none
    size_t bands;
    bool stored;  // the lists' values, else a default layout
  } const cases[] = {
      {"no count", false, 0, 3, 3, 3, 20, false},
      {"complete", true, 3, 3, 3, 3, 3, true},
      {"a gain short", true, 3, 3, 3, 2, 3, false},
      {"no widths", true, 3, -1, 3, 3, 3, false},
      {"count 0 is 1", true, 0, 1, 1, 1, 1, true},
      {"negative count is 1", true, -7, -1, -1, -1, 1, false},
      {"huge count is 200", true, 1000000, -1, -1, -1, 200, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own section (eq/settingsa, eq/settingsb and so on), because a list left
    // over from an earlier case would hide that it is meant to be absent.
    std::u16string path = u"eq/settings" + std::u16string(1, char16_t(u'a' + n++));
    QorPtr<IPrefs> prefs = Section(path.c_str());
    TArray<double> list;
    if (c.count) prefs->SetLong(W(u"NumBands"), c.numBands);
    auto put = [&](const char16_t* name, int length, double base) {
      // A negative length leaves the name unwritten, which is not the same as storing an empty
      // list.
      if (length < 0) return;
      std::vector<double> v;
      for (int i = 0; i < length; ++i) v.push_back(base + i);
      prefs->SetDoubleList(W(name), *List(list, v));
    };
    put(u"BandWidth", c.widths, 100);
    put(u"Frequency", c.centres, 1000);
    put(u"Gain", c.gains, 0.25);
    const BandList bands = ReadBandSettings(prefs.Get());
    ASSERT_EQ(c.bands, bands.size()) << c.what;
    if (c.stored) {
      EXPECT_EQ(100.0, bands[0].width) << c.what;
      EXPECT_EQ(1000.0, bands[0].frequency) << c.what;
      EXPECT_EQ(0.25, bands[0].gain) << c.what;
      // The single-precision copy of the gain has to follow the stored one; 0.25 is exact in both
      // types.
      EXPECT_EQ(0.25f, bands[0].gainSingle) << c.what;
    } else {
      // The expected layout is built for the count that came out, so -7 is compared with a
      // one-band layout and 1000000 with one of 200 bands.
      const BandList layout = DefaultLayout(int32_t(c.bands), kDefaultTopEdge);
      EXPECT_EQ(Field(layout, &EqualizerBand::frequency), Field(bands, &EqualizerBand::frequency)) << c.what;
      EXPECT_EQ(std::vector<double>(c.bands, 0.0), Field(bands, &EqualizerBand::gain)) << c.what;
    }
  }
}

// Gains that round below the threshold in single precision change nothing,
// in any format; one just above it does.
TEST_F(EqualizerTest, BandsBelowTheActivityThresholdLeaveEveryFormatUntouched) {
  // The threshold applies to the size of the gain, whatever its sign, and 0.01 itself still counts
  // as inactive. All twenty bands get the same gain, since the one per cent that a single band
  // adds at 0.0101 could round away in the 8-bit formats.
  struct Case {
    double gain;
    bool changes;
  } const cases[] = {{0.0, false}, {0.009, false}, {0.01, false}, {-0.01, false}, {0.0101, true}, {-0.5, true}};
  int n = 0;
  for (const Case& c : cases) {
    std::u16string path = u"eq/threshold" + std::u16string(1, char16_t(u'a' + n++));
    std::vector<std::pair<int, double>> gains;
    for (int b = 0; b < kDefaultBands; ++b) gains.push_back({b, c.gain});
    QorPtr<IPrefs> prefs = LayoutWithGains(path.c_str(), gains);
    for (const AudioFormatFields& f : dsptest::AcceptedFormats()) {
      // A new pin and equalizer for each format keep histories from one format out of the next.
      QueuedPacketPin pin;
      QorPtr<Equalizer> eq = Make(pin, prefs.Get());
      const std::vector<uint8_t> noise = dsptest::Noise(f, 1152, 7);
      Queue(pin, f, noise);
      int rc = kErrUnknown;
      const std::vector<uint8_t> out = Pull(eq.Get(), &rc);
      ASSERT_EQ(kOk, rc);
      // Untouched means equal byte for byte, so not even a conversion to floating point and back
      // may leave a trace.
      EXPECT_EQ(c.changes, out != noise) << dsptest::FormatName(f) << " gain " << c.gain;
    }
  }
}

// One band at gain 1.0 on a sine at its centre, through both routines, beside
// the double-precision model.
TEST_F(EqualizerTest, OneFullBandMatchesTheDoubleModel) {
  // With only this band active, differences from the model come from one filter. Its centre is
  // 22050 times 0.75 to the eighth power, about 2207 Hz.
  constexpr int kBand = 12;
  QorPtr<IPrefs> prefs = LayoutWithGains(u"eq/oneband", {{kBand, 1.0}});
  const BandList layout = ReadBandSettings(prefs.Get());
  const double hz = layout[kBand].frequency;
  for (EqualizerFastPath path : {EqualizerFastPath::Plain, EqualizerFastPath::Sse}) {
    {
      const AudioFormatFields f = Pcm(44100, 2, 16, false);
      QueuedPacketPin pin;
      QorPtr<Equalizer> eq = Make(pin, prefs.Get(), path);
      ModelEqualizer model(layout, f);
      int worst = 0;
      // Model and equalizer both run on through eight packets, so a history lost or restarted
      // between packets would show as a growing difference.
      for (int packet = 0; packet < 8; ++packet) {
        const std::vector<int16_t> in = Sine(1152, 2, hz, 12000.0);
        Queue(pin, f, Bytes(in));
        const std::vector<int16_t> out = Samples<int16_t>(Pull(eq.Get()));
        ASSERT_EQ(in.size(), out.size());
        for (size_t i = 0; i < in.size(); ++i) {
          // Clamping and rounding touch only the value compared, never the model's histories:
          // 40000.3 is expected as 32767 while the filters go on with unclipped values. The
          // samples are interleaved stereo, so i % 2 is the channel.
          const double want = std::nearbyint(std::fmax(-32768, std::fmin(32767, model.Step(in[i], int(i % 2)))));
          worst = std::max(worst, std::abs(int(out[i]) - int(want)));
        }
      }
      // One step is allowed because a result close to a half can round the other way in single
      // precision.
      EXPECT_LE(worst, 1) << "16-bit, path " << int(path);
    }
    {
      const AudioFormatFields f = Pcm(44100, 2, 32, true);
      QueuedPacketPin pin;
      QorPtr<Equalizer> eq = Make(pin, prefs.Get(), path);
      ModelEqualizer model(layout, f);
      double worst = 0;
      for (int packet = 0; packet < 8; ++packet) {
        std::vector<float> in;
        // Dividing by 32768 brings the samples into the range -1 to 1, so the peak of 12000
        // becomes about 0.37.
        for (int16_t s : Sine(1152, 2, hz, 12000.0)) in.push_back(float(s / 32768.0));
        Queue(pin, f, Bytes(in));
        const std::vector<float> out = Samples<float>(Pull(eq.Get()));
        for (size_t i = 0; i < in.size(); ++i)
          worst = std::fmax(worst, std::fabs(out[i] - std::fmax(-1.0, std::fmin(1.0, model.Step(in[i], int(i % 2))))));
      }
      // Just below 1.0, single-precision values lie about 6e-8 apart, so this allows some sixteen
      // such steps.
      EXPECT_LE(worst, 1e-6) << "float, path " << int(path);
    }
  }
}

TEST_F(EqualizerTest, LoudInputSaturatesInsteadOfWrapping) {
  std::vector<std::pair<int, double>> gains;
  for (int b = 0; b < kDefaultBands; ++b) gains.push_back({b, 1.0});
  QorPtr<IPrefs> prefs = LayoutWithGains(u"eq/loud", gains);
  for (const AudioFormatFields& f : {Pcm(44100, 2, 16, false, true), Pcm(44100, 2, 8, false, false)}) {
    QueuedPacketPin pin;
    QorPtr<Equalizer> eq = Make(pin, prefs.Get());
    // A new model for each format, because its histories must start together with those of the new
    // equalizer.
    ModelEqualizer model(ReadBandSettings(prefs.Get()), f);
    const std::vector<uint8_t> noise = dsptest::Noise(f, 4096, 11, 0.99);
    Queue(pin, f, noise);
    const std::vector<uint8_t> out = Pull(eq.Get());
    const bool sixteen = f.bitsPerSample == 16;
    // Unsigned 8-bit samples are compared around their midpoint: byte 128 counts as 0, byte 255 as
    // 127 and byte 0 as -128.
    const double top = sixteen ? 32767 : 127, bottom = sixteen ? -32768 : -128;
    int atTop = 0, atBottom = 0, worst = 0;
    for (size_t i = 0; i < out.size() / (sixteen ? 2 : 1); ++i) {
      const double x = sixteen ? double(Samples<int16_t>(noise)[i]) : double(noise[i]) - 128;
      const int got = sixteen ? int(Samples<int16_t>(out)[i]) : int(out[i]) - 128;
      const double want = std::nearbyint(std::fmax(bottom, std::fmin(top, model.Step(x, int(i % 2)))));
      // Hits at both edges prove that the input really drove the output into saturation; without
      // them the comparison with the model would say nothing about clipping.
      atTop += got == top;
      atBottom += got == bottom;
      worst = std::max(worst, std::abs(got - int(want)));
    }
    EXPECT_GT(atTop, 0) << dsptest::FormatName(f);
    EXPECT_GT(atBottom, 0) << dsptest::FormatName(f);
    // Twenty full bands in single precision stray a few steps from the
    // double model on near full-scale noise; a wrapped sample lies a whole
    // range away.
    EXPECT_LE(worst, sixteen ? 32 : 2) << dsptest::FormatName(f);
  }
}

// A reload that changes only gains continues every history (no click);
// one that moves a band restarts that band.
TEST_F(EqualizerTest, ReloadKeepsTheHistoryOfBandsThatStayed) {
  const AudioFormatFields f = Pcm(44100, 2, 16, false);
  QorPtr<IPrefs> prefs = LayoutWithGains(u"eq/reload", {{10, 0.8}, {14, -0.6}});
  const BandList before = ReadBandSettings(prefs.Get());
  QueuedPacketPin pin;
  QorPtr<Equalizer> eq = Make(pin, prefs.Get());
  ModelEqualizer model(before, f);
  const std::vector<int16_t> in = Sine(1152, 2, 997.0, 9000.0);
  // Each call sends one packet through the equalizer and the same samples through the model, so
  // their histories stay in step only if neither is run alone. The model's result is not clamped
  // here, so the signal must stay within 16 bits; the input peak of 9000 leaves a factor of about
  // 3.6.
  auto pullAndCompare = [&](ModelEqualizer& m) {
    Queue(pin, f, Bytes(in));
    const std::vector<int16_t> out = Samples<int16_t>(Pull(eq.Get()));
    int worst = 0;
    for (size_t i = 0; i < in.size(); ++i)
      worst = std::max(worst, std::abs(int(out[i]) - int(std::nearbyint(m.Step(in[i], int(i % 2))))));
    return worst;
  };
  EXPECT_LE(pullAndCompare(model), 1);
  // New gains for the same bands: the model goes on with its histories.
  WriteBands(prefs.Get(), Field(before, &EqualizerBand::width), Field(before, &EqualizerBand::frequency), [&] {
    // Bands 10 and 14 stay active before and after the change, so both have up-to-date histories
    // to continue from.
    std::vector<double> g(kDefaultBands, 0.0);
    g[10] = 0.3;
    g[14] = 0.9;
    return g;
  }());
  // The mixed case checks that the message name is matched without regard to case.
  EXPECT_EQ(kOk, eq->SendMessage(W(u"equalizerRELOADsettings"), 0));
  // The model gets the new gains without a restart. An equalizer that cleared its histories on
  // reload would drift from it in the next packet.
  model.SetGain(10, 0.3);
  model.SetGain(14, 0.9);
  EXPECT_LE(pullAndCompare(model), 1) << "a gain-only reload continues where the filter was";
  // Band 14 moves: its history starts afresh, band 10 goes on.
  BandList moved = ReadBandSettings(prefs.Get());
  // Only the centre moves; width and gain stay, so the frequency alone must be enough to restart
  // the band.
  moved[14].frequency += 50.0;
  WriteBands(prefs.Get(), Field(moved, &EqualizerBand::width), Field(moved, &EqualizerBand::frequency),
             Field(moved, &EqualizerBand::gain));
  eq->SendMessage(W(kEqualizerReloadSettings), 0);
  // The bands are read before another packet is pulled, because filtering would fill the moved
  // band's history again.
  const BandList continued = eq->Bands();
  EXPECT_EQ(moved[14].frequency, continued[14].frequency);
  for (int c = 0; c < 2; ++c) {
    EXPECT_NE(0.0f, continued[10].history[size_t(c)].fy1) << "band 10 kept its history";
    const BandHistory& h = continued[14].history[size_t(c)];
    EXPECT_EQ(0.0f, h.fx1 + h.fx2 + h.fy1 + h.fy2) << "the moved band 14 starts from silence";
  }
}

// A new format, a seek and a flush each start every band from silence: the
// next packet comes out as it does from a fresh equalizer.
TEST_F(EqualizerTest, FormatChangesSeeksAndFlushesRestartTheHistories) {
  QorPtr<IPrefs> prefs = LayoutWithGains(u"eq/restart", {{8, 0.9}, {12, -0.7}, {16, 0.5}});
  const AudioFormatFields f44 = Pcm(44100, 2, 16, false), f48 = Pcm(48000, 2, 16, false);
  const std::vector<uint8_t> a = dsptest::Noise(f44, 1152, 21), b = dsptest::Noise(f44, 1152, 22);
  // Gives the expected bytes: the same settings and packet through an equalizer that has never
  // seen another packet.
  auto fresh = [&](const AudioFormatFields& f, const std::vector<uint8_t>& bytes) {
    QueuedPacketPin pin;
    QorPtr<Equalizer> eq = Make(pin, prefs.Get());
    Queue(pin, f, bytes);
    return Pull(eq.Get());
  };
  struct Case {
    const char* what;
    AudioFormatFields second;
    // The cases are lambdas without captures, which convert to this plain function pointer. They
    // spell out int as their result so that the types match.
    int (*between)(Equalizer&);
  } const cases[] = {
      {"format change", f48, [](Equalizer&) -> int { return kOk; }},
      {"seek", f44, [](Equalizer& e) -> int { return e.Seek(1.0, 1, false); }},
      {"flush", f44, [](Equalizer& e) -> int { return e.Flush(); }},
  };
  for (const Case& c : cases) {
    QueuedPacketPin pin;
    QorPtr<Equalizer> eq = Make(pin, prefs.Get());
    Queue(pin, f44, a);
    Pull(eq.Get());
    ASSERT_EQ(kOk, c.between(*eq));
    // For the format change the same bytes are sent labelled as 48 kHz. Only the rate differs, so
    // the packet still holds whole stereo frames.
    Queue(pin, c.second, b);
    // No tolerance is needed, as both sides run the same routine on the same input from the same
    // starting state.
    EXPECT_EQ(fresh(c.second, b), Pull(eq.Get())) << c.what;
  }
  // Without any of them the second packet continues the first.
  QueuedPacketPin pin;
  // The counter-check: packet a must leave a trace in packet b, or the equalities above would hold
  // even if nothing were ever restarted.
  QorPtr<Equalizer> eq = Make(pin, prefs.Get());
  Queue(pin, f44, a);
  Pull(eq.Get());
  Queue(pin, f44, b);
  EXPECT_NE(fresh(f44, b), Pull(eq.Get()));
}

TEST_F(EqualizerTest, FormatsOutsideTheSetAreRefused) {
  // Sample size and kind are judged together: 32 bits are refused as integers although float
  // passes, and 16 bits are refused as float although integers pass.
  const AudioFormatFields refused[] = {
      Pcm(44100, 2, 24, false), Pcm(44100, 2, 32, false), Pcm(44100, 2, 16, true), {FORMAT_ByteStream, 0, 0, 0, 0, 0}};
  for (const AudioFormatFields& f : refused) {
    QueuedPacketPin pin;
    QorPtr<Equalizer> eq = Make(pin);
    pin.Offer(f);
    IAudioInputPin* in = nullptr;
    eq->GetInput(&in, 0);
    // Preset to 9 so that the zeros must have been written by CanHandle. A refusal shows in the
    // scores, while the call itself still answers kOk.
    uint32_t s1 = 9, s2 = 9;
    EXPECT_EQ(kOk, in->CanHandle(&pin, &s1, &s2));
    EXPECT_EQ(0u, s1 * 100 + s2) << dsptest::FormatName(f);
    // 96 bytes make whole stereo frames at 16, 24 and 32 bits, so the PCM packets are refused for
    // their format and not for an odd size.
    Queue(pin, f, std::vector<uint8_t>(96, 1));
    AudioPacket* kept = nullptr;
    int rc = kOk;
    Pull(eq.Get(), &rc, &kept);
    EXPECT_EQ(Ms(kMsIncompatibleFormat), rc) << dsptest::FormatName(f);
    EXPECT_NE(nullptr, kept) << "the packet stays in the caller's holder";
    // Pull leaves a kept packet's reference to its caller, so it has to be released here.
    if (kept) kept->Release();
  }
}

TEST_F(EqualizerTest, PinsScoreAndFilterTheUpstreamFormats) {
  QueuedPacketPin pin;
  QorPtr<Equalizer> eq = Make(pin);
  // The unusable format is offered first, to show that it neither spoils the score nor appears in
  // the output's list.
  pin.Offer(Pcm(44100, 2, 24, false));
  pin.Offer(Pcm(44100, 2, 16, false));
  pin.Offer(Pcm(48000, 6, 64, true));
  IAudioInputPin* in = nullptr;
  IAudioOutputPin* out = nullptr;
  eq->GetInput(&in, 0);
  eq->GetOutput(&out, 0);
  uint32_t s1 = 0, s2 = 0;
  EXPECT_EQ(kOk, in->CanHandle(&pin, &s1, &s2));
  EXPECT_EQ(100u, s1);
  EXPECT_EQ(1u, s2);
  AudioFormatList list;
  EXPECT_EQ(kOk, out->GetFormats(&list));
  // The 24-bit entry is dropped and the others keep their order, so list[1] is the six-channel
  // format. The count is asserted first because the entries are indexed below.
  ASSERT_EQ(2, list.Count());
  EXPECT_EQ(16, list[0]->bitsPerSample);
  EXPECT_EQ(6, list[1]->channels);
  // Choosing a format on the output is passed on to the upstream pin, which counts the call.
  EXPECT_EQ(kOk, out->SetFormat(list[1]));
  EXPECT_EQ(1, pin.formatsSet);
  // The list's entries carry references that the caller must release.
  for (AudioFormat* f : list) f->Release();
  // Once the module is paused, prebuffering or playing, the input turns the question away with an
  // error instead of scoring.
  for (int32_t state : {kStatePaused, kStatePrebuffering, kStatePlaying}) {
    eq->StateChange(state);
    EXPECT_EQ(Ms(kMsWrongState), in->CanHandle(&pin, &s1, &s2)) << state;
  }
}

TEST_F(EqualizerTest, PropertiesListAndServeEveryBand) {
  QueuedPacketPin pin;
  QorPtr<Equalizer> eq = Make(pin);
  IModuleSettings* s = Settings(eq.Get());
  // Two bands give eleven rows: four about the module, one for the count and three for each band.
  ASSERT_EQ(kOk, s->SetInt(W(u"NumBands"), 2));
  PropertyList list;
  ASSERT_EQ(kOk, s->EnumProperties(&list));
  struct Row {
    uint32_t flags;
    const char* name;
    const char* help;
  } const rows[] = {
      {0x31, "modulename", "the name of this audio component"},
      {0x31, "moduledescription", "the human readable name of this audio component"},
      {0x31, "modulecopyright", "the owner of the copyright of this audio component"},
      {0x33, "moduleversion", "the revision number of this audio component"},
      {0x42, "numbands", "the number of bands that the equalizer is currently configured for"},
      {0x43, "bandfreq_0", "the frequency that band 0 is centred around"},
      {0x43, "bandwidth_0", "the width of the frequency band that band 0 is centred around"},
      {0x43, "bandgain_0", "the gain for band 0, -1.0 to 1.0"},
      {0x43, "bandfreq_1", "the frequency that band 1 is centred around"},
      {0x43, "bandwidth_1", "the width of the frequency band that band 1 is centred around"},
      {0x43, "bandgain_1", "the gain for band 1, -1.0 to 1.0"},
  };
  ASSERT_EQ(int(std::size(rows)), list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(rows[i].flags, list[i].flags) << rows[i].name;
    // Names are listed in lower case, while lookups such as ModuleName below accept any case.
    EXPECT_EQ(rows[i].name, testsupport::Narrow(list[i].name));
    EXPECT_EQ(rows[i].help, testsupport::Narrow(list[i].help));
  }
  TString<unsigned short> text;
  EXPECT_EQ(kOk, s->GetString(W(u"ModuleName"), &text));
  EXPECT_EQ("Equalizer", testsupport::Narrow(text));
  EXPECT_EQ(kOk, s->GetString(W(u"moduledescription"), &text));
  EXPECT_EQ("Zimbrel Built-in Equalizer", testsupport::Narrow(text));
  double v = 0;
  EXPECT_EQ(kOk, s->GetDouble(W(u"moduleversion"), &v));
  EXPECT_EQ(1.0, v);
  // Every listed band row is served, read and written.
  EXPECT_EQ(kOk, s->SetDouble(W(u"BandGain_1"), -0.25));
  EXPECT_EQ(kOk, s->GetDouble(W(u"bandgain_1"), &v));
  EXPECT_EQ(-0.25, v);
  EXPECT_EQ(kOk, s->SetDouble(W(u"bandfreq_0"), 440.0));
  EXPECT_EQ(kOk, s->SetDouble(W(u"bandwidth_0"), 80.0));
  EXPECT_EQ(kOk, s->GetDouble(W(u"bandfreq_0"), &v));
  EXPECT_EQ(440.0, v);
  // A value outside the range of a known property is out of range, while a name that fits nothing
  // is not found. With two bands, bandgain_2 names no band, and a missing or non-numeric index is
  // treated the same way. The count is not served as a double.
  struct Refused {
    const char16_t* name;
    double value;
    int answer;
  } const refused[] = {
      {u"bandgain_0", 1.5, kErrOutOfRange},  {u"bandwidth_0", 0.0, kErrOutOfRange},
      {u"bandfreq_0", -1.0, kErrOutOfRange}, {u"bandgain_2", 0.5, kErrNotFound},
      {u"bandgain_", 0.5, kErrNotFound},     {u"bandgain_x", 0.5, kErrNotFound},
      {u"numbands", 3.0, kErrNotFound},
  };
  for (const Refused& r : refused) EXPECT_EQ(r.answer, s->SetDouble(W(r.name), r.value)) << int(r.value);
  int32_t n = 0;
  // The refused write of 3.0 above must have left the count at 2.
  EXPECT_EQ(kOk, s->GetInt(W(u"numbands"), &n));
  EXPECT_EQ(2, n);
  // A count outside the limits is refused here, whereas one read from stored settings is brought
  // into range.
  EXPECT_EQ(kErrOutOfRange, s->SetInt(W(u"numbands"), 0));
  EXPECT_EQ(kErrOutOfRange, s->SetInt(W(u"numbands"), kMaxBands + 1));
  EXPECT_EQ(kErrNotFound, s->SetInt(W(u"other"), 1));
  EXPECT_EQ(kErrNotFound, s->SetString(W(u"modulename"), W(u"x")));
  // Band values are served as doubles only, so asking for one as an integer finds nothing.
  EXPECT_EQ(kErrNotFound, s->GetInt(W(u"bandgain_0"), &n));
}

TEST_F(EqualizerTest, NumBandsLaysOutTheStreamsRangeOnceAFormatIsKnown) {
  QueuedPacketPin pin;
  QorPtr<Equalizer> eq = Make(pin);
  IModuleSettings* s = Settings(eq.Get());
  ASSERT_EQ(kOk, s->SetInt(W(u"numbands"), 10));
  for (const EqualizerBand& b : eq->Bands()) {
    EXPECT_EQ(0.0, b.frequency);
    EXPECT_EQ(0, b.channels) << "silent until a format is known";
  }
  // One short packet is enough to make the stream's format known to the equalizer.
  const AudioFormatFields f = Pcm(44100, 2, 16, false);
  Queue(pin, f, dsptest::Noise(f, 64, 3));
  Pull(eq.Get());
  // Setting the same count again is not skipped: it lays the bands out anew over the stream's
  // range, whose top is half the sample rate, 22050 Hz here.
  ASSERT_EQ(kOk, s->SetInt(W(u"numbands"), 10));
  const BandList bands = eq->Bands();
  ASSERT_EQ(10u, bands.size());
  EXPECT_EQ(22050.0, bands[9].frequency + bands[9].width / 2);
  EXPECT_EQ(16537.5, bands[9].frequency);
  for (const EqualizerBand& b : bands) {
    EXPECT_EQ(2, b.channels);
    // A coefficient other than zero shows that the new bands were also fitted to the format, ready
    // to filter the next packet.
    EXPECT_NE(0.0, b.a0);
  }
}

}  // namespace
