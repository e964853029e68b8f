// ICoreCommandSink: a sink for command messages that the media core makes on
// request (IMediaCore CreateCommandSink). A message is a block whose 32-bit
// type at byte 32 is kCoreCommandMessage and whose payload starts at byte 36
// with the byte length given by the 32-bit value at byte 8: a sequence of
// strings, each a 32-bit little-endian character count followed by that many
// 16-bit characters in network (big-endian) order; the first string is the
// command, the rest its arguments. The only command is "init" (any case),
// which changes nothing.
//
// Threading: any thread; a sink keeps no state but its count.
//
// Ownership: counted; the message is the caller's. A string that does not fit
// inside the payload, or a payload length beyond kMaxCommandPayload, ends the
// reading: nothing past the block is read.
//
// Answers: QueryInterface answers the sink for IID_CoreCommandSink (counted
// when asked), else -15; HandleMessage 0 in every case; slot 4 -18; FreeBlock 0.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"

// {61E94119-0145-4945-BE08-3A8A3B2CE759}
inline constexpr Guid IID_CoreCommandSink = {
    0x61E94119, 0x0145, 0x4945, {0xBE, 0x08, 0x3A, 0x8A, 0x3B, 0x2C, 0xE7, 0x59}};

constexpr uint32_t kCoreCommandMessage = 4099;
constexpr uint32_t kCommandLengthOffset = 8;
constexpr uint32_t kCommandTypeOffset = 32;
constexpr uint32_t kCommandPayloadOffset = 36;
// The largest payload a sink reads (1 MiB): larger lengths are not believed.
constexpr uint32_t kMaxCommandPayload = 1u << 20;

class ICoreCommandSink : public IQorObject {
 public:
  virtual int HandleMessage(const void* message) = 0;  // 3
  virtual int Reserved4() = 0;                         // 4: -18
  virtual int FreeBlock(void* block) = 0;              // 5: frees a block a message handed out

 protected:
  ~ICoreCommandSink() = default;
};
