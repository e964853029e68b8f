// genericout_testsource.so: a stream reader that makes PCM itself, for the
// generic output's end-to-end tests. "pcmsource://<seconds>" plays the signal
// of PcmSignal.h for that many seconds, in packets of 0.1 s, stream id 1,
// instance id 1; the last packet carries kPacketLast.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/system/genericout/tests/PcmSignal.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/Export.h"
#include "framework/foundation/QorClient.h"

namespace {

using namespace pcmsignal;

// Synthesises a test signal as a component that the module system can create, with no file or
// device behind it. Open turns the number in the URL into a byte total, and each packet request
// then fills one packet from the current byte offset and moves the offset on. Seek only moves that
// offset and leaves a mark for the next packet. Before Open the total is zero, so a request that
// gets past the allocator check reports no more packets.
const ModuleInfo kInfo = {u"pcmsource", u"PCM test source", u"Copyright (c) Team Zimbrel", 1.0};

class PcmSource final : public AudioModule<PcmSource, IStreamReader> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IAudioModule>(IID_AudioModule), Face::Of<IStreamReader>(IID_StreamReader)};

  PcmSource() : AudioModule(kInfo, kHasOutput | kMakesPackets) {}

  // A foreign URL is not an error: it returns 0 with both scores at zero.
  int CanRead(const unsigned short* url, uint32_t* s1, uint32_t* s2) override {
    TString<char> a;
    a.AssignW(url);
    const bool ours = std::strncmp(a.Chars(), "pcmsource://", 12) == 0;
    *s1 = ours ? 100 : 0;
    *s2 = ours ? 100 : 0;
    return 0;
  }
  int GetScanCost(const unsigned short*) override { return 0; }
  int Open(const unsigned short* url) override {
    TString<char> a;
    a.AssignW(url);
    // Skips the 12 characters of the prefix unchecked, so the URL must be one CanRead accepted.
    // Rounds to whole packets: "0.25" gives 2.5 + 0.5 = 3 packets.
    m_totalBytes = uint64_t(std::atof(a.Chars() + 12) * 10 + 0.5) * kPacketBytes;
    m_next = 0;
    return 0;
  }
  int Close() override { return 0; }
  int GetLength(int64_t* length, int64_t* length2) override {
    *length = *length2 = int64_t(m_totalBytes);
    return 0;
  }
  int ReadAt(int64_t, void*, uint32_t, uint32_t* read) override {
    *read = 0;
    return 0;
  }
  bool IsSeekable() override { return true; }
  int GetPosition(int64_t* position) override {
    *position = int64_t(m_next.load());
    return 0;
  }
  int SeekTo(int64_t) override { return 0; }
  int Seek(double time, int32_t, bool) override {
    uint64_t packet = uint64_t(time * 10 + 0.5);
    // The offset stays a multiple of kPacketBytes: a seek to 1.26 gives 13.1, cut to packet 13,
    // which starts at 1.3 s.
    m_next = packet * kPacketBytes;
    m_afterSeek = true;
    return 0;
  }

 protected:
  int OutputGetFormats(AudioFormatList* list) override {
    AudioFormat* f = AudioFormat::CreatePcm(kRate, kChannels, kBits);
    return f && list->Append(f) ? 0 : kErrOutOfMemory;
  }
  int OutputSetFormat(AudioFormat*) override { return 0; }
  int OutputConnect(IAudioInputPin*) override { return 0; }
  int OutputGetPacket(AudioPacket** holder) override {
    if (!m_core.allocator) return kErrOutOfResources;
    const uint64_t at = m_next.load();
    if (at >= m_totalBytes) return MediaSystemError(kMsNoMorePackets);
    // A failed allocation returns before the offset or the seek mark changes, so the next request
    // produces the same packet.
    int rc = m_core.allocator->Allocate(holder, kPacketBytes);
    if (rc < 0) return rc;
    AudioPacket* p = *holder;
    for (uint32_t i = 0; i < kPacketBytes; ++i) p->data[i] = ByteAt(at + i);
    // The exchange clears the mark as it reads it, so one seek flags one packet.
    p->flags = (at == 0 ? kPacketFirst : 0) | (m_afterSeek.exchange(false) ? kPacketAfterSeek : 0) |
               (at + kPacketBytes >= m_totalBytes ? kPacketLast : 0);
    p->streamId = 1;
    p->instanceId = 1;
    p->start = double(at) / kBytesPerSecond;
    p->length = double(kPacketBytes) / kBytesPerSecond;
    AudioFormatList formats;
    OutputGetFormats(&formats);
    StoreFormat(&p->format, formats[0]);
    formats[0]->Release();
    m_next = at + kPacketBytes;
    return 0;
  }

 private:
  uint64_t m_totalBytes = 0;
  // Byte offset of the next packet, not a time.
  std::atomic<uint64_t> m_next{0};
  std::atomic<bool> m_afterSeek{false};
};

IAudioModule* Make() { return new (std::nothrow) PcmSource(); }

const ModuleClass kSource = {&Make, kModuleIsReader, nullptr, nullptr};

const ComponentClass kClasses[] = {ModuleClassRow(CLSID_PcmSource, "PCM test source", &CATID_StreamReaders, kSource)};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
