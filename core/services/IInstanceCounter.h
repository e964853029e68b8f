// IInstanceCounter: the process-wide source of increasing numbers (handed out
// by the MediaCore class under IID_InstanceCounter). Playlists draw the UIDs
// of new entries from it, so a UID is unique across every playlist of the
// process.
//
// Threading: Next may be called from any thread; each answer is unique.
//
// Ownership: counted; one counter per process, made on the first request.
//
// Answers: QueryInterface -15 for every identifier (its own included); Next
// the new value, 1 for the first call in the process.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"

// {D54F9987-6D51-473F-B8EB-CB1D59BE1EC3}
inline constexpr Guid IID_InstanceCounter = {
    0xD54F9987, 0x6D51, 0x473F, {0xB8, 0xEB, 0xCB, 0x1D, 0x59, 0xBE, 0x1E, 0xC3}};

class IInstanceCounter : public IQorObject {
 public:
  virtual uint32_t Next() = 0;  // 3

 protected:
  ~IInstanceCounter() = default;
};
