// QueuedPacketPin: an upstream output pin for filter tests. It offers the
// formats a test gives it, hands out the packets a test queued, one per
// GetPacket (or the first one over and over), and records what the filter asked of it. Packets come from the
// audio system's pool (MakePcmPacket), so a filter's AllocateLike and the
// pool's counts work as in a chain.
//
// Threading: one test thread (or one pulling thread at a time).
#pragma once

#include <cstring>
#include <deque>
#include <vector>

#include "audio/system/contract/IAudioModule.h"
#include "audio/system/contract/IAudioSystem.h"
#include "audio/system/contract/IPacketAllocator.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"

namespace testsupport {

// The audio system's pool (counted), or null while the framework is unbound.
inline IPacketAllocator* PacketPool() {
  IPacketAllocator* pool = nullptr;
  if (QorClient::CreateInstance(CLSID_AudioSystem, IID_PacketAllocator, reinterpret_cast<void**>(&pool), nullptr) < 0)
    return nullptr;
  return pool;
}

// A packet of the format holding the bytes, counted once for the caller.
inline AudioPacket* MakePcmPacket(IPacketAllocator* pool, const AudioFormatFields& fields, const void* bytes,
                                  size_t size) {
  AudioPacket* packet = nullptr;
  if (!pool || pool->Allocate(&packet, uint32_t(size)) < 0 || !packet) return nullptr;
  if (size) std::memcpy(packet->data, bytes, size);
  AudioFormat* format = AudioFormat::Create(fields);
  StoreFormat(&packet->format, format);
  if (format) format->Release();
  packet->start = 0;
  packet->length = 0;
  return packet;
}

class QueuedPacketPin final : public IAudioOutputPin {
 public:
  // What GetPacket answers once the queue is empty.
  static constexpr int kQueueEmpty = kErrNotFound;

  QueuedPacketPin() = default;
  QueuedPacketPin(const QueuedPacketPin&) = delete;
  QueuedPacketPin& operator=(const QueuedPacketPin&) = delete;
  ~QueuedPacketPin() {
    for (AudioPacket* p : m_packets) p->Release();
    for (AudioFormat* f : m_formats) f->Release();
  }

  // Offered by GetFormats, in order.
  void Offer(const AudioFormatFields& fields) {
    if (AudioFormat* f = AudioFormat::Create(fields)) m_formats.push_back(f);
  }
  // Takes over the caller's count of the packet.
  void Push(AudioPacket* packet) {
    if (packet) m_packets.push_back(packet);
  }
  size_t Queued() const { return m_packets.size(); }

  int GetName(TString<unsigned short>* out) override { return out->Assign(W(u"output")) ? kOk : kErrOutOfMemory; }
  int GetPacket(AudioPacket** holder) override {
    ++pulled;
    if (failWith < 0) return failWith;
    if (m_packets.empty()) return kQueueEmpty;
    AudioPacket* packet = m_packets.front();
    if (repeat) {
      StorePacket(holder, packet);
      return kOk;
    }
    m_packets.pop_front();
    AudioPacket* old = *holder;
    *holder = packet;  // the queue's count becomes the holder's
    if (old) old->Release();
    return kOk;
  }
  int GetFormats(AudioFormatList* list) override {
    if (failWith < 0) return failWith;
    for (AudioFormat* f : m_formats) {
      f->AddRef();
      list->Append(f);
    }
    return kOk;
  }
  int SetFormat(AudioFormat* format) override {
    ++formatsSet;
    if (format) chosen = *format;
    return setFormatAnswer;
  }
  int Connect(IAudioInputPin*) override { return kOk; }
  int GetModule(IAudioModule** out) override {
    *out = module;
    return kOk;
  }

  int pulled = 0;
  int formatsSet = 0;
  AudioFormatFields chosen{};
  bool repeat = false;             // hand the first packet out again and again (benchmarks)
  int failWith = kOk;              // a negative code: GetPacket and GetFormats answer it
  int setFormatAnswer = kOk;       // what SetFormat answers
  IAudioModule* module = nullptr;  // what GetModule answers

 private:
  std::deque<AudioPacket*> m_packets;
  std::vector<AudioFormat*> m_formats;
};

}  // namespace testsupport
