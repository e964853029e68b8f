// MemoryStreamReader: a stream reader over bytes in memory, for the tests of
// tag filters and decoders. Its output pin hands the bytes out as byte-stream
// packets of `packetBytes` (kPacketBytes unless a test sets another size; the
// last one shorter, or empty when the length is a multiple, and flagged
// last), from the position SeekTo set; its IStreamReader face
// answers GetLength, ReadAt, GetPosition and SeekTo over the same bytes. It
// counts every packet asked for and handed out and every read, so a test sees
// what a filter pulled.
// Two knobs make a failing stream: `seekable` (what IsSeekable answers; false
// also refuses SeekTo) and `failAfter` (every packet after that many answers
// kErrReadFailed, as a reader whose medium went away).
//
// Made with the framework bound (its packets come from the audio system's
// pool): testsupport::MemoryStreamReader::Make(bytes).
//
// Threading: the module lock guards the position; any thread may call.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "audio/system/modulebase/AudioModuleBase.h"

namespace testsupport {

class MemoryStreamReader final : public AudioModule<MemoryStreamReader, IStreamReader> {
 public:
  static constexpr Face kFaces[] = {
      Face::Of<IAudioModule>(IID_AudioModule),
      Face::Of<IStreamReader>(IID_StreamReader),
  };
  static constexpr uint32_t kPacketBytes = 1024;

  // Counted once for the caller.
  static MemoryStreamReader* Make(std::string bytes) {
    MemoryStreamReader* reader = new MemoryStreamReader(std::move(bytes));
    reader->AddRef();
    return reader;
  }
  static MemoryStreamReader* Make(const std::vector<uint8_t>& bytes) {
    return Make(std::string(bytes.begin(), bytes.end()));
  }
  // One of 32 packet sizes (choice % 32), from a byte at a time past the
  // largest frame and page, for fuzz targets that pick one from their input.
  static uint32_t PacketSizeOf(uint8_t choice) {
    static constexpr uint32_t kSizes[32] = {1,   2,    3,    4,    5,    7,    11,   16,    31,    64,    100,
                                            127, 200,  255,  256,  417,  512,  777,  1000,  1023,  1024,  1025,
                                            1441, 1729, 2048, 4096, 4097, 5000, 8192, 10000, 28657, 65536};
    return kSizes[choice % 32];
  }

  // Whether the stream tells its length (a live stream does not).
  bool knowsLength = true;
  std::atomic<bool> seekable{true};
  std::atomic<int> failAfter{-1};  // once packetsHandedOut reaches it, every packet fails; -1: never
  uint32_t packetBytes = kPacketBytes;  // at least 1; set before the first packet
  int packetsPulled = 0;
  int packetsHandedOut = 0;
  int readsAt = 0;

  int CanRead(const unsigned short*, uint32_t* s1, uint32_t* s2) override {
    *s1 = *s2 = 0;
    return kOk;
  }
  int GetScanCost(const unsigned short*) override { return 0; }
  int Open(const unsigned short*) override { return kOk; }
  int Close() override { return kOk; }
  int GetLength(int64_t* length, int64_t* length2) override {
    if (!knowsLength) {
      *length = *length2 = -1;
      return kOk;
    }
    *length = *length2 = int64_t(m_bytes.size());
    return kOk;
  }
  int ReadAt(int64_t offset, void* buffer, uint32_t length, uint32_t* read) override {
    LockGuard guard(m_core.lock);
    ++readsAt;
    *read = 0;
    if (offset < 0) return kErrInvalidParameter;
    if (uint64_t(offset) >= m_bytes.size()) return kOk;
    const uint32_t n = uint32_t(std::min<uint64_t>(length, m_bytes.size() - uint64_t(offset)));
    std::memcpy(buffer, m_bytes.data() + offset, n);
    *read = n;
    return kOk;
  }
  bool IsSeekable() override { return seekable; }
  int GetPosition(int64_t* position) override {
    LockGuard guard(m_core.lock);
    *position = m_position;
    return kOk;
  }
  int SeekTo(int64_t position) override {
    LockGuard guard(m_core.lock);
    if (position < 0) return kErrInvalidParameter;
    if (!seekable) return kErrUnimplemented;
    m_position = std::min<int64_t>(position, int64_t(m_bytes.size()));
    m_lastSent = false;
    return kOk;
  }
  int64_t Position() {
    LockGuard guard(m_core.lock);
    return m_position;
  }

 protected:
  int OutputGetPacket(AudioPacket** holder) override {
    LockGuard guard(m_core.lock);
    ++packetsPulled;
    if (failAfter >= 0 && packetsHandedOut >= failAfter) return kErrReadFailed;
    if (m_lastSent) return MediaSystemError(kMsNoMorePackets);
    const uint64_t left = m_bytes.size() - uint64_t(m_position);
    const uint32_t size = packetBytes ? packetBytes : 1;
    const uint32_t n = uint32_t(std::min<uint64_t>(left, size));
    AudioPacket* packet = nullptr;
    int rc = m_core.allocator ? m_core.allocator->Allocate(&packet, n) : kErrOutOfMemory;
    if (rc < 0 || !packet) return rc < 0 ? rc : kErrOutOfMemory;
    if (n) std::memcpy(packet->data, m_bytes.data() + m_position, n);
    packet->start = double(m_position);
    packet->length = double(n);
    packet->flags = n < size ? kPacketLast : 0;
    m_lastSent = n < size;
    m_position += n;
    ++packetsHandedOut;
    StoreFormat(&packet->format, m_format);
    AudioPacket* old = *holder;
    *holder = packet;
    if (old) old->Release();
    return kOk;
  }
  int OutputGetFormats(AudioFormatList* list) override {
    if (!m_format || !list->Append(m_format)) return kErrOutOfMemory;
    m_format->AddRef();
    return kOk;
  }
  int OutputSetFormat(AudioFormat*) override { return kOk; }
  int OutputConnect(IAudioInputPin*) override { return kOk; }

 private:
  static constexpr ModuleInfo kInfo = {u"MemoryStreamReader", u"Bytes in memory", u"", 1.0};
  explicit MemoryStreamReader(std::string bytes)
      : AudioModule(kInfo, kHasOutput | kMakesPackets), m_bytes(std::move(bytes)) {
    m_format = AudioFormat::CreateByteStream();
  }
  friend class QorObject<MemoryStreamReader, IStreamReader>;
  ~MemoryStreamReader() {
    if (m_format) m_format->Release();
  }

  std::string m_bytes;
  int64_t m_position = 0;
  bool m_lastSent = false;
  AudioFormat* m_format = nullptr;
};

}  // namespace testsupport
