#include "audio/system/PacketAllocator.h"

#include <cstdlib>
#include <new>

#include "framework/foundation/BasicErrors.h"

namespace {

// The pool's packet: the header of AudioPacket with the pool's table, the data
// right behind it in the same block.
class PooledPacket final : public AudioPacket {
 public:
  int AddRef() override { return refs.Add(); }
  int Release() override {
    int n = refs.Drop();
    if (n == 0 && owner) static_cast<PacketAllocator*>(owner)->Recycle(this);
    return n;
  }
};

uint8_t* DataOf(AudioPacket* p) { return reinterpret_cast<uint8_t*>(p) + sizeof(PooledPacket); }

// The end of the size class [c, 2c) in 64 bits (a class above 2 GB must not
// wrap). Empty buffers (a decoder's empty last packet) are a class of their
// own: [0, 0) would hold none of them, so none would be reused and every one
// kept on the free list for good.
uint64_t ClassEnd(uint32_t c) { return c ? 2 * uint64_t(c) : 1; }

}  // namespace

PacketAllocator::~PacketAllocator() {
  LockGuard guard(m_lock);
  for (AudioPacket* p : m_free) {
    static_cast<PooledPacket*>(p)->~PooledPacket();
    std::free(p);
  }
  m_free.RemoveAll();
}

int PacketAllocator::Allocate(AudioPacket** holder, uint32_t size) {
  if (!holder) return kErrInvalidParameter;
  AudioPacket* packet = nullptr;
  {
    LockGuard guard(m_lock);
    const uint64_t limit = ClassEnd(size);
    for (int i = m_free.Count() - 1; i >= 0; --i) {
      uint32_t c = m_free[i]->capacity;
      if (size <= c && c < limit) {
        packet = m_free[i];
        m_free.RemoveAt(i);
        break;
      }
    }
  }
  if (!packet) {
    void* block = std::malloc(sizeof(PooledPacket) + size);
    if (!block) return kErrOutOfMemory;
    ++m_heapCalls;
    packet = new (block) PooledPacket;
    packet->capacity = size;
  }
  // A packet on the free list released its format already.
  packet->refs.Reset(0);
  packet->data = DataOf(packet);
  packet->dataSize = size;
  packet->flags = 0;
  packet->streamId = 0;
  packet->instanceId = 0;
  packet->reserved1 = 0;
  packet->start = -1.0;
  packet->length = -1.0;
  packet->format = nullptr;
  packet->reserved2 = 0;
  packet->owner = this;
  packet->reserved3 = 0;
  packet->reserved4 = 0;
  StorePacket(holder, packet);
  return kOk;
}

int PacketAllocator::AllocateLike(AudioPacket** holder, uint32_t size, AudioPacket* templatePacket) {
  int rc = Allocate(holder, size);
  if (rc < 0 || !templatePacket) return rc;
  AudioPacket* p = *holder;
  p->flags = templatePacket->flags;
  p->streamId = templatePacket->streamId;
  p->instanceId = templatePacket->instanceId;
  p->start = templatePacket->start;
  p->length = templatePacket->length;
  StoreFormat(&p->format, templatePacket->format);
  return kOk;
}

void PacketAllocator::Recycle(AudioPacket* packet) {
  if (packet->format) packet->format->Release();
  packet->format = nullptr;
  const uint32_t c = packet->capacity;
  const uint64_t limit = ClassEnd(c);
  bool keep;
  {
    LockGuard guard(m_lock);
    int sameClass = 0;
    for (AudioPacket* p : m_free)
      if (p->capacity >= c && p->capacity < limit) ++sameClass;
    keep = sameClass < kKeepPerClass && m_free.Append(packet);
  }
  if (!keep) {
    static_cast<PooledPacket*>(packet)->~PooledPacket();
    std::free(packet);
    ++m_heapCalls;
  }
}

int PacketAllocator::FreeCount() {
  LockGuard guard(m_lock);
  return m_free.Count();
}

uint32_t PacketAllocator::FreeCapacity(int index) {
  LockGuard guard(m_lock);
  return index >= 0 && index < m_free.Count() ? m_free[index]->capacity : 0;
}
