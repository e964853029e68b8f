// The module skeleton, seen through the dummy output in process; the dummy
// output's own answers; the pattern test; the default endpoint's choice.
#include <gtest/gtest.h>

#include "audio/outputs/dsound/IDirectSoundOutput.h"
#include "audio/outputs/waveout/IWaveOutOutput.h"
#include "audio/system/AudioChain.h"
#include "audio/system/AudioSystem.h"
#include "audio/system/DummyOutput.h"
#include "audio/system/modulebase/AudioModuleBase.h"

namespace {

// An upstream pin offering a fixed list of formats.
class OfferingPin : public IAudioOutputPin {
 public:
  // Plays only the negotiating half of an upstream: it lists formats and records the one chosen,
  // and has neither packets nor a module to give.
  explicit OfferingPin(std::initializer_list<AudioFormatFields> formats) : m_formats(formats) {}
  int GetName(TString<unsigned short>*) override { return 0; }
  int GetPacket(AudioPacket**) override { return kErrNotFound; }
  int GetFormats(AudioFormatList* list) override {
    // Creates new formats on every call, so CanHandle and Connect can each ask the same pin and
    // get a list of their own.
    for (const AudioFormatFields& f : m_formats) list->Append(AudioFormat::Create(f));
    return 0;
  }
  int SetFormat(AudioFormat* format) override {
    // Copies the fields instead of keeping the pointer, so the test can look at the choice after
    // the format object is gone.
    chosen = *format;
    return 0;
  }
  int Connect(IAudioInputPin*) override { return 0; }
  int GetModule(IAudioModule**) override { return kErrNotFound; }
  AudioFormatFields chosen{};

 private:
  std::vector<AudioFormatFields> m_formats;
};

const AudioFormatFields kBytes = {FORMAT_ByteStream, 0, 0, 0, 0, 0};
// CD audio: 44100 frames a second of 2 channels with 2 bytes each, which makes the 176400 bytes
// per second expected below.
const AudioFormatFields kCd = {FORMAT_PcmAudio, 44100, 2, 16, 0, 1};

// Gives each test a new dummy output and holds one reference to it from SetUp to TearDown.
class DummyOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module = CreateDummyOutput();
    module->AddRef();
  }
  void TearDown() override { module->Release(); }
  template <typename I>
  I* Face(const Guid& iid) {
    void* face = nullptr;
    EXPECT_EQ(0, module->QueryInterface(iid, &face, false, nullptr));
    return static_cast<I*>(face);
  }
  IAudioModule* module = nullptr;
};

TEST_F(DummyOutputTest, PinsAndInterfaces) {
  EXPECT_EQ(1, module->GetInputCount());
  EXPECT_EQ(0, module->GetOutputCount());
  IAudioInputPin* in = nullptr;
  EXPECT_EQ(0, module->GetInputByName(&in, W(u"INPUT")));
  ASSERT_NE(nullptr, in);
  TString<unsigned short> name;
  in->GetName(&name);
  EXPECT_TRUE(name.Equals(W(u"input")));
  IAudioModule* owner = nullptr;
  in->GetModule(&owner);
  EXPECT_EQ(module, owner);
  // A marker that is never dereferenced: it shows that a failed GetInput leaves the caller's
  // pointer alone. QueryInterface differs, as the check further down expects it to set the pointer
  // to null on failure.
  IAudioInputPin* untouched = reinterpret_cast<IAudioInputPin*>(0x1);
  EXPECT_EQ(kErrNotFound, module->GetInput(&untouched, 1));
  EXPECT_EQ(reinterpret_cast<IAudioInputPin*>(0x1), untouched);
  EXPECT_EQ(kErrNotFound, module->GetInputByName(&in, W(u"output")));
  IAudioOutputPin* out = nullptr;
  EXPECT_EQ(kErrNotFound, module->GetOutput(&out, 0));
  EXPECT_EQ(kErrNotFound, module->GetOutputByName(&out, W(u"output")));
  void* face = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(kErrUnknownType, module->QueryInterface(IID_StreamReader, &face, true, nullptr));
  EXPECT_EQ(nullptr, face);
  // Here true asks for a reference with each interface, so every round has to release what it got
  // or the module would outlive the test.
  for (const Guid& iid : {IID_AudioModule, IID_VolumeControl, IID_CallbackSource, IID_TimedEvents, IID_ModuleProperties}) {
    EXPECT_EQ(0, module->QueryInterface(iid, &face, true, nullptr));
    static_cast<IQorObject*>(face)->Release();
  }
  EXPECT_EQ(kErrUnknownType, module->QueryInterface(IID_ModuleSettings, &face, false, nullptr));
}

