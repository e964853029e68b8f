// IStreamReader: the face of stream readers, and of tag filters that pass a
// byte stream on (a chain rewinds the last of them before each trial); its
// first slots are IAudioModule's.
#pragma once

#include <cstdint>

#include "audio/system/contract/IAudioModule.h"

// {53AC8900-4504-4943-8F79-18FDBD05CB5C}
inline constexpr Guid IID_StreamReader = {0x53AC8900, 0x4504, 0x4943, {0x8F, 0x79, 0x18, 0xFD, 0xBD, 0x05, 0xCB, 0x5C}};

// Sizes and positions are 64-bit.
class IStreamReader : public IAudioModule {
 public:
  virtual int CanRead(const unsigned short* url, uint32_t* score1, uint32_t* score2) = 0;  // 14: 0..100 each
  virtual int GetScanCost(const unsigned short* url) = 0;  // 15: a cost >= 0, or a code
  virtual int Open(const unsigned short* url) = 0;         // 16
  virtual int Close() = 0;                                 // 17
  virtual int GetLength(int64_t* length, int64_t* length2) = 0;  // 18: length2 as the reader defines it
  virtual int ReadAt(int64_t offset, void* buffer, uint32_t length, uint32_t* read) = 0;  // 19
  virtual bool IsSeekable() = 0;                  // 20
  virtual int GetPosition(int64_t* position) = 0;  // 21
  virtual int SeekTo(int64_t position) = 0;        // 22

 protected:
  ~IStreamReader() = default;
};
