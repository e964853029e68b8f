// IPacketAllocator: the packet pool of the audio system, handed out by its
// class object (CreateInstance with IID_PacketAllocator).
//
// Threading: any thread may allocate; packets come back to the pool from the
// thread that drops their last count.
#pragma once

#include "audio/system/contract/AudioPacket.h"

// {18366D2B-474A-4284-845C-77752BB59EC9}
inline constexpr Guid IID_PacketAllocator = {0x18366D2B, 0x474A, 0x4284, {0x84, 0x5C, 0x77, 0x75, 0x2B, 0xB5, 0x9E, 0xC9}};

// The packet pool of the audio system. The pool lives as long as the audio
// system: Release never destroys it. QueryInterface always answers -15.
class IPacketAllocator : public IQorObject {
 public:
  // 3: Allocate, then copy flags, stream id, instance id, start, length and the
  // format (counted) from the template. 0, -9 null holder, -3 out of memory.
  virtual int AllocateLike(AudioPacket** holder, uint32_t size, AudioPacket* templatePacket) = 0;
  // 4: a packet with room for size bytes: data size = size, flags, ids 0,
  // start and length -1.0, no format, counted once for the holder.
  // 0, -9 null holder, -3 out of memory (the holder is then unchanged).
  virtual int Allocate(AudioPacket** holder, uint32_t size) = 0;

 protected:
  ~IPacketAllocator() = default;
};
