// The pitch, amplification and balance filter: frame counts and stream length
// at a pitch, the neutral settings handing the same packet on untouched, the
// gains of balance on stereo and mono, saturation, the interpolation's first
// frame, the ranges of the settings and the reload message.
#include <cmath>

#include "audio/filters/dsps/PitchAmpBal.h"
#include "audio/filters/dsps/tests/DspTestSupport.h"

namespace {

using dsptest::Pcm;
using testsupport::QueuedPacketPin;

// Each test drives one filter by hand: a packet is queued on the pin, then one pull runs it
// through the filter and returns the output bytes. State carried between packets, such as the
// position's fraction and the last frame, lives in the filter, so tests that depend on it keep one
// filter for several pulls.
class PitchAmpBalTest : public dsptest::DspTest {
 protected:
  // The pin is connected by its address, so tests declare it before the filter: locals are
  // destroyed in reverse order, and the pin then outlives the filter. The values passed must lie
  // in the settings' ranges, since each call is expected to succeed.
  QorPtr<PitchAmpBal> Make(QueuedPacketPin& pin, double pitch = 1.0, double amplification = 1.0, double balance = 0.0) {
    PitchAmpBal* p = new PitchAmpBal;
    p->AddRef();
    Connect(p, &pin);
    IModuleSettings* s = Settings(p);
    EXPECT_EQ(kOk, s->SetDouble(W(u"pitch"), pitch));
    EXPECT_EQ(kOk, s->SetDouble(W(u"amplification"), amplification));
    EXPECT_EQ(kOk, s->SetDouble(W(u"balance"), balance));
    return QorPtr<PitchAmpBal>(p);
  }
  // Works for mono as well, since it only regroups bytes into 16-bit samples. The byte count must
  // be even: the vector is sized by half of it, but the copy takes all of it.
  static std::vector<int16_t> Stereo16(const std::vector<uint8_t>& b) {
    std::vector<int16_t> v(b.size() / 2);
    std::memcpy(v.data(), b.data(), b.size());
    return v;
  }
  static std::vector<uint8_t> Bytes16(const std::vector<int16_t>& v) {
    std::vector<uint8_t> b(v.size() * 2);
    std::memcpy(b.data(), v.data(), b.size());
    return b;
  }
};

TEST_F(PitchAmpBalTest, PitchScalesTheFrameCount) {
  // The expected count is 1152 input frames over the pitch, for example 1152 / 0.125 = 9216. All
  // four pitches divide 1152 evenly, so no fraction is left over and each of the three packets
  // must give the same count.
  struct Case {
    double pitch;
    size_t frames;
  } const cases[] = {{2.0, 576}, {0.5, 2304}, {8.0, 144}, {0.125, 9216}};
  for (const Case& c : cases) {
    for (const AudioFormatFields& f : dsptest::AcceptedFormats()) {
      QueuedPacketPin pin;
      QorPtr<PitchAmpBal> filter = Make(pin, c.pitch);
      for (int packet = 0; packet < 3; ++packet) {
        Queue(pin, f, dsptest::Noise(f, 1152, uint32_t(packet)));
        int rc = kErrUnknown;
        const std::vector<uint8_t> out = Pull(filter.Get(), &rc);
        ASSERT_EQ(kOk, rc);
        EXPECT_EQ(c.frames * size_t(f.channels * f.bitsPerSample / 8), out.size())
            << "pitch " << c.pitch << " " << dsptest::FormatName(f) << " packet " << packet;
      }
    }
  }
}

// The fraction of the position carries from packet to packet, so a stream
// lasts its length over the pitch, whatever its packets' sizes.
TEST_F(PitchAmpBalTest, AStreamLastsItsLengthOverThePitch) {
  const AudioFormatFields f = Pcm(44100, 2, 16, false);
  for (double pitch : {1.3, 0.7, 3.1}) {
    QueuedPacketPin pin;
    QorPtr<PitchAmpBal> filter = Make(pin, pitch);
    size_t in = 0, out = 0;
    // The fixed seed keeps the packet sizes, from 1 to 2000 frames, the same on every run.
    std::mt19937 random(5);
    while (in < 441000) {
      const int frames = 1 + int(random() % 2000);
      Queue(pin, f, dsptest::Noise(f, frames, uint32_t(in)));
      in += size_t(frames);
      // A frame here is two 16-bit channels, so four bytes.
      out += Pull(filter.Get()).size() / 4;
    }
    // The tolerance is one frame for the whole stream, not per packet. At least 221 packets are
    // needed to reach 441000 frames, so a fraction dropped at each packet would add up to far more
    // than that.
    EXPECT_NEAR(double(in) / pitch, double(out), 1.0) << "pitch " << pitch;
  }
}

TEST_F(PitchAmpBalTest, NeutralSettingsHandOnTheSamePacketUntouched) {
  for (const AudioFormatFields& f : dsptest::AcceptedFormats(2)) {
    QueuedPacketPin pin;
    QorPtr<PitchAmpBal> filter = Make(pin);
    // Float samples beyond full scale stay as they are too.
    std::vector<uint8_t> noise = dsptest::Noise(f, 1152, 9, 1.0);
    if (f.isFloat && f.bitsPerSample == 32) {
      // A clamp to full scale would turn this into 1.0, so the byte comparison below shows that
      // neutral settings skip saturation too.
      const float loud = 1.5f;
      std::memcpy(noise.data(), &loud, 4);
    }
    // Built here rather than through Queue so that its address is known and can be compared with
    // the packet that comes out.
    AudioPacket* sent = testsupport::MakePcmPacket(pool, f, noise.data(), noise.size());
    pin.Push(sent);
    AudioPacket* got = nullptr;
    const std::vector<uint8_t> out = Pull(filter.Get(), nullptr, &got);
    EXPECT_EQ(sent, got) << dsptest::FormatName(f);
    EXPECT_EQ(noise, out) << dsptest::FormatName(f);
    // A packet received through the holder carries a reference that the test must give back; it is
    // null when the pull failed.
    if (got) got->Release();
  }
  // More than two channels pass unchanged whatever the settings.
  const AudioFormatFields six = Pcm(48000, 6, 16, false);
  QueuedPacketPin pin;
  // All three settings are off neutral, so processing would show: pitch 2.0 alone would halve the
  // 1152 frames.
  QorPtr<PitchAmpBal> filter = Make(pin, 2.0, 3.0, 1.0);
  const std::vector<uint8_t> noise = dsptest::Noise(six, 1152, 4);
  Queue(pin, six, noise);
  EXPECT_EQ(noise, Pull(filter.Get()));
}

TEST_F(PitchAmpBalTest, AmplificationAndBalanceGainsPerChannel) {
  // Balance only lowers the side it moves away from: above zero the left gets amplification * (1 -
  // balance), below zero the right gets amplification * (1 + balance). So 2.0 with 0.5 gives left
  // 1.0 and right 2.0. Mono ignores balance.
  struct Case {
    double amplification, balance;
    int channels;
    double left, right;  // the factor each channel gets
  } const cases[] = {
      {1.0, 1.0, 2, 0.0, 1.0}, {1.0, -1.0, 2, 1.0, 0.0}, {1.0, -0.5, 2, 1.0, 0.5}, {2.0, 0.5, 2, 1.0, 2.0},
      {0.5, 0.0, 2, 0.5, 0.5}, {1.0, 1.0, 1, 1.0, 1.0},  {2.0, -1.0, 1, 2.0, 2.0}, {0.25, 0.75, 1, 0.25, 0.25},
  };
  for (const Case& c : cases) {
    const AudioFormatFields f = Pcm(44100, c.channels, 16, false);
    QueuedPacketPin pin;
    QorPtr<PitchAmpBal> filter = Make(pin, 1.0, c.amplification, c.balance);
    std::vector<int16_t> in;
    // The ramp covers both signs and peaks at 127 * 97 - 3000 = 9319, so even a gain of 2.0 stays
    // within 16 bits and saturation does not blur the result.
    for (int i = 0; i < 64 * c.channels; ++i) in.push_back(int16_t(i * 97 - 3000));
    AudioPacket* sent = testsupport::MakePcmPacket(pool, f, Bytes16(in).data(), in.size() * 2);
    pin.Push(sent);
    AudioPacket* got = nullptr;
    const std::vector<int16_t> out = Stereo16(Pull(filter.Get(), nullptr, &got));
    EXPECT_EQ(sent, got) << "pitch 1.0 works in place";
    if (got) got->Release();
    for (size_t i = 0; i < in.size(); ++i) {
      // Samples are interleaved, so even indexes are the left channel.
      const double gain = c.channels == 1 || i % 2 == 0 ? c.left : c.right;
      // The gain is fixed point with 12 fraction bits, 4096 being 1.0. The shift rounds down, also
      // below zero: -2903 at gain 0.25 gives -726, where a division would give -725.
      EXPECT_EQ(int16_t((int64_t(in[i]) * int64_t(gain * 4096)) >> 12), out[i])
          << c.amplification << " " << c.balance << " at " << i;
    }
  }
}

TEST_F(PitchAmpBalTest, LoudSamplesSaturate) {
  const AudioFormatFields f = Pcm(44100, 2, 16, false);
  // Pitch 1.0 takes the in-place path and 0.5 the resampling one; both must clamp.
  for (double pitch : {1.0, 0.5}) {
    QueuedPacketPin pin;
    QorPtr<PitchAmpBal> filter = Make(pin, pitch, 2.0);
    std::vector<int16_t> in;
    // Whole stereo frames alternate in sign. Doubled, 30000 becomes 60000, which would wrap to
    // -5536 without a clamp. At pitch 1.0 each limit is hit 256 times, well over the 100 asked
    // for.
    for (int i = 0; i < 512; ++i) in.push_back(i % 4 < 2 ? 30000 : -30000);
    Queue(pin, f, Bytes16(in));
    const std::vector<int16_t> out = Stereo16(Pull(filter.Get()));
    int top = 0, bottom = 0;
    for (int16_t s : out) {
      top += s == 32767;
      bottom += s == -32768;
    }
    EXPECT_GT(top, 100) << pitch;
    EXPECT_GT(bottom, 100) << pitch;
  }
}

// The first output frame of a resampled packet is the last frame of the
// packet before, times the gain; after a format change it is silence.
TEST_F(PitchAmpBalTest, ResamplingStartsFromThePreviousLastFrame) {
  const AudioFormatFields f = Pcm(44100, 2, 16, false);
  QueuedPacketPin pin;
  QorPtr<PitchAmpBal> filter = Make(pin, 2.0, 0.5);
  // 1152 stereo frames, a multiple of the pitch, so the second packet starts with no fraction left
  // over. The ramps differ in sign, which shows which packet a sample came from.
  std::vector<int16_t> first(2304), second(2304);
  for (size_t i = 0; i < first.size(); ++i) {
    first[i] = int16_t(1000 + i);
    second[i] = int16_t(-1000 - int(i));
  }
  Queue(pin, f, Bytes16(first));
  std::vector<int16_t> out = Stereo16(Pull(filter.Get()));
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(0, out[1]);
  // Output frame i lies at input position 2i: frame 2i - 1 of the packet.
  EXPECT_EQ(int16_t((int(first[2]) * 2048) >> 12), out[2]);
  Queue(pin, f, Bytes16(second));
  out = Stereo16(Pull(filter.Get()));
  // The left sample is 3302, which at half gain gives 1651.
  EXPECT_EQ(int16_t((int(first[2302]) * 2048) >> 12), out[0]);
  EXPECT_EQ(int16_t((int(first[2303]) * 2048) >> 12), out[1]);
  // Only the sample rate differs, and that is enough to drop the carried frame; otherwise the left
  // output would start at -1651.
  const AudioFormatFields f48 = Pcm(48000, 2, 16, false);
  Queue(pin, f48, Bytes16(first));
  out = Stereo16(Pull(filter.Get()));
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(0, out[1]);
}

// Halfway between two frames an integer sample is the mean of its
// neighbours (rounded down), a float one the exact mean.
TEST_F(PitchAmpBalTest, HalfwayFramesAreMeans) {
  QueuedPacketPin pin;
  QorPtr<PitchAmpBal> filter = Make(pin, 0.5);
  const AudioFormatFields f = Pcm(44100, 1, 16, false);
  Queue(pin, f, Bytes16({100, 201, -300}));
  const std::vector<int16_t> out = Stereo16(Pull(filter.Get()));
  // Positions advance by 0.5 from the silent frame before the packet: 0, then 50 between 0 and
  // 100, then 100, then 150.5 rounded down to 150, then 201, then -49.5 rounded down to -50. The
  // last input, -300, is not output yet, since it is the start for the next packet.
  EXPECT_EQ((std::vector<int16_t>{0, 50, 100, 150, 201, -50}), out);
  QueuedPacketPin floatPin;
  QorPtr<PitchAmpBal> floats = Make(floatPin, 0.5);
  const AudioFormatFields ff = Pcm(44100, 1, 32, true);
  std::vector<float> in = {0.5f, -0.25f};
  std::vector<uint8_t> bytes(8);
  std::memcpy(bytes.data(), in.data(), 8);
  Queue(floatPin, ff, bytes);
  const std::vector<uint8_t> fo = Pull(floats.Get());
  std::vector<float> got(fo.size() / 4);
  std::memcpy(got.data(), fo.data(), fo.size());
  // These values are exact in binary, so comparing for equality is sound.
  EXPECT_EQ((std::vector<float>{0.0f, 0.25f, 0.5f, 0.125f}), got);
}

TEST_F(PitchAmpBalTest, SettingsKeepTheirRanges) {
  QueuedPacketPin pin;
  QorPtr<PitchAmpBal> filter = Make(pin);
  IModuleSettings* s = Settings(filter.Get());
  struct Case {
    const char16_t* name;
    double value;
    int answer;
  } const cases[] = {
      {u"pitch", 8.5, kErrOutOfRange},    {u"pitch", 0.1, kErrOutOfRange},         {u"Pitch", 8.0, kOk},
      {u"amplification", 0.125, kOk},     {u"amplification", 9.0, kErrOutOfRange}, {u"balance", -1.0, kOk},
      {u"balance", 1.01, kErrOutOfRange}, {u"volume", 1.0, kErrNotFound},
  };
  // The accepted cases also show that names match in any letter case and that the limits
  // themselves, such as 8.0 and 0.125, are allowed.
  for (const Case& c : cases) {
    double before = 0, after = 0;
    s->GetDouble(W(c.name), &before);
    EXPECT_EQ(c.answer, s->SetDouble(W(c.name), c.value)) << testsupport::Narrow(TString<unsigned short>(W(c.name)));
    s->GetDouble(W(c.name), &after);
    if (c.answer == kOk) {
      EXPECT_EQ(c.value, after);
    } else if (c.answer == kErrOutOfRange) {
      EXPECT_EQ(before, after) << "a refused value changes nothing";
    }
  }
  // The type is part of the lookup: a setting held as a double is not found through the integer
  // calls, even for a value within its range.
  EXPECT_EQ(kErrNotFound, s->SetInt(W(u"pitch"), 1));
  int32_t n = 0;
  EXPECT_EQ(kErrNotFound, s->GetInt(W(u"pitch"), &n));
  PropertyList list;
  ASSERT_EQ(kOk, s->EnumProperties(&list));
  ASSERT_EQ(7, list.Count());
  EXPECT_EQ("balance", testsupport::Narrow(list[6].name));
  EXPECT_EQ(0x43u, list[6].flags);
  EXPECT_EQ("the balance adjustment parameter currently set (-1.0 <left> to 1.0 <right>)",
            testsupport::Narrow(list[6].help));
  TString<unsigned short> text;
  EXPECT_EQ(kOk, s->GetString(W(u"moduledescription"), &text));
  EXPECT_EQ("Zimbrel Built-in Pitch/Amplification/Balance Adjuster", testsupport::Narrow(text));
}

TEST_F(PitchAmpBalTest, StoredValuesOutsideTheirRangesFallBackAndReloadRereads) {
  QorPtr<IPrefs> prefs = Section(u"pab/stored");
  prefs->SetDouble(W(u"pitch"), 10.0);
  prefs->SetDouble(W(u"amplification"), 2.0);
  prefs->SetDouble(W(u"balance"), -3.0);
  QueuedPacketPin pin;
  // These differ from both the stored values and the defaults, so the checks below can tell a
  // fallback to the default from a value simply left alone.
  QorPtr<PitchAmpBal> filter = Make(pin, 4.0, 4.0, 0.5);
  IModuleSettings* s = Settings(filter.Get());
  ASSERT_EQ(kOk, s->LoadSettings(prefs.Get()));
  double v = 0;
  s->GetDouble(W(u"pitch"), &v);
  EXPECT_EQ(1.0, v);
  s->GetDouble(W(u"amplification"), &v);
  EXPECT_EQ(2.0, v);
  s->GetDouble(W(u"balance"), &v);
  EXPECT_EQ(0.0, v);
  prefs->SetDouble(W(u"pitch"), 0.5);
  s->GetDouble(W(u"pitch"), &v);
  EXPECT_EQ(1.0, v) << "nothing changes before the message";
  // The message carries no store, so the filter has to reread the one given to LoadSettings.
  EXPECT_EQ(kOk, s->SendMessage(W(u"PITCHAMPBALRELOADSETTINGS"), 0));
  s->GetDouble(W(u"pitch"), &v);
  EXPECT_EQ(0.5, v);
  // SaveSettings writes the three values.
  QorPtr<IPrefs> saved = Section(u"pab/saved");
  ASSERT_EQ(kOk, s->SaveSettings(saved.Get()));
  // The balance is expected to be 0.0, so its variable starts at 9 to expose a read that wrote
  // nothing.
  double p = 0, a = 0, b = 9;
  EXPECT_EQ(kOk, saved->GetDouble(W(u"pitch"), p));
  EXPECT_EQ(kOk, saved->GetDouble(W(u"amplification"), a));
  EXPECT_EQ(kOk, saved->GetDouble(W(u"balance"), b));
  EXPECT_EQ(0.5, p);
  EXPECT_EQ(2.0, a);
  EXPECT_EQ(0.0, b);
}

TEST_F(PitchAmpBalTest, RefusedFormatsAndUpstreamErrors) {
  QueuedPacketPin pin;
  QorPtr<PitchAmpBal> filter = Make(pin, 2.0);
  // Ten frames of six bytes: the packet is whole, so the sample size is what gets it refused, and
  // that happens at the pull, not at connecting.
  Queue(pin, Pcm(44100, 2, 24, false), std::vector<uint8_t>(60, 0));
  int rc = kOk;
  AudioPacket* holder = nullptr;
  Pull(filter.Get(), &rc, &holder);
  EXPECT_EQ(Ms(kMsIncompatibleFormat), rc);
  EXPECT_EQ(nullptr, holder) << "the caller's holder is written only on success";
  // The upstream error must reach the caller with its code unchanged, on the same filter that has
  // just refused a format.
  pin.failWith = kErrReadFailed;
  Pull(filter.Get(), &rc);
  EXPECT_EQ(kErrReadFailed, rc);
}

}  // namespace
