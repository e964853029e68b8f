// The decoders' shared pins and playback rows (DecoderModule), on a decoder
// made for the test in each of the three offers its output pin can make.
#include <gtest/gtest.h>

#include "audio/system/modulebase/AudioModuleBase.h"
#include "testsupport/audio/QueuedPacketPin.h"

// Two formats are one when every field is.
bool operator==(const AudioFormatFields& a, const AudioFormatFields& b) { return a.type == b.type && a.SameAs(b); }

namespace {

using testsupport::QueuedPacketPin;

// The fields after the type run rate, channels, bits, float flag, signed flag; a byte stream
// leaves them all zero.
const AudioFormatFields kBytes = {FORMAT_ByteStream, 0, 0, 0, 0, 0};
// Mono unsigned 8-bit at 22050 Hz, unlike the 44100 Hz stereo that the other probe branch leaves
// behind, so a test can tell which of the two it got back.
const AudioFormatFields kPcm8 = {FORMAT_PcmAudio, 22050, 1, 8, 0, 0};

const ModuleInfo kInfo = {u"TestDecoder", u"test decoder", u"", 1.0};

// The base takes this class as its template argument, so it can reach the probe, the offer and the
// property table without virtual calls. Each value of `offer` makes a separate class with its own
// static rows.
template <DecoderOffer offer>
class TestDecoder final : public DecoderModule<TestDecoder<offer>, TableProperties<TestDecoder<offer>>> {
  using Base = DecoderModule<TestDecoder<offer>, TableProperties<TestDecoder<offer>>>;

 public:
  using Face = QorFace<TestDecoder>;
  static constexpr Face kFaces[] = {Face::template Of<IAudioModule>(IID_AudioModule),
                                    Face::template Of<IModuleProperties>(IID_ModuleProperties)};
  static constexpr DecoderOffer kOffer = offer;
  static const PropertyRow<TestDecoder> kRows[];
  static const PropertyTable<TestDecoder> kProperties;

  TestDecoder() : Base(kInfo) {}

  // The probe leaves the stream's format behind, as the decoders' do.
  int Probe(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
    // Stays null unless the base got as far as probing, which is how the CanHandle test tells an
    // early refusal from a real probe.
    probed = upstream;
    *s1 = 80;
    *s2 = 50;
    if (offer == DecoderOffer::kCurrentFormat) {
      AudioFormat* format = AudioFormat::Create(kPcm8);
      StoreFormat(&this->m_format, format);
      // Gives up the local reference. GetFormats reads m_format long after this, so it lives on
      // the reference that StoreFormat keeps.
      format->Release();
      return kOk;
    }
    // Only rate and channels are given; the sample type comes from the base, which uses signed
    // 16-bit until SetFormat has chosen otherwise.
    this->ReplaceFormat(44100, 2);
    return kOk;
  }
  int DecodeTime(PropertyValue& v) {
    v.real = 1.5;
    return kOk;
  }
  // Never objects, so the wrong-state answer in the playback row test must come from the module's
  // state and not from here.
  int PlaybackPropertyError() const { return kOk; }
  IAudioOutputPin* Upstream() const { return this->m_upstream; }
  // Opens the base's rebuilding step to the tests, which otherwise could not see what SetFormat's
  // choice does to m_format.
  void Rebuild() { this->MatchFormatToMode(); }
  const AudioFormat* Current() const { return this->m_format; }

