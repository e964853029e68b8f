// PcmSource: the PCM reader of the audio tests, which makes its stream
// itself: packets of a fixed size in one format, their bytes one constant or
// the signal of PcmSignal.h (the byte at each offset of the stream). The first
// packet carries kPacketFirst, the first after a seek kPacketAfterSeek, the
// last kPacketLast; start and length are the packet's stream time.
//
//   new PcmSource({kCd, 4000, 0x11}, 3)          // three packets of 0x11, any url
//   new PcmSource(kSignal, "pcmsource://")      // "pcmsource://<seconds>" of the signal
//
// A stall holds the read of one packet until the test releases it (a reader
// that waits for its source).
//
// Threading: the playback thread pulls; the player thread opens and seeks
// (the position is atomic); the stall gate locks itself.
//
// Ownership: counted (AudioModule); starts at count 0.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/system/modulebase/AudioModuleBase.h"
#include "testsupport/audio/PcmSignal.h"
#include "testsupport/audio/StubReader.h"

namespace testsupport {

// What a PcmSource plays.
struct PcmStream {
  // The fill of a stream of the test signal rather than of one byte.
  static constexpr int kSignal = -1;

  AudioFormatFields format;
  uint32_t packetBytes;
  int fill = kSignal;  // a byte value 0..255, or kSignal
  uint32_t streamId = 1;
  uint32_t instanceId = 1;
};

class PcmSource final : public AudioModule<PcmSource, StubReader> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IAudioModule>(IID_AudioModule), Face::Of<IStreamReader>(IID_StreamReader)};

  // Plays `packets` packets of the stream, whatever the url.
  PcmSource(const PcmStream& stream, int packets) : PcmSource(stream) { m_totalBytes = Bytes(packets); }
  // Reads only the urls "<scheme><seconds>", and plays that many seconds of
  // the stream (in whole packets, rounded).
  PcmSource(const PcmStream& stream, const char* scheme) : PcmSource(stream) { m_scheme = scheme; }

  int CanRead(const unsigned short* url, uint32_t* s1, uint32_t* s2) override {
    double seconds = 0.0;
    *s1 = *s2 = !m_scheme || ReadSeconds(url, &seconds) ? 100 : 0;
    return kOk;
  }
  int Open(const unsigned short* url) override {
    double seconds = 0.0;
    if (m_scheme) m_totalBytes = Bytes(ReadSeconds(url, &seconds) ? int(seconds * PacketsPerSecond() + 0.5) : 0);
    m_next = 0;
    return kOk;
  }
  int GetLength(int64_t* length, int64_t* length2) override {
    *length = *length2 = int64_t(m_totalBytes);
    return kOk;
  }
  int GetPosition(int64_t* position) override {
    *position = int64_t(m_next.load());
    return kOk;
  }
  // The next packet is the one that starts nearest the time.
  int Seek(double time, int32_t, bool) override {
    m_next = Bytes(int(time * PacketsPerSecond() + 0.5));
    m_afterSeek = true;
    return kOk;
  }

  // The read of packet `index` (from 0) waits until ReleaseStall.
  void StallAt(int index) { m_stallAt = Bytes(index); }
  void WaitUntilStalled() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_stalled; });
  }
  void ReleaseStall() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_released = true;
    m_changed.notify_all();
  }

 protected:
  int OutputGetFormats(AudioFormatList* list) override {
    AudioFormat* f = AudioFormat::Create(m_stream.format);
    return f && list->Append(f) ? kOk : kErrOutOfMemory;
  }
  int OutputSetFormat(AudioFormat*) override { return kOk; }
  int OutputConnect(IAudioInputPin*) override { return kOk; }
  int OutputGetPacket(AudioPacket** holder) override {
    const uint64_t at = m_next.load();
    if (at == m_stallAt) Stall();
    if (at >= m_totalBytes) return MediaSystemError(kMsNoMorePackets);
    if (!m_core.allocator) return kErrOutOfResources;
    const uint32_t size = m_stream.packetBytes;
    int rc = m_core.allocator->Allocate(holder, size);
    if (rc < 0) return rc;
    AudioPacket* p = *holder;
    Fill(p->data, size, at);
    p->flags = (at == 0 ? kPacketFirst : 0) | (m_afterSeek.exchange(false) ? kPacketAfterSeek : 0) |
               (at + size >= m_totalBytes ? kPacketLast : 0);
    p->streamId = m_stream.streamId;
    p->instanceId = m_stream.instanceId;
    p->start = double(at) / BytesPerSecond();
    p->length = double(size) / BytesPerSecond();
    AudioFormat* f = AudioFormat::Create(m_stream.format);
    StoreFormat(&p->format, f);
    f->Release();
    m_next = at + size;
    return kOk;
  }

 private:
  static constexpr uint64_t kNoStall = ~uint64_t(0);

  static constexpr ModuleInfo kInfo = {u"pcmsource", u"PCM test source", u"Copyright (c) Team Zimbrel", 1.0};

  explicit PcmSource(const PcmStream& stream) : AudioModule(kInfo, kHasOutput | kMakesPackets), m_stream(stream) {}

  double BytesPerSecond() const {
    const AudioFormatFields& f = m_stream.format;
    return double(f.sampleRate) * f.channels * (f.bitsPerSample / 8);
  }
  double PacketsPerSecond() const { return BytesPerSecond() / m_stream.packetBytes; }
  uint64_t Bytes(int packets) const { return uint64_t(packets) * m_stream.packetBytes; }
  // The seconds that follow the scheme in url; false when url is not of the scheme.
  bool ReadSeconds(const unsigned short* url, double* seconds) const {
    TString<char> text;
    text.AssignW(url);
    const size_t n = std::strlen(m_scheme);
    if (!text.Chars() || std::strncmp(text.Chars(), m_scheme, n) != 0) return false;
    *seconds = std::atof(text.Chars() + n);
    return true;
  }
  void Fill(uint8_t* data, uint32_t size, uint64_t offset) const {
    if (m_stream.fill != PcmStream::kSignal) {
      std::memset(data, m_stream.fill, size);
      return;
    }
    for (uint32_t i = 0; i < size; ++i) data[i] = pcmsignal::ByteAt(offset + i);
  }
  void Stall() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_stalled = true;
    m_changed.notify_all();
    m_changed.wait(guard, [&] { return m_released; });
  }

  const PcmStream m_stream;
  const char* m_scheme = nullptr;  // null: every url
  uint64_t m_totalBytes = 0;
  std::atomic<uint64_t> m_next{0};
  std::atomic<bool> m_afterSeek{false};
  uint64_t m_stallAt = kNoStall;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_stalled = false;
  bool m_released = false;
};

}  // namespace testsupport