TEST_F(DummyOutputTest, TakesTheFirstPcmFormat) {
  IAudioInputPin* in = nullptr;
  module->GetInput(&in, 0);
  // Both start at 9, so the zero sum below proves that CanHandle wrote them.
  uint32_t s1 = 9, s2 = 9;
  OfferingPin bytesOnly({kBytes});
  EXPECT_EQ(0, in->CanHandle(&bytesOnly, &s1, &s2));
  EXPECT_EQ(0u, s1 + s2);
  // CanHandle reports an unusable upstream through zero scores and still answers 0; only Connect
  // turns it into an error.
  EXPECT_EQ(MediaSystemError(kMsIncompatibleFormat), in->Connect(&bytesOnly));
  // The CD format sits between a byte stream and another PCM format, so taking simply the first or
  // the last entry would fail.
  OfferingPin mixed({kBytes, kCd, {FORMAT_PcmAudio, 8000, 1, 8, 0, 0}});
  EXPECT_EQ(0, in->CanHandle(&mixed, &s1, &s2));
  EXPECT_EQ(100u, s1);
  EXPECT_EQ(1u, s2);
  EXPECT_EQ(0, in->Connect(&mixed));
  EXPECT_TRUE(mixed.chosen.SameAs(kCd));

  IModuleProperties* props = Face<IModuleProperties>(IID_ModuleProperties);
  int32_t value = 0;
  double d = 0;
  EXPECT_EQ(0, props->GetInt(W(u"bytespersecond"), &value));  // every state
  EXPECT_EQ(176400, value);
  // The format is already known, since bytespersecond has just answered from it, yet this row
  // stays closed until the module plays.
  EXPECT_EQ(MediaSystemError(kMsWrongState), props->GetInt(W(u"samplerate"), &value));
  EXPECT_EQ(MediaSystemError(kMsWrongState), props->GetDouble(W(u"bufferlevel"), &d));
  EXPECT_EQ(0, props->GetDouble(W(u"bufferlength"), &d));
  // Exact comparison works because the stored 0.1 comes back without arithmetic.
  EXPECT_EQ(0.1, d);
  module->StateChange(kStatePlaying);
  EXPECT_EQ(0, props->GetInt(W(u"SampleRate"), &value));
  EXPECT_EQ(44100, value);
  EXPECT_EQ(0, props->GetDouble(W(u"bufferlevel"), &d));
  // No packet has been pulled, yet the dummy reports a full buffer and no time played.
  EXPECT_EQ(1.0, d);
  EXPECT_EQ(0, props->GetDouble(W(u"throughtime"), &d));
  EXPECT_EQ(0.0, d);
  EXPECT_EQ(kErrNotFound, props->GetInt(W(u"nosuchthing"), &value));
  TString<unsigned short> text;
  EXPECT_EQ(0, props->GetString(W(u"modulename"), &text));
  EXPECT_TRUE(text.Equals(W(u"DummyOutput")));
  EXPECT_EQ(0, props->GetDouble(W(u"moduleversion"), &d));
  EXPECT_EQ(1.0, d);
}

// Checks the listed rows in their order. Names such as bytespersecond, modulename and
// moduleversion can be asked for, as the test above does, but do not appear in this list.
TEST_F(DummyOutputTest, PropertyRows) {
  PropertyList rows;
  ASSERT_EQ(0, Face<IModuleProperties>(IID_ModuleProperties)->EnumProperties(&rows));
  const std::pair<const char16_t*, uint32_t> expected[] = {
      {u"bufferlength", kPropSettable | kPropDouble},    {u"channels", kPropStream | kPropInt},
      {u"samplerate", kPropStream | kPropInt},           {u"buffersize", kPropPlaybackOnly | kPropBuffer | kPropInt},
      {u"bufferlevel", kPropPlaybackOnly | kPropDouble}, {u"throughtime", kPropPlaybackOnly | kPropDouble},
      {u"throughbytes", kPropPlaybackOnly | kPropInt},   {u"streamtime", kPropPlaybackOnly | kPropDouble},
      {u"currentstreamid", kPropPlaybackOnly | kPropInt}};
  // Must stop the test on a mismatch, because the loop below indexes nine rows.
  ASSERT_EQ(9, rows.Count());
  for (int i = 0; i < 9; ++i) {
    EXPECT_TRUE(rows[i].name.Equals(W(expected[i].first)));
    EXPECT_EQ(expected[i].second, rows[i].flags);
  }
  EXPECT_TRUE(rows[1].help.Equals(W(u"the number of channels in the current audio format")));
}

