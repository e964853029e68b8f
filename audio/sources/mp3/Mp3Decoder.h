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

#include "audio/sources/mp3/MpegDecoder.h"
#include "audio/sources/mp3/MpegStream.h"
#include "audio/system/modulebase/AudioModuleBase.h"

// {EE1824B0-776A-47A2-A793-5EA4D5D4CA4A}
inline constexpr Guid CLSID_VellaphonMP3 = {0xEE1824B0, 0x776A, 0x47A2, {0xA7, 0x93, 0x5E, 0xA4, 0xD5, 0xD4, 0xCA, 0x4A}};
// {75BDA973-9DE6-42D0-BA88-815FEBAB4410}: answered with the IAudioModule face.
inline constexpr Guid IID_VellaphonMP3 = {0x75BDA973, 0x9DE6, 0x42D0, {0xBA, 0x88, 0x81, 0x5F, 0xEB, 0xAB, 0x44, 0x10}};

class Mp3Decoder final
    : public AudioModule<Mp3Decoder, IAudioModule, IModuleProperties, ICallbackSource, IFileTypes> {
 public:
  static constexpr Face kFaces[] = {
      Face::Of<IAudioModule>(IID_AudioModule),           Face::Of<IAudioModule>(IID_VellaphonMP3),
      Face::Of<IModuleProperties>(IID_ModuleProperties), Face::Of<ICallbackSource>(IID_CallbackSource),
      Face::Of<IFileTypes>(IID_FileTypes),
  };

  Mp3Decoder();
  ~Mp3Decoder();

  // IAudioModule
  int StateChange(int32_t state) override;
  int Scan(int32_t mode) override;
  int Seek(double time, int32_t mode, bool flush) override;

  // IModuleProperties
  int GetString(const unsigned short* name, TString<unsigned short>* out) override;
  int GetInt(const unsigned short* name, int32_t* out) override;
  int GetDouble(const unsigned short* name, double* out) override;
  int EnumProperties(PropertyList* list) override;

  // ICallbackSource
  int RegisterCallback(ICallbackSink* sink, intptr_t context) override;
  int UnregisterCallback(ICallbackSink* sink, intptr_t context) override;

  // IFileTypes
  int GetFileTypes(FileTypeList* list) override;
  int GetMimeTypes(FileTypeList* list) override;

 protected:
  int InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override;
  int InputConnect(IAudioOutputPin* upstream) override;
  int OutputGetPacket(AudioPacket** holder) override;
  int OutputGetFormats(AudioFormatList* list) override;
  int OutputSetFormat(AudioFormat* format) override;
  int OutputConnect(IAudioInputPin* downstream) override;

 private:
  void OpenStream(IAudioOutputPin* upstream);
  void CloseStream();
  // Decodes the frame the stream has just read: into a new packet for the
  // holder, or (holder null) without output. See Mp3Decoder.cpp. *fatal
  // (with a holder) tells an error that ends GetPacket from a frame skipped.
  int DecodeFrame(AudioPacket** holder, bool* fatal);
  void Notify();
  int NoMoreHeaders() const { return m_noMoreHeaders; }
  bool Playing() const { return m_core.state != kStateStopped; }

  IAudioOutputPin* m_upstream = nullptr;
  IAudioInputPin* m_downstream = nullptr;
  int m_mode = 0;  // 0 none chosen, 1 16-bit, 2 float
  AudioFormat* m_format = nullptr;  // counted
  std::unique_ptr<PacketByteSource> m_source;
  std::unique_ptr<MpegStream> m_stream;
  std::unique_ptr<MpegDecoder> m_decoder;
  int m_layer = -1;
  int m_lastLayer = -1;  // the layer last probed or decoded, for "format" in state 1
  double m_nextTime = 0;
  bool m_seekPending = false;
  bool m_hasSought = false;
  bool m_vbrAnnounced = false;
  uint32_t m_sent = 0;
  bool m_xingFound = false;
  bool m_cachedVbr = false;
  uint32_t m_cachedTotal = 0;
  uint32_t m_frames = 0;
  CallbackList m_callbacks;
  int m_noMoreHeaders = -1;
};
