// PacketAllocator: the audio system's packet pool (IPacketAllocator).
//
// Threading: Allocate, AllocateLike and the return of a packet (its count
// falling to 0) may run on any thread; the free list is guarded by m_lock.
// Packet and format counts are atomic (AudioPacket.h).
//
// Ownership: the pool owns every buffer on its free list and frees them when
// it is destroyed; a packet handed out belongs to its holders and comes back
// by itself. The pool outlives its packets (it lives as long as the audio
// system); its own count never destroys it.
//
// Recycling: a request for n bytes takes the newest free buffer whose
// capacity c satisfies n <= c < 2n, so a buffer never wastes half or more of
// itself; at most 7 free buffers of one size class [c, 2c) are kept, so the
// list stays short and a burst of large packets does not pin memory.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/system/contract/IPacketAllocator.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/LibraryObject.h"
#include "framework/foundation/TArray.h"

class PacketAllocator final : public LibraryObject<IPacketAllocator> {
 public:
  PacketAllocator() = default;
  ~PacketAllocator();
  PacketAllocator(const PacketAllocator&) = delete;
  PacketAllocator& operator=(const PacketAllocator&) = delete;

  // Its count never destroys it (LibraryObject): it lives as long as the
  // audio system, and every packet points back at it; it answers no
  // interface (kErrUnknownType).
  int AllocateLike(AudioPacket** holder, uint32_t size, AudioPacket* templatePacket) override;
  int Allocate(AudioPacket** holder, uint32_t size) override;

  // A packet whose count fell to 0 (called by the packet itself).
  void Recycle(AudioPacket* packet);

  // For tests and benchmarks: free buffers and their capacities, newest last,
  // and the heap calls (allocations plus frees) the pool has made.
  int FreeCount();
  uint32_t FreeCapacity(int index);
  uint64_t HeapCalls() const { return m_heapCalls.load(); }

  // Free buffers kept per size class.
  static constexpr int kKeepPerClass = 7;

 private:
  CriticalSection m_lock;
  TArray<AudioPacket*> m_free;  // newest last
  std::atomic<uint64_t> m_heapCalls{0};
};
