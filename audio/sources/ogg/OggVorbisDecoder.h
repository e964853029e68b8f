// OggVorbisDecoder: the audio-chain decoder for Ogg Vorbis streams (the one
// class of zb2_audio_ogg.so). libvorbis decodes through vorbisfile, whose
// read, seek, close and tell callbacks this module answers over its upstream
// pin; the Vorbis comments of the current link are its string properties.
// Chained streams change the output format at each link, announced with
// event 5; a packet never holds bytes of two links.
//
// Threading: the playback thread calls GetPacket, the chain's threads
// StateChange, Seek and the properties. Locks, in this order: the module lock
// (m_core.lock: state, pins, packets, properties), then the decoder lock
// (every vorbisfile call, and so every callback, which runs inside one). The
// callback list locks itself; event 5 is sent under the module lock.
//
// Ownership: the pins and the chain are not counted; the upstream packet the
// read callback consumes is. The vorbisfile state is open from leaving state
// 1 to returning to it (or the module's end). Packets come from the audio
// system's pool, counted for the holder.
#pragma once

// vorbisfile's own stdio callbacks are not used here.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <vector>

#include "audio/sources/ogg/IOggVorbisDecoder.h"
#include "audio/system/modulebase/AudioModuleBase.h"

class OggVorbisDecoder final
    : public DecoderModule<OggVorbisDecoder, TableSettings<OggVorbisDecoder>, ICallbackSource, IFileTypes> {
 public:
  static constexpr DecoderOffer kOffer = DecoderOffer::kInteger16;
  static constexpr Face kFaces[] = {
      Face::Of<IAudioModule>(IID_AudioModule),         Face::Of<IAudioModule>(IID_OggVorbisDecoder),
      Face::Of<IModuleSettings>(IID_ModuleProperties), Face::Of<IModuleSettings>(IID_ModuleSettings),
      Face::Of<ICallbackSource>(IID_CallbackSource),   Face::Of<IFileTypes>(IID_FileTypes),
  };
  static const PropertyTable<OggVorbisDecoder> kProperties;

  OggVorbisDecoder();
  ~OggVorbisDecoder();

  // IAudioModule
  int StateChange(int32_t state) override;
  int Scan(int32_t) override { return kOk; }
  int Seek(double time, int32_t mode, bool flush) override;

  // IModuleSettings: any name the table does not know is a comment name.
  int GetString(const unsigned short* name, TString<unsigned short>* out) override;

  // ICallbackSource
  int RegisterCallback(ICallbackSink* sink, intptr_t context) override;
  int UnregisterCallback(ICallbackSink* sink, intptr_t context) override;

  // IFileTypes
  int GetFileTypes(FileTypeList* list) override;
  int GetMimeTypes(FileTypeList* list) override;

  // The rows check the state in their getters (the comment rows answer
  // kErrNotFound while stopped, the others the state error).
  int PlaybackPropertyError() const { return kOk; }

 protected:
  int OutputGetPacket(AudioPacket** holder) override;

 private:
  friend DecoderModule;
  enum SentPackets : uint32_t { kSentFirst = 1, kSentLast = 2 };
  static constexpr int kNoLink = -1;

  // vorbisfile's callbacks; the data source is the module.
  static size_t ReadCallback(void* buffer, size_t size, size_t count, void* self);
  static int SeekCallback(void* self, ogg_int64_t offset, int whence);
  static int CloseCallback(void*) { return 0; }
  static long TellCallback(void* self);
  size_t ReadUpstream(uint8_t* buffer, size_t wanted);
  // The probe of CanHandle (DecoderModule), under the module lock.
  int Probe(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2);
  IStreamReader* Reader();
  IAudioOutputPin* Pin() const { return m_probe ? m_probe : m_upstream; }
  void ReleasePacket();

  // Under the decoder lock: true when vorbisfile opened the stream.
  bool OpenVorbis();
  void CloseVorbis();
  // The steps of GetPacket.
  int Fill(uint8_t* out, uint32_t capacity, bool* ended);
  int ReadStep(uint8_t* out, uint32_t room, int* link);
  void FollowLink();
  uint32_t FrameBytes() const;

  int Comment(const unsigned short* name, TString<unsigned short>* out);
  int InstantBitrate(PropertyValue& value);
  int AverageBitrate(PropertyValue& value);
  int IsVbr(PropertyValue& value);
  int TotalTime(PropertyValue& value);
  int DecodeTime(PropertyValue& value);
  int ErrorCode(int index) const { return m_errorBase < 0 ? m_errorBase - index : kErrUnknown; }

  static const PropertyRow<OggVorbisDecoder> kRows[];

  IAudioOutputPin* m_probe = nullptr;

  CriticalSection m_decoderLock;
  OggVorbis_File m_vorbis;
  bool m_open = false;
  int m_link = 0;                   // the link of the last bytes read
  int m_lastLink = kNoLink;         // the link the current format was made for
  vorbis_info* m_info = nullptr;    // of the current link, vorbisfile's

  // The read callback's packet (counted), where it stands, and the ids of the
  // last packet it took.
  AudioPacket* m_packet = nullptr;
  uint32_t m_offset = 0;
  uint32_t m_streamId = 0;
  uint32_t m_instanceId = 0;

  // Bytes decoded of a link after the one the packet being filled held: they
  // open the next packet.
  std::vector<uint8_t> m_carry;
  int m_carryLink = kNoLink;

  uint32_t m_sent = 0;  // SentPackets
  bool m_afterSeek = false;
  bool m_upstreamFailed = false;  // the last upstream read failed, which is not the end of the stream
  CallbackList m_callbacks;
  int m_errorBase = 0;  // the code of the set's position 0 once registered
};

// A new decoder with count 0; null when memory ran out.
IAudioModule* CreateOggVorbisDecoder();
