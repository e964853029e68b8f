// A stream reader over a file for the decoder module's tests, served by the
// test library mp3_testreader.so: Open reads the whole file; GetPacket hands
// out byte-stream packets of 4000 bytes (flag 2 on the one that reaches the
// end); IStreamReader gives position, length, ReadAt and SeekTo. The second
// class answers length -1 (unknown) and is otherwise the same.
// Used by one test thread at a time.
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "audio/sources/mp3/tests/Mp3TestReader.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/Export.h"
#include "framework/foundation/QorClient.h"

namespace {

// Serves a file from memory in two ways that share one byte vector. Open fills the vector and
// rewinds; after that OutputGetPacket walks it from the current position, while ReadAt copies from
// a given offset and leaves that position alone. SeekTo moves the position the next packet starts
// from. The two registered classes are one C++ type, told apart by a constructor flag that only
// GetLength consults.
const ModuleInfo kInfo = {u"mp3testreader", u"test file reader", u"", 1.0};

class FileReader final : public AudioModule<FileReader, IStreamReader> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IAudioModule>(IID_AudioModule), Face::Of<IStreamReader>(IID_StreamReader)};

  explicit FileReader(bool lengthKnown) : AudioModule(kInfo, kHasOutput | kMakesPackets), m_lengthKnown(lengthKnown) {}
  int CanRead(const unsigned short*, uint32_t* s1, uint32_t* s2) override {
    *s1 = *s2 = 100;
    return 0;
  }
  int GetScanCost(const unsigned short*) override { return 0; }
  int Open(const unsigned short* url) override {
    TString<char> path;
    path.AssignW(url);
    // An ifstream must not be built from a null pointer, hence the fallback. A failed open returns
    // before any member changes, so bytes loaded earlier stay in place.
    std::ifstream in(path.Data() ? path.Data() : "", std::ios::binary);
    if (!in) return kErrNotFound;
    m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    m_position = 0;
    m_ended = false;
    return 0;
  }
  int Close() override { return 0; }
  int GetLength(int64_t* length, int64_t* second) override {
    *length = m_lengthKnown ? int64_t(m_bytes.size()) : -1;
    if (second) *second = 0;
    return 0;
  }
  int ReadAt(int64_t offset, void* buffer, uint32_t length, uint32_t* read) override {
    uint64_t size = m_bytes.size();
    // Negative offsets and offsets past the end both clamp to the size, so the subtraction below
    // cannot wrap and such a read succeeds with 0 bytes. With 10 bytes, offset 8 and length 4 give
    // 2.
    uint64_t from = offset < 0 ? size : uint64_t(offset) > size ? size : uint64_t(offset);
    uint64_t n = size - from < length ? size - from : length;
    if (n) std::copy(m_bytes.begin() + long(from), m_bytes.begin() + long(from + n), static_cast<uint8_t*>(buffer));
    *read = uint32_t(n);
    return 0;
  }
  bool IsSeekable() override { return true; }
  int GetPosition(int64_t* position) override {
    *position = m_position;
    return 0;
  }
  int SeekTo(int64_t position) override {
    // The size itself is a legal target.
    if (position < 0 || position > int64_t(m_bytes.size())) return kErrOutOfRange;
    m_position = position;
    return 0;
  }

 protected:
  int OutputGetFormats(AudioFormatList* list) override {
    AudioFormat* f = AudioFormat::CreateByteStream();
    return f && list->Append(f) ? kOk : kErrOutOfMemory;
  }
  int OutputSetFormat(AudioFormat*) override { return 0; }
  int OutputConnect(IAudioInputPin*) override { return 0; }
  int OutputGetPacket(AudioPacket** holder) override {
    int64_t size = int64_t(m_bytes.size());
    // Both conditions matter: an empty file, or a seek to the end before the last packet went out,
    // still yields one empty packet flagged last; the call after it fails. 10000 bytes give 4000,
    // 4000 and 2000, then the error.
    if (m_position >= size && m_ended) return kErrUnknown;
    int64_t n = size - m_position < 4000 ? size - m_position : 4000;
    AudioPacket* packet = nullptr;
    // Failing here leaves position and holder untouched, so a repeated call tries the same bytes.
    if (m_core.allocator->Allocate(&packet, uint32_t(n)) < 0) return kErrOutOfMemory;
    std::copy(m_bytes.begin() + long(m_position), m_bytes.begin() + long(m_position + n), packet->data);
    // Start and length count bytes, not seconds; start is taken before the position advances.
    packet->start = double(m_position);
    packet->length = double(n);
    m_position += n;
    // Recomputed for each packet, so reading resumes normally after a seek back from the end.
    m_ended = m_position >= size;
    packet->flags = m_ended ? kPacketLast : 0;
    packet->streamId = 7;
    packet->instanceId = 9;
    // The holder must come in null or owning a packet, which is released once replaced.
    AudioPacket* old = *holder;
    *holder = packet;
    if (old) old->Release();
    return 0;
  }

 private:
  std::vector<uint8_t> m_bytes;
  int64_t m_position = 0;
  bool m_ended = false;
  bool m_lengthKnown;
};

IAudioModule* MakeReader() { return new (std::nothrow) FileReader(true); }
IAudioModule* MakeUnknownLengthReader() { return new (std::nothrow) FileReader(false); }

const ModuleClass kReader = {&MakeReader, kModuleIsReader, nullptr, nullptr};
const ModuleClass kUnknownLengthReader = {&MakeUnknownLengthReader, kModuleIsReader, nullptr, nullptr};

const ComponentClass kClasses[] = {
    ModuleClassRow(CLSID_Mp3TestReader, "mp3 test reader", &CATID_StreamReaders, kReader),
    ModuleClassRow(CLSID_Mp3TestReaderUnknownLength, "mp3 test reader of unknown length", &CATID_StreamReaders,
                   kUnknownLengthReader),
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
