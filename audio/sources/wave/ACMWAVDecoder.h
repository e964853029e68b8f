// ACMWAVDecoder: the audio-chain decoder for RIFF wave files (the one class
// of zb2_audio_wave.so). It walks the file's chunks with the platform's RIFF
// walker through an I/O procedure over its upstream pin (WaveIoProc), and
// converts the stored samples to PCM with the platform's wave converter: one
// conversion per packet, at most 1024 bytes of PCM (a whole compressed block
// where one block makes more).
//
// Threading: the chain's threads call StateChange, Seek and the properties,
// the playback thread GetPacket; all of them, and the walker and converter
// they drive, run under the module lock (m_core.lock). CanHandle and Connect
// take it too, though the chain calls them only while it builds.
//
// Ownership: the pins and the chain are not counted. The walker, converter and
// buffers live from leaving state 1 to returning to it; a probe leaves nothing
// open. Packets come from the audio system's pool, counted for the holder.
#pragma once

#include <memory>
#include <vector>

#include "audio/sources/wave/IACMWAVDecoder.h"
#include "audio/sources/wave/WaveHeader.h"
#include "audio/sources/wave/WaveIoProc.h"
#include "audio/system/modulebase/AudioModuleBase.h"

class ACMWAVDecoder final : public DecoderModule<ACMWAVDecoder, TableProperties<ACMWAVDecoder>, IFileTypes> {
 public:
  static constexpr DecoderOffer kOffer = DecoderOffer::kCurrentFormat;
  static constexpr Face kFaces[] = {
      Face::Of<IAudioModule>(IID_AudioModule),
      Face::Of<IAudioModule>(IID_ACMWAVDecoder),
      Face::Of<IModuleProperties>(IID_ModuleProperties),
      Face::Of<IFileTypes>(IID_FileTypes),
  };
  static const PropertyTable<ACMWAVDecoder> kProperties;

  ACMWAVDecoder();
  ~ACMWAVDecoder();

  // IAudioModule
  int StateChange(int32_t state) override;
  int Scan(int32_t) override { return kOk; }
  int Seek(double time, int32_t mode, bool flush) override;

  // IFileTypes
  int GetFileTypes(FileTypeList* list) override;
  int GetMimeTypes(FileTypeList* list) override;

  // The playing rows check the state in their getters ("channelformat" has
  // no value in any state), so the table's own check is off.
  int PlaybackPropertyError() const { return kOk; }

 protected:
  int OutputGetPacket(AudioPacket** holder) override;

 private:
  friend DecoderModule;
  enum class OpenMode { kScan, kPlayback };
  // Bits of m_sent: the first and the last packet of the open went out.
  enum SentPackets : uint32_t { kSentFirst = 1, kSentLast = 2 };
  // The data size before the data chunk of an open has been found.
  static constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

  // The probe of CanHandle (DecoderModule), under the module lock: a
  // scan-mode open.
  int Probe(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2);
  // Opening, in its steps; each failure leaves nothing open.
  bool OpenWave(OpenMode mode);
  bool OpenHeader();
  bool MakeOutputFormat();
  bool OpenConverter();
  void CloseWave();
  // The steps of GetPacket.
  int Refill(uint32_t* flags);
  int HandOut(AudioPacket** holder, uint32_t made, uint32_t flags);
  int SeekToByte(uint64_t position);

  int InstantBitrate(PropertyValue& value);
  int AverageBitrate(PropertyValue& value);
  int IsVbr(PropertyValue& value);
  int TotalTime(PropertyValue& value);
  int TotalTimeIsEstimate(PropertyValue& value);
  int DecodeTime(PropertyValue& value);

  static const PropertyRow<ACMWAVDecoder> kRows[];

  IAudioOutputPin* m_probe = nullptr;  // under test in CanHandle

  WaveIoProc m_io;
  std::unique_ptr<platform::RiffFile> m_riff;  // open from OpenWave to CloseWave
  WaveHeader m_header;
  uint32_t m_dataSize = kUnknownSize;
  platform::WaveFormat m_outputWave;
  double m_totalTime = 0.0;

  std::unique_ptr<platform::WaveConverter> m_converter;
  std::vector<uint8_t> m_sourceBuffer;
  std::vector<uint8_t> m_outputBuffer;
  uint32_t m_held = 0;      // source bytes not yet converted, at the buffer's start
  uint32_t m_lastUsed = 0;  // source bytes the last conversion took
  uint64_t m_outputBytes = 0;
  // The last conversion that made output: the source bytes it took and the
  // PCM bytes it made (0 and 0 after an open).
  uint32_t m_ratioUsed = 0;
  uint32_t m_ratioMade = 0;
  uint32_t m_sent = 0;  // SentPackets
  bool m_afterSeek = false;

  int m_notAWave = kErrUnknown;  // the "WaveDecoder" code once registered
};

// A new decoder with count 0; null when memory ran out.
IAudioModule* CreateACMWAVDecoder();
