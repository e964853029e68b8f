// DecoderModule: what every decoder of the audio libraries shares (the MPEG,
// Ogg Vorbis and WAVE decoders): an input pin that takes a byte stream from
// its upstream, an output pin that offers PCM in the current format and
// keeps the sample type downstream chose, and the playback rows of the
// property table (bit rates, VBR, lengths, decode time), which answer only
// while the decoder plays.
//
//   class OggVorbisDecoder final
//       : public DecoderModule<OggVorbisDecoder, TableSettings<OggVorbisDecoder>, ICallbackSource, IFileTypes> {
//     static constexpr DecoderOffer kOffer = DecoderOffer::kInteger16;
//     int Probe(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2);  // under the module lock
//   };
//
// Input pin: CanHandle answers "MediaSystem" error 5 outside states 1 and 4,
// kErrInvalidParameter for no pin, the upstream's GetFormats or SetFormat
// error, scores 0 and 0 (answer 0) when it offers no byte stream, else what
// Self::Probe answers. Connect with null forgets the upstream; otherwise the
// first byte-stream format the upstream offers is set on it and the pin kept
// (0); no byte stream answers kErrUnknown (-1) and keeps nothing; a failing
// GetFormats or SetFormat is answered as it is and keeps nothing.
//
// Output pin: GetFormats sets the list to what Self::kOffer names, made from
// the current format (kErrNotInitialized without one when the offer is the
// current format itself); SetFormat chooses the sample type (float when the
// format's float flag is set, else 16-bit integers); Connect keeps the
// downstream pin and forgets the choice, so a SetFormat must follow.
//
// Threading: every pin operation runs under the module lock (m_core.lock),
// as do the getters of the playback rows (the table's lock).
//
// Ownership: the pins are not counted; the current format is.
#pragma once

#include <cstdint>

#include "audio/system/modulebase/AudioModule.h"
#include "audio/system/modulebase/PropertyTable.h"

// The upstream's first byte-stream format, set on it with SetFormat; *found
// tells whether it offered one. The answer of GetFormats, else of SetFormat.
int SetByteStreamFormat(IAudioOutputPin* upstream, bool* found);
// Releases every format of the list and empties it.
void ReleaseFormats(AudioFormatList* list);

// What a decoder's output pin offers.
enum class DecoderOffer {
  kInteger16,          // 16-bit signed integers at the current rate and channels
  kInteger16AndFloat,  // those, then 32-bit floats
  kCurrentFormat,      // a copy of the current format, whatever it is
};

// The sample type downstream chose (the numbers are the MPEG decoder's packet
// size factor: 16-bit samples take half the bytes of float ones).
enum class DecoderMode : int32_t { kNone = 0, kInteger16 = 1, kFloat = 2 };

// One playback row: flags, name and help text as the decoders list them.
struct DecoderRowText {
  uint32_t flags;
  const char16_t* name;
  const char16_t* help;
};
inline constexpr DecoderRowText kInstantBitrateRow = {
    kPropPlaybackOnly | kPropInt, u"instantbitrate",
    u"the bit rate of audio data that is being decoded right now - available only during playback"};
inline constexpr DecoderRowText kAverageBitrateRow = {
    kPropPlaybackOnly | kPropInt, u"averagebitrate",
    u"the average bit rate of audio data that has been decoded so far - available only during playback"};
inline constexpr DecoderRowText kIsVbrRow = {
    kPropPlaybackOnly | kPropStream | kPropInt, u"isvbr",
    u"whether this audio stream is fixed or variable bit rate - available only during playback"};
inline constexpr DecoderRowText kTotalTimeRow = {
    kPropPlaybackOnly | kPropStream | kPropDouble, u"totaltime",
    u"the total length of the piece audio data that is currently being decoded - available only during playback"};
inline constexpr DecoderRowText kTotalTimeIsEstimateRow = {
    kPropPlaybackOnly | kPropStream | kPropInt, u"totaltimeisestimate",
    u"whether the total length is an estimate or not - available only during playback"};
inline constexpr DecoderRowText kDecodeTimeRow = {
    kPropPlaybackOnly | kPropDouble, u"decodetime",
    u"the amount of audio data that has been decoded so far - available only during playback"};

template <class Self, class... Extra>
class DecoderModule : public AudioModule<Self, IAudioModule, Extra...> {
  using Base = AudioModule<Self, IAudioModule, Extra...>;

 public:
  explicit DecoderModule(const ModuleInfo& info) : Base(info, kHasInput | kHasOutput | kMakesPackets) {}

  // A playback row of Self (flags as the text has them, or as given): its
  // getter answers "MediaSystem" error 5 while stopped, else Get's answer.
  template <int (Self::*Get)(PropertyValue&)>
  static constexpr PropertyRow<Self> PlaybackRow(const DecoderRowText& text) {
    return PlaybackRow<Get>(text, text.flags);
  }
  template <int (Self::*Get)(PropertyValue&)>
  static constexpr PropertyRow<Self> PlaybackRow(const DecoderRowText& text, uint32_t flags) {
    return {flags, text.name, text.help, &WhilePlaying<Get>};
  }

 protected:
  ~DecoderModule() { StoreFormat(&m_format, nullptr); }