TEST_F(DummyOutputTest, VolumeAndRegistrations) {
  IVolumeControl* volume = Face<IVolumeControl>(IID_VolumeControl);
  // Both volumes must lie in 0 to 1 and the time must be above 0 and at most 60 seconds. The first
  // row sits on the upper limits; the last four each break one rule.
  struct {
    double from, to, seconds;
    int rc;
  } fades[] = {{0, 1, 60, kOk},
               {0, 0.5, 0.01, kOk},
               {-0.1, 1, 1, kErrInvalidParameter},
               {0, 1.1, 1, kErrInvalidParameter},
               {0, 1, 0, kErrInvalidParameter},
               {0, 1, 60.5, kErrInvalidParameter}};
  for (const auto& f : fades) EXPECT_EQ(f.rc, volume->Fade(f.from, f.to, f.seconds));
  double v = 0;
  volume->GetVolume(&v);
  // This is the target of the second fade, the last one accepted: the four refused calls after it
  // changed nothing.
  EXPECT_EQ(0.5, v);
  EXPECT_EQ(kErrInvalidParameter, volume->SetVolume(1.5));
  EXPECT_EQ(kErrInvalidParameter, volume->SetBalance(-1.5));
  // The balance runs from -1, so the limit itself is accepted.
  EXPECT_EQ(0, volume->SetBalance(-1.0));
  volume->GetBalance(&v);
  EXPECT_EQ(-1.0, v);

  ICallbackSource* source = Face<ICallbackSource>(IID_CallbackSource);
  // An address with no object behind it. It serves as a key for the registrations only, so nothing
  // in this test may cause a notification.
  ICallbackSink* sink = reinterpret_cast<ICallbackSink*>(0x100);
  EXPECT_EQ(0, source->RegisterCallback(sink, 1));
  // Sink and context together make the key: the same sink may register again under another
  // context, but not twice under one.
  EXPECT_EQ(0, source->RegisterCallback(sink, 2));
  EXPECT_EQ(kErrAlreadyExists, source->RegisterCallback(sink, 1));
  EXPECT_EQ(0, source->UnregisterCallback(sink, 1));
  EXPECT_EQ(kErrNotFound, source->UnregisterCallback(sink, 1));
  ITimedEvents* events = Face<ITimedEvents>(IID_TimedEvents);
  EXPECT_EQ(0, events->AddTimedEvent(sink, 1, 2.0, 5));
  EXPECT_EQ(kErrAlreadyExists, events->AddTimedEvent(sink, 9, 3.0, 5));  // same sink and context
  // Removes the event added with 1 and 2.0 although 9 and 3.0 are passed, because only the sink
  // and the last argument are compared. The second removal then finds nothing.
  EXPECT_EQ(0, events->RemoveTimedEvent(sink, 9, 3.0, 5));
  EXPECT_EQ(kErrNotFound, events->RemoveTimedEvent(sink, 1, 2.0, 5));
}

TEST(MediaSystemErrors, TextsByPosition) {
  EXPECT_STREQ("the audio system is already in this state", MediaSystemErrorText(0));
  EXPECT_STREQ("a module refused to be inserted into the media chain", MediaSystemErrorText(3));
  EXPECT_STREQ("the output device is unable to handle audio of the format that the decoder provides",
               MediaSystemErrorText(15));
  EXPECT_STREQ("this media type is too difficult to scan for information", MediaSystemErrorText(25));
  // Positions 0 to 25 have texts; one past the end gives an empty string, not null.
  EXPECT_STREQ("", MediaSystemErrorText(26));
  // Codes are negative and distinct, registered or not.
  for (int i = 1; i < kMediaSystemErrorCount; ++i) EXPECT_EQ(MediaSystemError(i - 1) - 1, MediaSystemError(i));
  // The codes go down by one from position 0, so this one check keeps all of them below -255.
  EXPECT_LT(MediaSystemError(0), -255);
}

