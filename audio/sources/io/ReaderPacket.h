// ReaderPacket: how the readers of this library number their byte-stream
// packets. A reader keeps one word of delivered flags (kPacketFirst and
// kPacketLast once delivered, kPacketAfterSeek while a seek awaits its first
// packet); each packet of count bytes (of a full packet's `full`) then gets:
//   kPacketFirst      on the first packet the reader ever delivers;
//   kPacketLast       on the first packet shorter than full (so a stream
//                     whose length is a multiple of full ends with one empty
//                     packet), unless the shortness is a failure's, which
//                     comes with the next packet instead;
//   kPacketAfterSeek  on the first packet after a seek.
// After the last packet, an empty one is "no more packets" (NoMorePackets).
#pragma once

#include <cstdint>

#include "audio/system/contract/AudioPacket.h"

// True when a packet of count bytes is not to be handed out: the last one has
// gone already and nothing more came.
inline bool NoMorePackets(uint32_t delivered, uint32_t count) { return count == 0 && (delivered & kPacketLast); }

// The packet's flags; *delivered moves on.
inline uint32_t NextPacketFlags(uint32_t* delivered, uint32_t count, uint32_t full, bool failing = false) {
  uint32_t flags = 0;
  if (!(*delivered & kPacketFirst)) flags |= kPacketFirst;
  if (count < full && !failing && !(*delivered & kPacketLast)) flags |= kPacketLast;
  if (*delivered & kPacketAfterSeek) flags |= kPacketAfterSeek;
  *delivered = (*delivered | kPacketFirst | (flags & kPacketLast)) & ~kPacketAfterSeek;
  return flags;
}

// The packet's fields: its bytes, where they start in the stream, its flags,
// ids and format (counted for the packet).
inline void FillReaderPacket(AudioPacket* packet, uint32_t count, double start, uint32_t flags, uint32_t streamId,
                             uint32_t instanceId, AudioFormat* format) {
  packet->dataSize = count;
  packet->length = double(count);
  packet->start = start;
  packet->flags = flags;
  packet->streamId = streamId;
  packet->instanceId = instanceId;
  StoreFormat(&packet->format, format);
}
