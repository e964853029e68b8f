// AudioFormat and AudioPacket: the two counted records that travel along an
// audio chain, the pool that hands packets out (IPacketAllocator), and the
// packet holder rule.
//
// Threading: a packet is made on the thread that pulls (the playback thread of
// an endpoint, or the thread that drives a chain) and then handed to listeners
// and taps that may run on other threads (the chain's event thread, a visual
// tap), so the counts of packets and of formats change atomically. The pool's
// free list is guarded by the pool's own lock; Allocate, AllocateLike and the
// return of a packet whose count fell to 0 may run on any thread.
//
// Ownership: a holder (the address of a packet pointer) owns one reference on
// the packet it holds. Every operation that hands out a packet stores it into
// the caller's holder, counted for the holder, and releases what the holder
// held before. A packet counts the format it points to. Formats and packets
// have no QueryInterface: slot 0 is AddRef, slot 1 Release.
//
// Layout: the fields below keep the order and meaning of the system's 32-bit
// packet header (72 bytes there). Here the table pointer, the data pointer,
// the format pointer and the owner pool are pointer-sized, so the header is
// sizeof(AudioPacket) bytes; the data still follows the header in the same
// allocation.
#pragma once

#include <cstdint>
#include <new>

#include "framework/foundation/Guid.h"
#include "framework/foundation/RefCount.h"
#include "framework/IQorObject.h"

// {4A6092D5-E508-467B-9537-3E067C7C30DA} decoded PCM audio
inline constexpr Guid FORMAT_PcmAudio = {0x4A6092D5, 0xE508, 0x467B, {0x95, 0x37, 0x3E, 0x06, 0x7C, 0x7C, 0x30, 0xDA}};
// {913BD758-24D2-4AAA-8940-A150BBA05ADC} undecoded bytes
inline constexpr Guid FORMAT_ByteStream = {0x913BD758, 0x24D2, 0x4AAA, {0x89, 0x40, 0xA1, 0x50, 0xBB, 0xA0, 0x5A, 0xDC}};

// The plain fields of a format: what a module embeds to remember the format it
// accepted. Two formats differ when any field but the type differs; for a
// byte stream only the type means anything.
struct AudioFormatFields {
  Guid type;
  int32_t sampleRate;     // Hz
  int32_t channels;
  int32_t bitsPerSample;
  uint8_t isFloat;
  uint8_t isSigned;

  bool SameAs(const AudioFormatFields& o) const {
    return sampleRate == o.sampleRate && channels == o.channels && bitsPerSample == o.bitsPerSample &&
           isFloat == o.isFloat && isSigned == o.isSigned;
  }
  bool IsPcm() const { return type == FORMAT_PcmAudio; }
};

// How PCM samples are coded: signed or unsigned integers, or floats (always signed).
enum class SampleCoding : uint8_t { kSigned, kUnsigned, kFloat };

// A counted format: the fields, then the count; it deletes itself at 0.
class AudioFormat final : public AudioFormatFields {
 public:
  virtual int AddRef() { return m_refs.Add(); }  // 0
  virtual int Release() {                    // 1
    int n = m_refs.Drop();
    if (n == 0) delete this;
    return n;
  }
  // A new format counted once for the caller; null when memory ran out.
  static AudioFormat* Create(const AudioFormatFields& fields) {
    AudioFormat* f = new (std::nothrow) AudioFormat(fields);
    if (f) f->AddRef();
    return f;
  }
  static AudioFormat* CreatePcm(int32_t sampleRate, int32_t channels, int32_t bits,
                                SampleCoding coding = SampleCoding::kSigned) {
    return Create({FORMAT_PcmAudio, sampleRate, channels, bits, uint8_t(coding == SampleCoding::kFloat),
                   uint8_t(coding != SampleCoding::kUnsigned)});
  }
  static AudioFormat* CreateByteStream() { return Create({FORMAT_ByteStream, 0, 0, 0, 0, 0}); }
  int32_t RefCount() const { return m_refs.Value(); }

 private:
  explicit AudioFormat(const AudioFormatFields& fields) : AudioFormatFields(fields) {}
  ~AudioFormat() = default;
  ::RefCount m_refs;
};

// Packet flags.
constexpr uint32_t kPacketFirst = 1;      // first packet of a stream
constexpr uint32_t kPacketLast = 2;       // last packet of a stream
constexpr uint32_t kPacketAfterSeek = 4;  // first packet after a seek

class IPacketAllocator;

// A counted packet; the pool that made it supplies the table. When the count
// falls to 0 the packet goes back to its owner pool; a packet without an owner
// is never freed by its count.
class AudioPacket {
 public:
  virtual int AddRef() = 0;   // 0
  virtual int Release() = 0;  // 1

  RefCount refs;
  uint8_t* data;              // just behind the header (pointer-sized)
  uint32_t dataSize;          // bytes of valid data
  uint32_t flags;             // kPacket...
  uint32_t streamId;
  uint32_t instanceId;
  uint32_t reserved1;
  double start;               // PCM: seconds within the stream; bytes: offset; -1.0 unknown
  double length;              // PCM: seconds; bytes: count; -1.0 unknown
  AudioFormat* format;        // counted while held, may be null (pointer-sized)
  uint32_t reserved2;
  IPacketAllocator* owner;    // the pool the packet returns to (pointer-sized)
  uint32_t capacity;          // bytes of data space in the allocation
  uint32_t reserved3;         // cleared at every allocation
  uint32_t reserved4;

 protected:
  AudioPacket() = default;
  ~AudioPacket() = default;
};

// The holder rule: the holder takes its own reference on packet (null: none)
// and drops the packet it held before.
inline void StorePacket(AudioPacket** holder, AudioPacket* packet) {
  if (packet) packet->AddRef();
  AudioPacket* old = *holder;
  *holder = packet;
  if (old) old->Release();
}

// The same rule for a format pointer that a record or module holds.
inline void StoreFormat(AudioFormat** holder, AudioFormat* format) {
  if (format) format->AddRef();
  AudioFormat* old = *holder;
  *holder = format;
  if (old) old->Release();
}