TEST(MatchPattern, Table) {
  // The length limits how much of the text is compared. With 7, "abc.mp3xyz" is read as "abc.mp3"
  // and matches. In "abcabd" against "*abd", the first "ab" is followed by "c", so the matcher has
  // to try again from the second one.
  struct {
    const char16_t* text;
    const char16_t* pattern;
    PatternCase letters;
    int length;
    int rc;
  } cases[] = {
      {u"file:///music/Song.MP3", u"*.mp3", PatternCase::kIgnored, kWholeText, kPatternMatches},
      {u"file:///music/song.mp3.part", u"*.mp3", PatternCase::kIgnored, kWholeText, kPatternDiffers},
      {u"file:///music/Song.MP3", u"*.mp3", PatternCase::kSensitive, kWholeText, kPatternDiffers},
      {u"a.mp3", u"?.mp3", PatternCase::kIgnored, kWholeText, kPatternMatches},
      {u"ab.mp3", u"?.mp3", PatternCase::kIgnored, kWholeText, kPatternDiffers},
      {u"http://host/x.ogg?x=1", u"http://*.ogg*", PatternCase::kIgnored, kWholeText, kPatternMatches},
      {u"abcabd", u"*abd", PatternCase::kIgnored, kWholeText, kPatternMatches},
      {u"abcabd", u"a*c*d", PatternCase::kIgnored, kWholeText, kPatternMatches},
      {u"abcabd", u"a*e*d", PatternCase::kIgnored, kWholeText, kPatternDiffers},
      {u"ab", u"*abc", PatternCase::kIgnored, kWholeText, kPatternDiffers},  // the last run is longer than the text
      {u"abc", u"ab", PatternCase::kIgnored, kWholeText, kPatternDiffers},   // text left over
      {u"abc.mp3xyz", u"*.mp3", PatternCase::kIgnored, 7, kPatternMatches},  // length cuts the text
      {u"", u"*", PatternCase::kIgnored, kWholeText, kPatternMatches},
      {u"x", u"****", PatternCase::kIgnored, kWholeText, kPatternDiffers},  // pattern longer than text + 2
      {u"x", u"*?*", PatternCase::kIgnored, kWholeText, kPatternMatches},
  };
  // The 16-bit strings are narrowed to char only to make the failure message readable.
  for (const auto& c : cases)
    EXPECT_EQ(c.rc, MatchPattern(W(c.text), W(c.pattern), c.letters, c.length))
        << TString<char>(TString<unsigned short>(W(c.text))).Chars() << " ~ "
        << TString<char>(TString<unsigned short>(W(c.pattern))).Chars();
  // Text and pattern may be the same pointer. A null text differs even from "*", which matches an
  // empty text, and a null pattern has an answer of its own.
  const unsigned short* same = W(u"x");
  EXPECT_EQ(kPatternMatches, MatchPattern(same, same, PatternCase::kIgnored, kWholeText));
  EXPECT_EQ(kPatternDiffers, MatchPattern(nullptr, W(u"*"), PatternCase::kIgnored, kWholeText));
  EXPECT_EQ(kPatternMissing, MatchPattern(W(u"x"), nullptr, PatternCase::kIgnored, kWholeText));
}

TEST(AudioSystem, DefaultEndpointByOsVersion) {
  // Platform 1 is the Windows 95 line and 2 is NT. DirectSound is expected from 4.10 on the first
  // and from 5.0 on the second. The 3.95 row makes sure that the major number is compared first:
  // its minor 95 is above 10, but it still gets waveOut.
  struct {
    uint32_t platformId, major, minor;
    const Guid* expected;
  } cases[] = {
      {1, 4, 0, &CLSID_WaveOutOutput}, {1, 4, 10, &CLSID_DirectSoundOutput}, {1, 3, 95, &CLSID_WaveOutOutput},
      {2, 4, 0, &CLSID_WaveOutOutput}, {2, 5, 0, &CLSID_DirectSoundOutput},  {2, 5, 1, &CLSID_DirectSoundOutput},
  };
  for (const auto& c : cases)
    EXPECT_EQ(*c.expected, ChooseDefaultEndpoint({c.platformId, c.major, c.minor, 0}))
        << c.platformId << " " << c.major << "." << c.minor;
  // This platform reports NT 5.1.
  EXPECT_EQ(CLSID_DirectSoundOutput, ChooseDefaultEndpoint(platform::GetOsVersion()));
}

}  // namespace
