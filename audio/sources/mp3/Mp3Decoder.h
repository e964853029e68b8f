// Mp3Decoder: the audio-chain decoder for MPEG audio (class "VellaphonMP3" of
// zb2_audio_mp3.so). It takes byte-stream packets from its upstream pin,
// finds and checks frames (MpegStream), decodes each with MpegDecoder
// (layers I to III) and hands out one PCM packet per frame, 16-bit or float
// as downstream chose, at the stream's own rate and channel count.
//
// Threading: every operation of every face runs under the module lock
// (m_core.lock): the playback thread (GetPacket), the thread that builds the
// chain (CanHandle) and threads that read properties, seek or scan meet
// there. The callback list locks itself; event 5 is sent under the module
// lock, except the total-time announcement of GetPacket, sent after leaving
// it.
//
// Ownership: the upstream and downstream pins and the chain are not counted.
// The byte source and stream live from leaving state 1 to returning to it;
// the decoder lives until the module dies. Packets come from the audio
// system's pool, counted once for the caller's holder.
#pragma once

#include <memory>

#include "audio/sources/mp3/IVellaphonMP3.h"
#include "audio/sources/mp3/MpegDecoder.h"
#include "audio/sources/mp3/MpegStream.h"
#include "audio/system/modulebase/AudioModuleBase.h"

class Mp3Decoder final : public DecoderModule<Mp3Decoder, TableProperties<Mp3Decoder>, ICallbackSource, IFileTypes> {
 public:
  static constexpr DecoderOffer kOffer = DecoderOffer::kInteger16AndFloat;
  static constexpr Face kFaces[] = {
      Face::Of<IAudioModule>(IID_AudioModule),
      Face::Of<IAudioModule>(IID_VellaphonMP3),
      Face::Of<IModuleProperties>(IID_ModuleProperties),
      Face::Of<ICallbackSource>(IID_CallbackSource),
      Face::Of<IFileTypes>(IID_FileTypes),
  };
  static const PropertyTable<Mp3Decoder> kProperties;

  Mp3Decoder();
  ~Mp3Decoder();

  // IAudioModule
  int StateChange(int32_t state) override;
  int Scan(int32_t mode) override;
  int Seek(double time, int32_t mode, bool flush) override;

  // ICallbackSource
  int RegisterCallback(ICallbackSink* sink, intptr_t context) override;
  int UnregisterCallback(ICallbackSink* sink, intptr_t context) override;

  // IFileTypes
  int GetFileTypes(FileTypeList* list) override;
  int GetMimeTypes(FileTypeList* list) override;

  // The playing rows check the state in their own getters (WhilePlaying):
  // the tag rows, listed as playback-only, have no value in any state and
  // answer kErrNotFound while stopped too, so the table's check before the
  // getter is off.
  int PlaybackPropertyError() const { return kOk; }

 protected:
  int OutputGetPacket(AudioPacket** holder) override;

 private:
  friend DecoderModule;
  // Bits of m_sent: the first and the last packet of the stream went out.
  enum SentPackets : uint32_t { kSentFirst = 1, kSentLast = 2 };

  // The probe of CanHandle (DecoderModule), under the module lock.
  int Probe(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2);
  void OpenStream(IAudioOutputPin* upstream);
  void CloseStream();
  // Decodes the frame the stream has just read: into a new packet for the
  // holder, or (holder null) without output. See Mp3Decoder.cpp. *fatal
  // (with a holder) tells an error that ends GetPacket from a frame skipped.
  int DecodeFrame(AudioPacket** holder, bool* fatal);
  // The steps of DecodeFrame.
  void FollowFrameFormat(const MpegFrameHeader& header);
  bool PrepareDecoder(int layer);
  void SkipRejectedFrame();
  int DecodeWithoutOutput();
  int DecodeIntoPacket(AudioPacket** holder, bool* fatal);
  // The steps of GetPacket, under the module lock.
  int DecodeIntoHolder(AudioPacket** holder);
  bool TotalsChanged();
  int EndOfStream(AudioPacket** holder);
  void Notify();
  int NoMoreHeaders() const { return m_noMoreHeaders; }

  // The properties' own rules.
  int GetFormat(TString<unsigned short>* out);
  int InstantBitrate(PropertyValue& value);
  int AverageBitrate(PropertyValue& value);
  int IsVbr(PropertyValue& value);
  int TotalTime(PropertyValue& value);
  int TotalTimeIsEstimate(PropertyValue& value);
  int DecodeTime(PropertyValue& value);

  static const PropertyRow<Mp3Decoder> kRows[];

  std::unique_ptr<PacketByteSource> m_source;
  std::unique_ptr<MpegStream> m_stream;
  std::unique_ptr<MpegDecoder> m_decoder;
  int m_layer = -1;
  int m_lastLayer = -1;  // the layer last probed or decoded, for "format" in state 1
  double m_nextTime = 0;
  bool m_seekPending = false;
  bool m_hasSought = false;
  bool m_vbrAnnounced = false;
  uint32_t m_sent = 0;  // SentPackets
  bool m_xingFound = false;
  bool m_cachedVbr = false;
  uint32_t m_cachedTotal = 0;
  uint32_t m_frames = 0;
  CallbackList m_callbacks;
  int m_noMoreHeaders = kErrUnknown;  // the set's code once registered
};
