// IProcessorMode: which pixel routines the surfaces run: 0 the portable kernels everywhere, else the
// routines generated for the processor (high word 0x4000000 pentium, 0x8000000 mmx, 0xC000000 sse).
//
// Threading: any thread; the words are atomic. Set it before or between drawing.
//
// Answers: QueryInterface answers -15 for every interface ID. Slots after the three IQorObject slots:
//   3 GetProcessorMode()             high word x 2^32 + low word
//   4 SetProcessorMode(low, high)    true and stored when low is 0 and high has no bit outside
//                                    0x0C000000; else false, unchanged
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"

// {00571636-B853-4B63-8067-543E82753342}
inline constexpr Guid IID_ProcessorMode = {
    0x00571636, 0xB853, 0x4B63, {0x80, 0x67, 0x54, 0x3E, 0x82, 0x75, 0x33, 0x42}};

class IProcessorMode : public IQorObject {
 public:
  virtual uint64_t GetProcessorMode() = 0;
  virtual bool SetProcessorMode(uint32_t low, uint32_t high) = 0;

 protected:
  ~IProcessorMode() = default;
};