  int InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override {
    LockGuard guard(this->m_core.lock);
    *s1 = *s2 = 0;
    const int32_t state = this->m_core.state;
    if (state != kStateStopped && state != kStateFormatDetection) return MediaSystemError(kMsWrongState);
    if (!upstream) return kErrInvalidParameter;
    bool found = false;
    int rc = SetByteStreamFormat(upstream, &found);
    if (rc < 0) return rc;
    if (!found) return kOk;
    return static_cast<Self*>(this)->Probe(upstream, s1, s2);
  }
  int InputConnect(IAudioOutputPin* upstream) override {
    LockGuard guard(this->m_core.lock);
    if (!upstream) {
      m_upstream = nullptr;
      return kOk;
    }
    bool found = false;
    int rc = SetByteStreamFormat(upstream, &found);
    if (rc < 0) return rc;
    if (!found) return kErrUnknown;
    m_upstream = upstream;
    return kOk;
  }
  int OutputGetFormats(AudioFormatList* list) override {
    if (!list) return kErrInvalidParameter;
    LockGuard guard(this->m_core.lock);
    ReleaseFormats(list);
    if constexpr (Self::kOffer == DecoderOffer::kCurrentFormat) {
      if (!m_format) return kErrNotInitialized;
      return Offer(list, AudioFormat::Create(*m_format));
    } else {
      const int32_t rate = m_format ? m_format->sampleRate : 0;
      const int32_t channels = m_format ? m_format->channels : 0;
      int rc = Offer(list, AudioFormat::CreatePcm(rate, channels, 16));
      if constexpr (Self::kOffer == DecoderOffer::kInteger16AndFloat)
        if (rc == kOk) rc = Offer(list, AudioFormat::CreatePcm(rate, channels, 32, SampleCoding::kFloat));
      return rc;
    }
  }
  int OutputSetFormat(AudioFormat* format) override {
    if (!format) return kErrInvalidParameter;
    LockGuard guard(this->m_core.lock);
    m_mode = format->isFloat ? DecoderMode::kFloat : DecoderMode::kInteger16;
    return kOk;
  }
  int OutputConnect(IAudioInputPin* downstream) override {
    LockGuard guard(this->m_core.lock);
    m_downstream = downstream;
    m_mode = DecoderMode::kNone;
    return kOk;
  }

  bool Playing() const { return this->m_core.state != kStateStopped; }
  bool FloatChosen() const { return m_mode == DecoderMode::kFloat; }
  // The current format replaced by PCM of the rate and channels in the
  // chosen sample type (16-bit integers until float is chosen); false when
  // memory ran out (the format stays).
  bool ReplaceFormat(int32_t rate, int32_t channels) {
    const bool isFloat = FloatChosen();
    AudioFormat* format = AudioFormat::CreatePcm(rate, channels, isFloat ? 32 : 16,
                                                 isFloat ? SampleCoding::kFloat : SampleCoding::kSigned);
    if (!format) return false;
    StoreFormat(&m_format, format);
    format->Release();
    return true;
  }
  // A change of the chosen sample type rebuilds the current format, without
  // an event.
  void MatchFormatToMode() {
    if (!m_format || (m_format->isFloat != 0) == FloatChosen()) return;
    ReplaceFormat(m_format->sampleRate, m_format->channels);
  }

  IAudioOutputPin* m_upstream = nullptr;    // connected
  IAudioInputPin* m_downstream = nullptr;   // connected
  DecoderMode m_mode = DecoderMode::kNone;  // what downstream chose with SetFormat
  AudioFormat* m_format = nullptr;          // counted

 private:
  // Appends a new format (counted for the list); kErrOutOfMemory, with the
  // list emptied, when it could not be made or kept.
  static int Offer(AudioFormatList* list, AudioFormat* format) {
    if (format && list->Append(format)) return kOk;
    if (format) format->Release();
    ReleaseFormats(list);
    return kErrOutOfMemory;
  }
  template <int (Self::*Get)(PropertyValue&)>
  static int WhilePlaying(Self& decoder, PropertyValue& value) {
    if (!decoder.Playing()) return MediaSystemError(kMsWrongState);
    return (decoder.*Get)(value);
  }
};

// The six playback rows in the order the decoders list them, for a table of
// Owner (a DecoderModule whose getters have these names):
//   const PropertyRow<Mp3Decoder> Mp3Decoder::kRows[] = {..., ZB_DECODER_PLAYBACK_ROWS(Mp3Decoder)};
// clang-format off
#define ZB_DECODER_PLAYBACK_ROWS(Owner)                                    \
  Owner::PlaybackRow<&Owner::InstantBitrate>(kInstantBitrateRow),          \
  Owner::PlaybackRow<&Owner::AverageBitrate>(kAverageBitrateRow),          \
  Owner::PlaybackRow<&Owner::IsVbr>(kIsVbrRow),                            \
  Owner::PlaybackRow<&Owner::TotalTime>(kTotalTimeRow),                    \
  Owner::PlaybackRow<&Owner::TotalTimeIsEstimate>(kTotalTimeIsEstimateRow), \
  Owner::PlaybackRow<&Owner::DecodeTime>(kDecodeTimeRow)
// clang-format on