  IAudioOutputPin* probed = nullptr;
};

template <DecoderOffer offer>
const PropertyRow<TestDecoder<offer>> TestDecoder<offer>::kRows[] = {
    TestDecoder::template PlaybackRow<&TestDecoder::DecodeTime>(kDecodeTimeRow)};
template <DecoderOffer offer>
const PropertyTable<TestDecoder<offer>> TestDecoder<offer>::kProperties{kRows};

// The caller owns the one reference taken here and must end with Release, not delete.
template <class Decoder>
Decoder* Made() {
  Decoder* made = new Decoder;
  made->AddRef();
  return made;
}

// The answer of GetInput is not checked: a failure shows as a null pin. The pin is borrowed, and
// callers use it without releasing it.
IAudioInputPin* Input(IAudioModule* module) {
  IAudioInputPin* pin = nullptr;
  module->GetInput(&pin, 0);
  return pin;
}
IAudioOutputPin* Output(IAudioModule* module) {
  IAudioOutputPin* pin = nullptr;
  module->GetOutput(&pin, 0);
  return pin;
}

// The input pin takes a byte stream or nothing: what the upstream offers and
// answers decides Connect's answer and whether the pin is kept.
TEST(DecoderModule, ConnectKeepsOnlyAnUpstreamThatGaveItsByteStream) {
  struct Case {
    const char* what;
    bool offersBytes;
    int getFormats;
    int setFormat;
    int answer;
    bool kept;
  } cases[] = {
      {"a byte stream", true, kOk, kOk, kOk, true},
      {"PCM only", false, kOk, kOk, kErrUnknown, false},
      {"GetFormats fails", true, kErrNotFound, kOk, kErrNotFound, false},
      {"SetFormat fails", true, kOk, kErrNotInitialized, kErrNotInitialized, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* decoder = Made<TestDecoder<DecoderOffer::kInteger16>>();
    QueuedPacketPin upstream;
    // PCM goes in first, so Connect has to look past the first entry to find the byte stream.
    upstream.Offer(kPcm8);
    if (c.offersBytes) upstream.Offer(kBytes);
    upstream.failWith = c.getFormats;
    upstream.setFormatAnswer = c.setFormat;
    EXPECT_EQ(c.answer, Input(decoder)->Connect(&upstream));
    // After each failure the upstream must not be kept, even in the last case, where the byte
    // stream was found and only SetFormat refused it.
    EXPECT_EQ(c.kept ? &upstream : nullptr, decoder->Upstream());
    if (c.kept) {
      EXPECT_EQ(FORMAT_ByteStream, upstream.chosen.type);
    }
    // Connecting null detaches and answers kOk even if nothing was connected. It also has to come
    // before the end of the loop body, where the upstream on the stack goes away.
    EXPECT_EQ(kOk, Input(decoder)->Connect(nullptr));
    EXPECT_EQ(nullptr, decoder->Upstream());
    decoder->Release();
  }
}

TEST(DecoderModule, CanHandleProbesOnlyAByteStreamWhileStoppedOrDetecting) {
  struct Case {
    const char* what;
    int32_t state;
    bool offersBytes;
    int answer;
    uint32_t score;
  } cases[] = {
      {"stopped", kStateStopped, true, kOk, 80},
      {"detecting the format", kStateFormatDetection, true, kOk, 80},
      {"playing", kStatePlaying, true, MediaSystemError(kMsWrongState), 0},
      {"no byte stream", kStateStopped, false, kOk, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* decoder = Made<TestDecoder<DecoderOffer::kInteger16>>();
    decoder->AudioModule::StateChange(c.state);
    QueuedPacketPin upstream;
    if (c.offersBytes) upstream.Offer(kBytes);
    // Starting at 7 shows that CanHandle writes the score itself: a refusal must leave 0 there,
    // not the caller's old value.
    uint32_t s1 = 7, s2 = 7;
    EXPECT_EQ(c.answer, Input(decoder)->CanHandle(&upstream, &s1, &s2));
    EXPECT_EQ(c.score, s1);
    // A score of 80 can only come from Probe, so a nonzero score and a recorded upstream must go
    // together. Without a byte stream the answer is still kOk, and the zero score alone says no.
    EXPECT_EQ(c.score ? &upstream : nullptr, decoder->probed);
    decoder->Release();
  }
  auto* decoder = Made<TestDecoder<DecoderOffer::kInteger16>>();
  uint32_t s1 = 0, s2 = 0;
  EXPECT_EQ(kErrInvalidParameter, Input(decoder)->CanHandle(nullptr, &s1, &s2));
  decoder->Release();
}

// What GetFormats sets the list to (a list that held formats is emptied of
// them first), after a probe left the current format behind.
template <class Decoder>
std::vector<AudioFormatFields> Offered(Decoder* decoder) {
  QueuedPacketPin upstream;
  upstream.Offer(kBytes);
  uint32_t s1, s2;
  EXPECT_EQ(kOk, Input(decoder)->CanHandle(&upstream, &s1, &s2));
  AudioFormatList list;
  // This entry would turn up in the returned fields if GetFormats only appended to the list.
  list.Append(AudioFormat::Create(kBytes));
  EXPECT_EQ(kOk, Output(decoder)->GetFormats(&list));
  std::vector<AudioFormatFields> fields;
  // Copies the plain fields out, because the formats themselves are released on the next line.
  for (AudioFormat* f : list) fields.push_back(*f);
  ReleaseFormats(&list);
  return fields;
}

TEST(DecoderModule, GetFormatsOffersWhatTheDecoderNames) {
  const AudioFormatFields int16 = {FORMAT_PcmAudio, 44100, 2, 16, 0, 1};
  const AudioFormatFields float32 = {FORMAT_PcmAudio, 44100, 2, 32, 1, 1};
  auto* integer = Made<TestDecoder<DecoderOffer::kInteger16>>();
  EXPECT_EQ(std::vector<AudioFormatFields>({int16}), Offered(integer));
  integer->Release();
  auto* both = Made<TestDecoder<DecoderOffer::kInteger16AndFloat>>();
  // The order counts as well: the integer format comes before the float one.
  EXPECT_EQ(std::vector<AudioFormatFields>({int16, float32}), Offered(both));
  both->Release();
  auto* current = Made<TestDecoder<DecoderOffer::kCurrentFormat>>();
  AudioFormatList list;
  // No probe has run on this decoder yet, so there is no current format to offer. The Offered call
  // below probes first and then gets kPcm8.
  EXPECT_EQ(kErrNotInitialized, Output(current)->GetFormats(&list));
  EXPECT_EQ(std::vector<AudioFormatFields>({kPcm8}), Offered(current));
  current->Release();
}

// SetFormat chooses the sample type the current format is rebuilt in; the
// output's Connect forgets the choice again.
TEST(DecoderModule, TheChosenSampleTypeShapesTheFormatUntilTheNextConnect) {
  auto* decoder = Made<TestDecoder<DecoderOffer::kInteger16AndFloat>>();
  // Called for its probe only, which leaves the 44100 Hz stereo format that Rebuild reshapes.
  Offered(decoder);
  AudioFormat* wanted = AudioFormat::CreatePcm(44100, 2, 32, SampleCoding::kFloat);
  EXPECT_EQ(kOk, Output(decoder)->SetFormat(wanted));
  wanted->Release();
  // A refused null must not disturb the earlier choice; the rebuild below still gives 32-bit
  // float.
  EXPECT_EQ(kErrInvalidParameter, Output(decoder)->SetFormat(nullptr));
  decoder->Rebuild();
  EXPECT_EQ((AudioFormatFields{FORMAT_PcmAudio, 44100, 2, 32, 1, 1}), AudioFormatFields(*decoder->Current()));
  // Detaching counts as a Connect too, so the next rebuild falls back to signed 16-bit.
  EXPECT_EQ(kOk, Output(decoder)->Connect(nullptr));
  decoder->Rebuild();
  EXPECT_EQ((AudioFormatFields{FORMAT_PcmAudio, 44100, 2, 16, 0, 1}), AudioFormatFields(*decoder->Current()));
  decoder->Release();
}

TEST(DecoderModule, APlaybackRowAnswersOnlyWhilePlaying) {
  auto* decoder = Made<TestDecoder<DecoderOffer::kInteger16>>();
  double value = 0;
  // The two spellings of the name here and below show that the lookup ignores case, so this
  // refusal is about the state, not an unknown name.
  EXPECT_EQ(MediaSystemError(kMsWrongState), decoder->GetDouble(W(u"decodetime"), &value));
  decoder->AudioModule::StateChange(kStatePlaying);
  EXPECT_EQ(kOk, decoder->GetDouble(W(u"DecodeTime"), &value));
  EXPECT_EQ(1.5, value);
  PropertyList rows;
  ASSERT_EQ(kOk, decoder->EnumProperties(&rows));
  // Asserted, not just expected, because the next line indexes the list.
  ASSERT_EQ(1, rows.Count());
  EXPECT_EQ(kDecodeTimeRow.flags, rows[0].flags);
  decoder->Release();
}

}  // namespace
